// The built VST3 bundle, loaded the way a host loads it: JUCE's own VST3
// hosting scans the module, creates the component and controller and talks
// to them through the VST3 interfaces only.
#include "engine/engine.h"
#include "parameter_table.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::String bundlePath()
{
    if (const char* path = std::getenv("OQ_VST3_BUNDLE"))
        return path;
    return OQ_VST3_BUNDLE;
}

class Vst3HostTest : public ::testing::Test {
protected:
    juce::VST3PluginFormat format;

    juce::PluginDescription describe()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, bundlePath());
        if (found.size() != 1) {
            ADD_FAILURE() << "expected one plug-in in " << bundlePath() << ", found " << found.size();
            return {};
        }
        return *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription(describe(), sampleRate, blockSize, error);
        if (instance == nullptr)
            ADD_FAILURE() << "could not create the plug-in: " << error;
        else
            instance->prepareToPlay(sampleRate, blockSize);
        return instance;
    }

    // Runs the plug-in on an impulse in both channels and returns one channel
    // of the output, blocks samples long.
    static std::vector<float> impulseResponse(juce::AudioProcessor& plugin, int blocks, int channel)
    {
        std::vector<float> out;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int b = 0; b < blocks; ++b) {
            buffer.clear();
            if (b == 0) {
                buffer.setSample(0, 0, 1.0f);
                buffer.setSample(1, 0, 1.0f);
            }
            plugin.processBlock(buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                out.push_back(buffer.getSample(channel, i));
        }
        return out;
    }
};

// Checks only what scanning the bundle reports, without creating an instance.
TEST_F(Vst3HostTest, FactoryDescribesThePlugin)
{
    const auto d = describe();
    EXPECT_EQ(d.name, "Orvik Q");
    EXPECT_EQ(d.descriptiveName, "Orvik Q");
    EXPECT_EQ(d.manufacturerName, "Tolvane");
    EXPECT_EQ(d.version, "1.0.1");
    EXPECT_EQ(d.pluginFormatName, "VST3");
    // The category is checked by substring and prefix only, so other subcategories in the same
    // string do not make it fail.
    EXPECT_TRUE(d.category.contains("Reverb")) << d.category;
    EXPECT_TRUE(d.category.startsWith("Fx")) << d.category;
    EXPECT_FALSE(d.isInstrument);
}

// Bus layout, tail, MIDI flags and bypass are read from a created and prepared instance, not from
// the scanned description.
TEST_F(Vst3HostTest, BusesTailAndMidi)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Orvik Q");
    ASSERT_EQ(plugin->getBusCount(true), 1);
    ASSERT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(plugin->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(plugin->getChannelLayoutOfBus(true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ(plugin->getChannelLayoutOfBus(false, 0), juce::AudioChannelSet::stereo());
    EXPECT_DOUBLE_EQ(plugin->getTailLengthSeconds(), 30.0);
    EXPECT_FALSE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    // EXPECT_NE does not stop the test, so the if below is what keeps a missing bypass parameter
    // from being dereferenced.
    EXPECT_NE(plugin->getBypassParameter(), nullptr);
    if (auto* bypass = plugin->getBypassParameter()) {
        EXPECT_EQ(bypass->getName(100), "Bypass");
    }
}

TEST_F(Vst3HostTest, ParametersAndTheirTexts)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const auto& params = plugin->getParameters();
    // A program list adds the host's program parameter after ours.
    const int programParameter = plugin->getNumPrograms() > 1 ? 1 : 0;
    // With a program list of more than one program the host adds exactly one extra parameter; for
    // example, 110 programs give parameterCount + 1.
    ASSERT_EQ(params.size(), parameterCount + programParameter);

    // Our parameters come first and in the table's order, so host index i matches
    // parameterTable[i].
    for (int i = 0; i < parameterCount; ++i) {
        const ParameterRow& row = parameterTable[i];
        SCOPED_TRACE(row.id);
        auto* p = params[i];
        EXPECT_EQ(p->getName(128), row.name);
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_EQ(p->getText(0.0f, 128), row.textAtStart);
        EXPECT_EQ(p->getText(p->getDefaultValue(), 128), row.textAtDefault);
        EXPECT_EQ(p->getText(1.0f, 128), row.textAtEnd);
        // Choice and toggle parameters must have row.end + 1 steps; for example, a toggle whose
        // end is 1 must report 2 steps.
        if (row.kind == Kind::choice || row.kind == Kind::toggle) {
            EXPECT_EQ(p->getNumSteps(), (int) row.end + 1);
        }
    }
}

// A host that turns typed text into a value asks the plug-in; typing a shown
// text gives back the shown value.
TEST_F(Vst3HostTest, TypedTextsReachTheRightValues)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_GE(params.size(), parameterCount);

    struct Row {
        int index;
        const char* text;
    };
    // Each pair is a host parameter index and a text exactly as the plug-in displays it; every row
    // is checked on its own, so their order does not matter.
    const Row rows[] = { { 1, "2.45 s" }, { 4, "50%" }, { 3, "60 ms" }, { 10, "6.0 kHz" },
                         { 11, "Dark 40%" }, { 22, "650 ms" }, { 24, "-6.0 dB" } };
    for (const auto& row : rows) {
        auto* p = params[row.index];
        // Text to value and back to text: this passes when the parsed value displays as the typed
        // text, even if it is not one exact normalized value.
        EXPECT_EQ(p->getText(p->getValueForText(row.text), 128), row.text) << p->getName(128);
    }
}

TEST_F(Vst3HostTest, ProcessesAudio)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    for (int channel = 0; channel < 2; ++channel) {
        // The same instance runs both channels, so the second run starts while the first run's
        // tail may still be ringing; any non-finite sample or one beyond ±4 stops the test.
        const auto out = impulseResponse(*plugin, 100, channel);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(std::isfinite(out[i]) && std::abs(out[i]) <= 4.0f) << "sample " << i << ": " << out[i];
    }
    plugin->releaseResources();
}

TEST_F(Vst3HostTest, ImpulseGetsAReverbTail)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    for (int channel = 0; channel < 2; ++channel) {
        const auto out = impulseResponse(*plugin, 100, channel);
        // Energy after the dry sample: the tail, from the pre-delay on.
        double tail = 0.0;
        // Starts at index 1 so the impulse position, which can carry the dry signal, is left out.
        for (size_t i = 1; i < out.size(); ++i)
            tail += (double) out[i] * out[i];
        EXPECT_GT(tail, 1e-4) << "channel " << channel;
        // Still ringing after half a second.
        double late = 0.0;
        // At 48 kHz, samples 24000 to 26399 lie between 0.5 s and 0.55 s, inside the 100 × 512 =
        // 51200 samples collected.
        for (size_t i = 24000; i < 26400; ++i)
            late += std::abs(out[i]);
        EXPECT_GT(late, 0.0) << "channel " << channel;
    }
}

TEST_F(Vst3HostTest, StateRoundTrips)
{
    auto source = load();
    ASSERT_NE(source, nullptr);
    const auto& params = source->getParameters();
    ASSERT_GE(params.size(), parameterCount);

    // Move some parameters away from where a new instance starts.
    const float targets[][2] = { { 0, 7.0f / 9.0f }, { 1, 0.83f }, { 4, 0.61f }, { 11, 0.2f },
                                 { 15, 0.5f },       { 24, 0.25f }, { 25, 1.0f }, { 28, 0.0f } };
    for (const auto& t : targets)
        params[(int) t[0]]->setValueNotifyingHost(t[1]);
    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    source->processBlock(buffer, midi);

    juce::MemoryBlock state;
    source->getStateInformation(state);
    // An empty state would make the restore below check nothing.
    ASSERT_GT(state.getSize(), 0u);

    auto restored = load();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), (int) state.getSize());

    // Every parameter is compared, not only the targets, so a restore that shifts an untouched
    // parameter also fails.
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_NEAR(restored->getParameters()[i]->getValue(), params[i]->getValue(), 1e-6f)
            << parameterTable[i].id;
    // Also checks the targets themselves, which catches the case where the source never took a
    // target value and both instances simply agree on the old one.
    for (const auto& t : targets)
        EXPECT_NEAR(restored->getParameters()[(int) t[0]]->getValue(), t[1], 1e-6f) << parameterTable[(int) t[0]].id;
}

} // namespace

namespace {

TEST_F(Vst3HostTest, FactoryProgramList)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    // 110 programs means ParametersAndTheirTexts expects the extra program parameter.
    ASSERT_EQ(plugin->getNumPrograms(), 110);
    EXPECT_EQ(plugin->getProgramName(0), "Studio Plate");
    EXPECT_EQ(plugin->getProgramName(44), "Charon");
    EXPECT_EQ(plugin->getProgramName(109), "Asteroid Belt");
    EXPECT_EQ(plugin->getCurrentProgram(), 0);

    // Selecting a program must change what the instance reports as its current program.
    plugin->setCurrentProgram(44);
    EXPECT_EQ(plugin->getCurrentProgram(), 44);
}

// The state must bring back both the program number and an edit made after the program was chosen,
// without the program's value overwriting that edit.
TEST_F(Vst3HostTest, StateCarriesTheProgramNumber)
{
    auto source = load();
    ASSERT_NE(source, nullptr);
    source->setCurrentProgram(57);
    source->getParameters()[12]->setValueNotifyingHost(0.85f); // width, edited after the selection
    juce::MemoryBlock state;
    source->getStateInformation(state);

    auto restored = load();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(restored->getCurrentProgram(), 57);
    // Parameter 0's displayed text must be the one program 57 sets, showing the program's values
    // were restored and not only its number.
    EXPECT_EQ(restored->getParameters()[0]->getCurrentValueAsText(), juce::String("Halo"));
    EXPECT_NEAR(restored->getParameters()[12]->getValue(), 0.85f, 1e-6f);
}

} // namespace
