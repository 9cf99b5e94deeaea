// The non-finite guard: wherever the bad sample falls in a block or in the
// chain's inner spans, its output is zeroed and the whole engine is reset
// before the next sample.
#include "probe_algorithm.h"

#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using oqtest::ProbeEngine;

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(int n) : l((size_t) n), r((size_t) n) {}
};

Stereo noise(int n, std::uint32_t seed)
{
    Stereo s(n);
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s.l[(size_t) i] = (float) (seed >> 9) * 0x1p-23f - 0.5f;
        seed = seed * 1664525u + 1013904223u;
        s.r[(size_t) i] = (float) (seed >> 9) * 0x1p-23f - 0.5f;
    }
    return s;
}

// Every stage that keeps state is on, so a missed reset shows.
oq::EngineParams busyParams()
{
    oq::EngineParams p;
    p.algorithm = 4;
    p.mix = 0.5f;
    p.echo = 0.6f;
    p.predelay = 30.0f;
    p.compress = 0.7f;
    p.duck = 0.5f;
    p.tilt = 0.8f;
    p.lowCut = 200.0f;
    p.highCut = 5000.0f;
    p.fxType = 1;
    p.fxDepth = 0.7f;
    // +12 dB out lets a huge input overflow the dry path.
    p.output = 12.0f;
    return p;
}

void prepareProbes(ProbeEngine& e)
{
    e->prepare(48000.0);
    for (auto& log : e.logs) {
        log.outL = 0.3f;
        log.outR = -0.2f;
        log.sineCycles = 0.013f; // moves the filters and the echo
    }
}

void run(oq::Engine& e, float* l, float* r, int n, const oq::EngineParams& p)
{
    e.process(l, r, n, p);
}

void expectFreshlyReset(ProbeEngine& e, const std::vector<int>& resetsBefore)
{
    for (size_t i = 0; i < e.logs.size(); ++i)
        EXPECT_EQ(e.logs[i].resets, resetsBefore[i] + 1) << "algorithm " << i;
    for (const oq::DelayLine* line : { &e->echoLine[0], &e->echoLine[1], &e->fxLine[0], &e->fxLine[1] })
        for (int d = 1; d <= line->mask + 1; ++d)
            ASSERT_EQ(line->tap(d), 0.0f) << "delay " << d;
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(e->lowCutFilter[k].z1, 0.0f);
        EXPECT_EQ(e->lowCutFilter[k].z2, 0.0f);
        EXPECT_EQ(e->highCutFilter[k].z1, 0.0f);
        EXPECT_EQ(e->highCutFilter[k].z2, 0.0f);
        EXPECT_EQ(e->tiltFilter[k].state, 0.0f);
        EXPECT_EQ(e->echoFeedback[k], 0.0f);
    }
    EXPECT_EQ(e->compEnvelope, 0.0f);
    EXPECT_EQ(e->duckEnvelope, 0.0f);
}

enum class Source { algorithm, input };

struct GuardCase {
    const char* where;
    int blockLength;
    int at; // the bad sample
    Source source;
    bool right;
};

// The output after the bad sample must be that of an engine that heard a
// silent sample there and was then reset by hand.
TEST(EngineGuard, ResetsWhereverTheBadSampleFalls)
{
    const GuardCase cases[] = {
        { "last of a block", 301, 300, Source::algorithm, false },
        { "last of a block", 301, 300, Source::algorithm, true },
        { "last of a block", 128, 127, Source::input, false },
        { "last of a block", 128, 127, Source::input, true },
        { "last of an inner span", 600, 255, Source::algorithm, false },
        { "last of an inner span", 600, 511, Source::algorithm, true },
        { "last of an inner span", 600, 255, Source::input, true },
        { "last of an inner span", 600, 511, Source::input, false },
        { "mid-span", 301, 100, Source::algorithm, false },
        { "mid-span", 301, 100, Source::algorithm, true },
        { "mid-span", 600, 300, Source::input, false },
        { "mid-span", 600, 300, Source::input, true },
    };
    const oq::EngineParams p = busyParams();
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(std::string(c.where) + (c.source == Source::input ? ", input" : ", algorithm") +
                     (c.right ? ", right" : ", left") + ", sample " + std::to_string(c.at));
        ProbeEngine bad, ref;
        prepareProbes(bad);
        prepareProbes(ref);
        // Long enough for every stage to hold signal, the smoothers settled.
        for (ProbeEngine* e : { &bad, &ref }) {
            Stereo warm = noise(24000, 5);
            for (int done = 0; done < 24000; done += 480)
                run(*e->engine, warm.l.data() + done, warm.r.data() + done, 480, p);
        }
        ASSERT_NE(bad->compEnvelope, 0.0f);
        ASSERT_NE(bad->lowCutFilter[0].z1, 0.0f);

        const Stereo in = noise(c.blockLength, 9);
        Stereo a = in;
        if (c.source == Source::input) {
            (c.right ? a.r : a.l)[(size_t) c.at] = 3e38f;
        } else {
            auto& log = bad.logs[(size_t) p.algorithm];
            log.nanAtProcess = log.processes + c.at;
            log.nanRight = c.right;
        }
        std::vector<int> resetsBefore;
        for (const auto& log : bad.logs)
            resetsBefore.push_back(log.resets);
        run(*bad.engine, a.l.data(), a.r.data(), c.blockLength, p);
        EXPECT_EQ(a.l[(size_t) c.at], 0.0f);
        EXPECT_EQ(a.r[(size_t) c.at], 0.0f);
        if (c.at == c.blockLength - 1)
            expectFreshlyReset(bad, resetsBefore);
        else
            for (size_t i = 0; i < bad.logs.size(); ++i)
                EXPECT_EQ(bad.logs[i].resets, resetsBefore[i] + 1) << "algorithm " << i;

        // The reference: the same samples up to the bad one, a silent one in
        // its place, a reset, then the rest.
        Stereo b = in;
        b.l[(size_t) c.at] = b.r[(size_t) c.at] = 0.0f;
        run(*ref.engine, b.l.data(), b.r.data(), c.at + 1, p);
        ref->reset();
        if (c.at + 1 < c.blockLength)
            run(*ref.engine, b.l.data() + c.at + 1, b.r.data() + c.at + 1, c.blockLength - c.at - 1, p);
        for (int i = 0; i < c.blockLength; ++i) {
            ASSERT_EQ(a.l[(size_t) i], i == c.at ? 0.0f : b.l[(size_t) i]) << "sample " << i;
            ASSERT_EQ(a.r[(size_t) i], i == c.at ? 0.0f : b.r[(size_t) i]) << "sample " << i;
        }

        // The next block goes on as the reference does, and finite.
        Stereo nextA = noise(512, 11), nextB = nextA;
        run(*bad.engine, nextA.l.data(), nextA.r.data(), 512, p);
        run(*ref.engine, nextB.l.data(), nextB.r.data(), 512, p);
        for (int i = 0; i < 512; ++i) {
            ASSERT_TRUE(std::isfinite(nextA.l[(size_t) i]) && std::isfinite(nextA.r[(size_t) i])) << "sample " << i;
            ASSERT_EQ(nextA.l[(size_t) i], nextB.l[(size_t) i]) << "next block, sample " << i;
            ASSERT_EQ(nextA.r[(size_t) i], nextB.r[(size_t) i]) << "next block, sample " << i;
        }
    }
}

} // namespace
