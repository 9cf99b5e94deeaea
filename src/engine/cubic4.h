#pragma once

#include "engine/delay_line.h"
#include "engine/lanes.h"

namespace oq {

// The four samples a cubic read at whole part c uses, oldest first (y2, y1,
// y0, ym1), as they stood when the line's write position was writeIndex and
// `filled` of its newest slots held samples: one load where they lie side by
// side, with the slots not pushed since the last clear silenced; else one tap
// at a time.
inline Four tapsAt(const DelayLine& l, int writeIndex, int filled, int c) noexcept
{
    const int base = (writeIndex - c - 2) & l.mask;
    if (c >= 2 && base + 3 <= l.mask) {
        const Four v = load<4>(l.buffer.data() + base);
        if (c + 2 <= filled)
            return v;
        // Delay d holds a sample when d - 1 < filled (here 1 <= d < size).
        const Ints<4> below = { c + 1, c, c - 1, c - 2 };
        return bitsAs<Four>(bitsAs<Ints<4>>(v) & (below < filled));
    }
    auto tap = [&](int delay) {
        const float v = l.buffer[(std::size_t) ((writeIndex - delay) & l.mask)];
        return ((delay - 1) & l.mask) < filled ? v : 0.0f;
    };
    return Four{ tap(c + 2), tap(c + 1), tap(c), tap(c - 1 > 1 ? c - 1 : 1) };
}

// The same for the line as it stands.
inline Four tapsOf(const DelayLine& l, int c) noexcept
{
    return tapsAt(l, l.writeIndex, l.filled, c);
}

// tapsOf for a full line: nothing to silence.
inline Four tapsOfFull(const DelayLine& l, int c) noexcept
{
    const int base = (l.writeIndex - c - 2) & l.mask;
    if (c >= 2 && base + 3 <= l.mask)
        return load<4>(l.buffer.data() + base);
    return Four{ l.tapFull(c + 2), l.tapFull(c + 1), l.tapFull(c), l.tapFull(c - 1 > 1 ? c - 1 : 1) };
}

// Either form, for code that runs one way until its lines are full.
template <bool Full>
inline Four tapsOf(const DelayLine& l, int c) noexcept
{
    return Full ? tapsOfFull(l, c) : tapsOf(l, c);
}

template <bool Full>
inline void push(DelayLine& l, float x) noexcept
{
    if (Full)
        l.pushFull(x);
    else
        l.push(x);
}

// The reads at one position p for four samples in a row, as readAt gives
// them after pushes, pushes + 1, pushes + 2 and pushes + 3 more pushes that
// have not been made yet. For taps that all lie behind those pushes
// (p.c >= pushes + 5); lanes past the caller's run may hold anything.
inline Four cubicAhead4(const DelayLine& l, DelayLine::Position p, int pushes) noexcept
{
    const float* const b = l.buffer.data();
    const int mask = l.mask;
    const int base = (l.writeIndex + pushes - p.c - 2) & mask; // y2 of the first read
    Four y[4];
    if (base + 6 <= mask) {
        for (int k = 0; k < 4; ++k)
            y[k] = load<4>(b + base + k);
    } else {
        for (int k = 0; k < 4; ++k)
            y[k] = Four{ b[(base + k) & mask], b[(base + k + 1) & mask], b[(base + k + 2) & mask],
                         b[(base + k + 3) & mask] };
    }
    if (l.filled + pushes < p.c + 2) {
        // Lane t's tap k, at delay c + 2 - k after pushes + t pushes, holds a
        // sample when c + 1 - k - pushes - t < filled.
        const Ints<4> lane = { 0, 1, 2, 3 };
        for (int k = 0; k < 4; ++k) {
            const Ints<4> delay = (p.c + 1 - k - pushes) - lane;
            y[k] = bitsAs<Four>(bitsAs<Ints<4>>(y[k]) & (delay < l.filled));
        }
    }
    return catmullRom(y[0], y[1], y[2], y[3], splat<Four>(p.f));
}

// Four cubic reads side by side, from each one's taps (as tapsOf gives them)
// and fraction.
inline Four cubic4(Four t0, Four t1, Four t2, Four t3, Four frac) noexcept
{
    transpose(t0, t1, t2, t3);
    return catmullRom(t0, t1, t2, t3, frac);
}

} // namespace oq
