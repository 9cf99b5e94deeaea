// Every algorithm's block form, as the engine runs it, against its
// sample-by-sample form: across switches (fading out as a block too), size
// glides, a freeze, and the guard's wind-back in mid-block, on each path.
#include "simd_paths.h"

#include "engine/algorithm.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The same algorithm, which the engine must run sample by sample.
class SampleBySample final : public oq::Algorithm {
public:
    explicit SampleBySample(int index) : algorithm(oq::makeAlgorithm(index)) {}
    void prepare(double rate) override { algorithm->prepare(rate); }
    void reset() override { algorithm->reset(); }
    void set(const oq::AlgoParams& p) override { algorithm->set(p); }
    void process(float inL, float inR, float& outL, float& outR) override { algorithm->process(inL, inR, outL, outR); }

private:
    std::unique_ptr<oq::Algorithm> algorithm;
};

const char* const names[oq::numAlgorithms] = { "Plate",  "Hall",   "Room", "Spring", "Charon",
                                               "Halo",   "Mirror", "Gate", "Drift",  "Dust" };

class BlockForms : public oqtest::OnEachPath {};

TEST_P(BlockForms, EveryAlgorithmMatchesItsSampleBySampleForm)
{
    for (int a = 0; a < oq::numAlgorithms; ++a) {
        SCOPED_TRACE(names[a]);
        oq::Engine blocks;
        oq::Engine samples([](int i) -> std::unique_ptr<oq::Algorithm> { return std::make_unique<SampleBySample>(i); });
        ASSERT_TRUE(blocks.algorithms[a]->runsInBlocks());
        ASSERT_FALSE(samples.algorithms[a]->runsInBlocks());
        blocks.prepare(48000.0);
        samples.prepare(48000.0);

        const int lengths[] = { 700, 64, 1, 300, 513, 33, 256, 255 };
        const int other = (a + 1) % oq::numAlgorithms;
        std::uint32_t rng = 77u + (std::uint32_t) a;
        int spikes = 0;
        for (int b = 0; b < 64; ++b) {
            oq::EngineParams p;
            // Away and back, fading each way; at 45 away and straight back inside the fade.
            p.algorithm = (b / 16) % 2 == 0 ? a : other;
            if (b == 45)
                p.algorithm = a;
            p.size = b < 8 ? 0.5f : 0.3f + 0.02f * (float) (b % 24); // glides, so the lengths move
            p.charA = 0.2f + 0.6f * (float) ((b / 5) % 2);
            p.charB = 0.9f - 0.5f * (float) ((b / 7) % 2);
            p.tankMod = 0.8f;
            p.freeze = b >= 24 && b < 28;
            p.mix = 0.5f;
            p.output = 12.0f; // a huge input overflows the dry path at once
            p.predelay = 0.0f;
            p.echo = 0.3f;
            const int n = lengths[b % 8];
            std::vector<float> xl((size_t) n), xr((size_t) n);
            for (int i = 0; i < n; ++i) {
                rng = rng * 1664525u + 1013904223u;
                xl[(size_t) i] = (float) (rng >> 9) * 0x1p-23f - 0.5f;
                xr[(size_t) i] = -0.5f * xl[(size_t) i];
            }
            // The guard zeroes that sample, winds back what ran ahead and resets;
            // some of these fall inside a crossfade, one on a block's last sample.
            if (b % 5 == 3) {
                xl[(size_t) (b == 13 ? n - 1 : n / 2)] = 3e38f;
                ++spikes;
            }
            std::vector<float> yl = xl, yr = xr;
            blocks.process(xl.data(), xr.data(), n, p);
            samples.process(yl.data(), yr.data(), n, p);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(xl[(size_t) i], yl[(size_t) i]) << "block " << b << ", sample " << i;
                ASSERT_EQ(xr[(size_t) i], yr[(size_t) i]) << "block " << b << ", sample " << i;
            }
        }
        EXPECT_GT(spikes, 0);
    }
}

OQ_ON_EACH_PATH(BlockForms);

} // namespace
