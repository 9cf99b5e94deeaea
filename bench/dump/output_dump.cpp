// Writes the engine's raw output for every algorithm in several scenarios,
// on the narrow and (where the CPU has it) the wide SIMD path, to one file:
// two builds whose files are equal byte for byte give the same output.
// With --run ALGORITHM WIDE it only runs one algorithm through the engine
// for two seconds, for counting instructions under callgrind.
#include "engine/engine.h"
#include "engine/maths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<float> signal(int n, std::uint32_t s)
{
    std::vector<float> v((size_t) n);
    for (int i = 0; i < n; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        float x = (float) (s >> 8) * 0x1p-24f - 0.5f;
        if (i > 12000)
            x *= 0.05f;
        if (i % 7919 == 3)
            x += 0.9f;
        v[(size_t) i] = x;
    }
    return v;
}

oq::EngineParams params(int scenario, int algorithm, int block, int blocks)
{
    const float t = (float) block / (float) blocks;
    oq::EngineParams p;
    p.algorithm = algorithm;
    p.mix = 1.0f;
    switch (scenario) {
    case 0: // glides, freeze, a switch away and back
        p.size = t < 0.5f ? 0.2f + t : 1.2f - t;
        p.decay = 0.3f + 0.6f * t;
        p.charA = 1.0f - t;
        p.charB = t;
        p.tankMod = 0.9f;
        p.tankRate = 0.8f;
        p.hiDamp = 0.9f;
        p.freeze = t > 0.35f && t < 0.45f;
        if (t > 0.6f && t < 0.62f)
            p.algorithm = (algorithm + 3) % oq::numAlgorithms;
        break;
    case 1: // every stage of the chain
        p.compress = 0.6f;
        p.drive = 0.5f;
        p.echo = 0.5f;
        p.tilt = -0.4f;
        p.fxType = 1 + block % 4;
        p.fxDepth = 0.8f;
        p.duck = 0.5f;
        p.width = 1.7f;
        p.lowCut = 120.0f;
        p.highCut = 9000.0f;
        p.mix = 0.7f;
        p.predelay = 40.0f * t;
        break;
    case 2: // the heavy end of the characters
        p.charA = p.charB = 1.0f;
        p.tankMod = 1.0f;
        p.tankRate = 1.0f;
        p.size = 1.0f;
        p.decay = 1.0f;
        break;
    default: // defaults
        break;
    }
    return p;
}

// Two seconds at 48 kHz in blocks of 512, the tails built up for one second first.
int runOne(int algorithm, bool wide)
{
    oq::wideSimdAllowed() = wide;
    oq::Engine engine;
    engine.prepare(48000.0);
    oq::EngineParams p;
    p.algorithm = algorithm;
    std::vector<float> l = signal(512, 5), r = signal(512, 6), bl(512), br(512);
    for (int b = 0; b < 94 + 188; ++b) {
        bl = l;
        br = r;
        engine.process(bl.data(), br.data(), 512, p);
    }
    return bl[100] == 12345.0f;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0)
        return runOne(std::atoi(argv[2]), std::atoi(argv[3]) != 0);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTFILE\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 1;
    static constexpr int blockSizes[5] = { 512, 37, 256, 5, 300 };
    const int samples = 48000;
    for (int wide = 0; wide < 2; ++wide) {
        oq::wideSimdAllowed() = wide == 1;
        if (wide == 1 && !oq::useWideSimd())
            break;
        for (int scenario = 0; scenario < 4; ++scenario)
            for (int a = 0; a < oq::numAlgorithms; ++a) {
                oq::Engine engine;
                engine.prepare(scenario == 1 ? 96000.0 : 48000.0);
                std::vector<float> l = signal(samples, 99u + (std::uint32_t) a), r = signal(samples, 7u + (std::uint32_t) a);
                int blocks = 0;
                for (int pos = 0, b = 0; pos < samples; ++b, ++blocks)
                    pos += blockSizes[b % 5];
                for (int pos = 0, b = 0; pos < samples; ++b) {
                    const int n = std::min(blockSizes[b % 5], samples - pos);
                    engine.process(l.data() + pos, r.data() + pos, n, params(scenario, a, b, blocks));
                    pos += n;
                }
                std::fwrite(l.data(), sizeof(float), l.size(), out);
                std::fwrite(r.data(), sizeof(float), r.size(), out);
            }
    }
    std::fclose(out);
    return 0;
}
