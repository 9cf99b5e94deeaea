#pragma once

#include <cstddef>
#include <vector>

namespace oq {

// Catmull-Rom from y0 towards y1 at fraction f, given the four taps oldest
// first. One order of operations for a float and for SIMD lanes, so every
// read of the engine agrees to the bit. Always inlined: its eight-lane form
// lives only inside wide-path code and never crosses a call.
template <class F, class Frac>
__attribute__((always_inline)) inline F catmullRom(F y2, F y1, F y0, F ym1, Frac f) noexcept
{
    const F c1 = 0.5f * (y1 - ym1);
    const F v = y0 - y1;
    const F w = c1 + v;
    const F a = w + v + 0.5f * (y2 - y0);
    const F b = w + a;
    return ((a * f - b) * f + c1) * f + y0;
}

// Smallest power of two not below n (1 for n <= 1).
int nextPow2(int n);

// Power-of-two circular buffer with a four-point cubic read.
// Delay 1 is the newest sample, delay k the k-th newest.
struct DelayLine {
    std::vector<float> buffer;
    int mask = 0;
    int writeIndex = 0;
    // How many of the newest slots hold samples pushed since the last clear;
    // every older slot reads as silence whatever the buffer still holds. So a
    // clear costs nothing however long the line, and an algorithm switch on
    // the audio thread never walks megabytes of memory.
    int filled = 0;

    // Allocates; never call on the audio thread.
    void prepare(int maxDelaySamples);
    // Silences the line; the write position stays.
    void clear() noexcept { filled = 0; }

    void push(float x) noexcept {
        buffer[(std::size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
        if (filled <= mask)
            ++filled;
    }

    // push for a full line: it stays full.
    void pushFull(float x) noexcept
    {
        buffer[(std::size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    // n pushes at once.
    void pushBlock(const float* x, int n) noexcept
    {
        const int first = mask + 1 - writeIndex < n ? mask + 1 - writeIndex : n;
        float* const b = buffer.data();
        for (int i = 0; i < first; ++i)
            b[writeIndex + i] = x[i];
        for (int i = first; i < n; ++i)
            b[i - first] = x[i];
        writeIndex = (writeIndex + n) & mask;
        filled = filled + n < mask + 1 ? filled + n : mask + 1;
    }

    // Whether the slot a whole-sample tap of this delay lands on holds a
    // sample pushed since the last clear (delays wrap like the index does).
    bool holds(int delay) const noexcept { return ((delay - 1) & mask) < filled; }

    // Whole-sample tap: the sample delay - 1 pushes before the newest.
    float tap(int delay) const noexcept
    {
        const float v = buffer[(std::size_t) ((writeIndex - delay) & mask)];
        return holds(delay) ? v : 0.0f;
    }

    // Every slot pushed since the last clear: reads need no test. The hot
    // loops check this once and then use the Full forms below.
    bool full() const noexcept { return filled > mask; }
    float tapFull(int delay) const noexcept { return buffer[(std::size_t) ((writeIndex - delay) & mask)]; }

    // Where a read of delay d lands: whole part c >= 1 and fraction f. Lines
    // prepared and pushed together can share one position.
    struct Position {
        int c;
        float f;
    };

    Position position(float d) const noexcept
    {
        if (!(d > 1.0f))
            d = 1.0f;
        // A 4-slot line would otherwise clamp below 1 and read the oldest slot.
        const int upper = mask - 3 > 1 ? mask - 3 : 1;
        if (d > (float) upper)
            d = (float) upper;
        const int c = (int) d;
        return { c, d - (float) c };
    }

    // Catmull-Rom from y0 towards y1; the newer neighbour never comes from
    // the slot at writeIndex, which holds the oldest sample.
    float readAt(Position p) const noexcept
    {
        return cubic(p, [this](int delay) { return tap(delay); });
    }

    // The read as it will come out after `ahead` more pushes, for a caller
    // whose read reaches only behind them (its nearest tap, max(c - 1, 1),
    // is more than `ahead` samples back).
    float readAhead(Position p, int ahead) const noexcept
    {
        const int w = writeIndex + ahead;
        const int f = filled + ahead < mask + 1 ? filled + ahead : mask + 1;
        return cubic(p, [this, w, f](int delay) {
            const float v = buffer[(std::size_t) ((w - delay) & mask)];
            return ((delay - 1) & mask) < f ? v : 0.0f;
        });
    }

    float read(float d) const noexcept { return readAt(position(d)); }

private:
    template <class Tap>
    static float cubic(Position p, const Tap& tapAt) noexcept
    {
        const float y0 = tapAt(p.c);
        const float y1 = tapAt(p.c + 1);
        const float y2 = tapAt(p.c + 2);
        const float ym1 = tapAt(p.c - 1 > 1 ? p.c - 1 : 1);
        return catmullRom(y2, y1, y0, ym1, p.f);
    }
};

} // namespace oq
