// Every float the fast sines can be handed, against the library's sine: the
// window sine over [0, pi] (zero and normal floats, with and without
// flush-to-zero) and the LFO sine over [0, 8), on each path the CPU has.
// A billion floats each: built for the Release pass only.
#include "engine/lanes.h"
#include "engine/maths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Copies the bytes of a pattern into a float. Counting non-negative patterns up from 0 visits
// every float in increasing value, which is how the sweeps walk their ranges.
float fromBits(std::uint32_t u)
{
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// Results are compared by pattern, so +0 and -0 differ and a NaN matches only a NaN with the same
// bits.
std::uint32_t bitsOf(float x)
{
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Flush-to-zero (and denormals-are-zero) for the calling thread.
void setFlushToZero(bool on)
{
#if defined(__x86_64__) || defined(__i386__)
    const unsigned csr = __builtin_ia32_stmxcsr();
    // Both mode bits are set or cleared together; the register's other bits are kept.
    __builtin_ia32_ldmxcsr(on ? (csr | 0x8040u) : (csr & ~0x8040u));
#elif defined(__aarch64__)
    std::uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    fpcr = on ? (fpcr | (1ull << 24)) : (fpcr & ~(1ull << 24));
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#else
    (void) on;
#endif
}

// Shared by all sweep threads: count adds up every wrong lane, and first keeps the smallest wrong
// input pattern. It starts from all ones so that any real pattern replaces it.
struct Mismatch {
    std::atomic<std::uint64_t> count { 0 };
    std::atomic<std::uint32_t> first { 0xFFFFFFFFu };
    void note(std::uint32_t bits)
    {
        ++count;
        std::uint32_t seen = first.load();
        // A failed exchange reloads seen with the current minimum, so the loop stops once bits is
        // no longer smaller, even if another thread stored a lower value first.
        while (bits < seen && !first.compare_exchange_weak(seen, bits)) {
        }
    }
};

// Runs check(from, to) over [lo, hi) in slices of whole fours, on every core.
template <class Check>
void sweep(std::uint32_t lo, std::uint32_t hi, Check&& check)
{
    // hardware_concurrency may report 0, which the max turns into one thread.
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    // Shares are rounded up to whole fours so that each thread starts on a group boundary. For
    // example, a range of 10 over 3 threads gives 10 / 3 = 3, rounded up to 4, so the slices are
    // [0,4), [4,8), then [8,10).
    const std::uint32_t slice = ((hi - lo) / threads + 3) / 4 * 4;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        const std::uint32_t from = lo + t * slice;
        const std::uint32_t to = t + 1 == threads ? hi : std::min(hi, from + slice);
        // A thread whose start lies at or past hi gets no work. A range shorter than the thread
        // count makes slice 0, which leaves the whole range to the last thread, since that thread
        // always ends at hi.
        if (from < to)
            pool.emplace_back([&check, from, to] { check(from, to); });
    }
    for (std::thread& th : pool)
        th.join();
}

// Built with OQ_WIDE so that windowSine<4> runs on the wide path; the tests call it only after
// useWideSimd has reported that path.
OQ_WIDE oq::Four windowSineWide(oq::Four x)
{
    return oq::windowSine<4>(x);
}

// No wide vector crosses a call (as in the engine's kernels).
OQ_LANES oq::Four lfoSinesAt(const double* x)
{
    return oq::floatSines<4>(oq::load<4>(x));
}

OQ_WIDE oq::Four lfoSinesWide(const double* x)
{
    return lfoSinesAt(x);
}

TEST(SineSweep, WindowSineIsTheLibrarySineForEveryFloatUpToPi)
{
    // Wide SIMD is allowed first so that useWideSimd reports what the CPU has, not a setting left
    // behind by another test.
    oq::wideSimdAllowed() = true;
    const bool wide = oq::useWideSimd();
    // One past pi's pattern, so the sweep covers every float from +0 up to and including pi.
    const std::uint32_t top = bitsOf(oq::piF) + 1;
    for (const bool ftz : { false, true }) {
        Mismatch narrowWrong, wideWrong;
        sweep(0, top, [&](std::uint32_t from, std::uint32_t to) {
            // Flush-to-zero is per thread, so each worker sets it for itself and clears it again
            // at the end of its slice.
            setFlushToZero(ftz);
            for (std::uint32_t u = from; u < to; u += 4) {
                oq::Four x;
                float expected[4];
                for (int i = 0; i < 4; ++i) {
                    // Subnormals are not handed to the window; zero stands in.
                    const std::uint32_t b = std::min(u + (std::uint32_t) i, top - 1);
                    x[i] = b < 0x00800000u ? 0.0f : fromBits(b);
                    expected[i] = std::sin(x[i]);
                }
                const oq::Four narrow = oq::windowSine<2>(x);
                for (int i = 0; i < 4; ++i)
                    if (bitsOf(narrow[i]) != bitsOf(expected[i]))
                        narrowWrong.note(bitsOf(x[i]));
                if (wide) {
                    const oq::Four w = windowSineWide(x);
                    for (int i = 0; i < 4; ++i)
                        if (bitsOf(w[i]) != bitsOf(expected[i]))
                            wideWrong.note(bitsOf(x[i]));
                }
            }
            setFlushToZero(false);
        });
        // With no wide path the wide counter stays at zero, so the test skips only after the
        // narrow path has passed in both flush-to-zero modes.
        EXPECT_EQ(narrowWrong.count.load(), 0u)
            << "flush-to-zero " << ftz << ", first at " << fromBits(narrowWrong.first.load());
        EXPECT_EQ(wideWrong.count.load(), 0u)
            << "flush-to-zero " << ftz << ", first at " << fromBits(wideWrong.first.load());
    }
    if (!wide)
        GTEST_SKIP() << "the narrow path passed; this CPU has no wide path";
}

TEST(SineSweep, LfoSineIsTheLibrarySineForEveryFloatBelowEight)
{
    oq::wideSimdAllowed() = true;
    const bool wide = oq::useWideSimd();
    const std::uint32_t top = bitsOf(8.0f);
    Mismatch scalarWrong, narrowWrong, wideWrong;
    sweep(0, top, [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t u = from; u < to; u += 4) {
            alignas(32) double x[4];
            float expected[4];
            for (int i = 0; i < 4; ++i) {
                // Each input is a float widened to double, so every tested double is exactly a
                // float, and the expected value is the double sine rounded to float.
                x[i] = (double) fromBits(std::min(u + (std::uint32_t) i, top - 1));
                expected[i] = (float) std::sin(x[i]);
                if (bitsOf(oq::floatSine(x[i])) != bitsOf(expected[i]))
                    scalarWrong.note(bitsOf((float) x[i]));
            }
            // The narrow path takes two doubles per call, so two calls cover the group of four;
            // only the first two lanes of each result are kept.
            const oq::Four a = oq::floatSines<2>(oq::load<2>(x));
            const oq::Four b = oq::floatSines<2>(oq::load<2>(x + 2));
            const float narrow[4] = { a[0], a[1], b[0], b[1] };
            for (int i = 0; i < 4; ++i)
                if (bitsOf(narrow[i]) != bitsOf(expected[i]))
                    narrowWrong.note(bitsOf((float) x[i]));
            if (wide) {
                const oq::Four w = lfoSinesWide(x);
                for (int i = 0; i < 4; ++i)
                    if (bitsOf(w[i]) != bitsOf(expected[i]))
                        wideWrong.note(bitsOf((float) x[i]));
            }
        }
    });
    EXPECT_EQ(scalarWrong.count.load(), 0u) << "first at " << fromBits(scalarWrong.first.load());
    EXPECT_EQ(narrowWrong.count.load(), 0u) << "first at " << fromBits(narrowWrong.first.load());
    EXPECT_EQ(wideWrong.count.load(), 0u) << "first at " << fromBits(wideWrong.first.load());
    if (!wide)
        GTEST_SKIP() << "the narrow path passed; this CPU has no wide path";
}

} // namespace
