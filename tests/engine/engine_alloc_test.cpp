// Counts heap allocations made while the engine processes audio.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {
// Kept per thread, so only allocations made on the thread that switches it on are counted; the
// counter itself is atomic.
thread_local bool counting = false;
std::atomic<int> allocations { 0 };
} // namespace

// Replaces the global allocator for the whole test binary. A zero-size request still asks malloc
// for one byte, so a usable pointer comes back, and failure throws as operator new must.
void* operator new(std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// The array and sized forms all go through the same malloc and free pair, so every allocation path
// is counted and freed consistently.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(EngineRealTime, ProcessAllocatesNothing)
{
    oq::Engine engine;
    engine.prepare(48000.0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> l(512), r(512);

    oq::EngineParams p;
    p.compress = 0.5f;
    p.drive = 0.5f;
    p.echo = 0.5f;
    p.tilt = 0.3f;
    p.duck = 0.3f;
    engine.looper.pushCommand(oq::recPlayDub);
    allocations = 0;
    counting = true;
    // Every algorithm, every effect, a crossfade per switch and the looper recording then overdubbing.
    for (int block = 0; block < 400; ++block) {
        // Cycles all ten algorithms every 100 blocks and the five effects every 35, with freeze
        // every 13th block and bypass every 17th, so switches and crossfades happen many times.
        p.algorithm = (block / 10) % 10;
        p.fxType = (block / 7) % 5;
        p.freeze = block % 13 == 0;
        p.bypass = block % 17 == 0;
        if (block == 200) {
            // Counting pauses around the command pushes, so only allocations inside process are
            // measured.
            counting = false;
            engine.looper.pushCommand(oq::recPlayDub);
            engine.looper.pushCommand(oq::recPlayDub);
            counting = true;
        }
        for (size_t i = 0; i < 512; ++i) {
            l[i] = dist(rng);
            r[i] = dist(rng);
        }
        engine.process(l.data(), r.data(), 512, p);
        // A null right channel exercises the one-channel path in the same loop.
        engine.process(l.data(), nullptr, 512, p);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(engine.looper.looperState, oq::overdub);
}

TEST(EngineRealTime, PrepareAtSameRateKeepsTheLoopWithoutReallocating)
{
    oq::Engine engine;
    engine.prepare(48000.0);
    // A same-rate prepare must keep the loop's storage, which a changed data pointer would reveal.
    const float* before = engine.looper.bufferL.data();
    engine.prepare(48000.0);
    EXPECT_EQ(engine.looper.bufferL.data(), before);
}

} // namespace
