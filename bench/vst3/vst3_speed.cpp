// Each algorithm through the built VST3, loaded as a host loads it: seconds
// of 48 kHz stereo audio per second of CPU (best of several runs, since the
// machine may be shared). OQ_VST3_BUNDLE picks another bundle, so two builds
// can be measured alternately with one host.
#include "../../tests/plugin/vst3_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

namespace {

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
const char* const names[10] = { "Plate", "Hall", "Room", "Spring", "Charon", "Halo", "Mirror", "Gate", "Drift", "Dust" };

double cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10; // of audio per run
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = vst3::load(format, sampleRate, blockSize, error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    juce::AudioBuffer<float> source(2, blockSize), buffer(2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            source.setSample(c, i, dist(rng));
    juce::MidiBuffer midi;
    const int blocks = (int) (seconds * sampleRate / blockSize);
    std::printf("%-8s %12s\n", "", "xRealTime");
    for (int a = 0; a < 10; ++a) {
        plugin->getParameters()[0]->setValueNotifyingHost((float) a / 9.0f);
        for (int b = 0; b < 200; ++b) { // past the crossfade, tails built up
            buffer.makeCopyOf(source, true);
            plugin->processBlock(buffer, midi);
        }
        double best = 1e30;
        for (int r = 0; r < runs; ++r) {
            const double start = cpuSeconds();
            for (int b = 0; b < blocks; ++b) {
                buffer.makeCopyOf(source, true);
                plugin->processBlock(buffer, midi);
            }
            best = std::min(best, cpuSeconds() - start);
        }
        std::printf("%-8s %12.1f\n", names[a], blocks * blockSize / sampleRate / best);
        std::fflush(stdout);
    }
    return 0;
}
