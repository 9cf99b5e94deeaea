/*
 * Tests the processor's identity, its accepted bus layouts, the live-value array that mirrors the
 * parameters, the mapping from live values into the engine record, and the input and output peak
 * meters set by `processBlock`. The fixture prepares at 48 kHz with 512-sample blocks before each
 * test. The engine-record tests fill `LiveValues` slots by table position, so slot 0 is algorithm,
 * 15 is fxType and 25..28 are the four toggles.
 */
#include "plugin/plugin_processor.h"
#include "parameter_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Set = juce::AudioChannelSet;

class ProcessorTest : public ::testing::Test {
protected:
    OrvikProcessor processor;
    juce::MidiBuffer midi;

    // Preparation comes before any `processBlock` call the tests make.
    void SetUp() override { processor.prepareToPlay(48000.0, 512); }

    void setParameter(const char* id, float value)
    {
        auto* p = processor.apvts.getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        // `setValueNotifyingHost` takes a normalised value, so the unit value is converted first.
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    bool useLayout(const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(in);
        layout.outputBuses.add(out);
        // Returns false for a layout the processor rejects, so tests ASSERT on it before relying
        // on the new channel count.
        return processor.setBusesLayout(layout);
    }
};

TEST_F(ProcessorTest, Identity)
{
    EXPECT_EQ(processor.getName(), "Orvik Q");
    // The 30 s tail matches the top of the decay range.
    EXPECT_EQ(processor.getTailLengthSeconds(), 30.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_FALSE(processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE(processor.hasEditor());

    ASSERT_EQ(processor.getBusCount(true), 1);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getChannelLayoutOfBus(true, 0), Set::stereo());
    EXPECT_EQ(processor.getChannelLayoutOfBus(false, 0), Set::stereo());
    EXPECT_TRUE(processor.getBus(true, 0)->isEnabled());
}

TEST_F(ProcessorTest, EditorIsCreated)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(&editor->processor, &processor);
    // Tells the processor before the `unique_ptr` destroys the editor, so the processor drops its
    // pointer to the editor while that editor is still alive.
    processor.editorBeingDeleted(editor.get());
}

// Only stereo out with a mono or stereo input is accepted; a disabled or absent bus, a wider input
// or a non-stereo output is rejected.
TEST(BusLayout, Rule)
{
    struct Row {
        Set in;
        bool hasInput;
        Set out;
        bool hasOutput;
        bool supported;
    };
    const Row rows[] = {
        { Set::stereo(), true, Set::stereo(), true, true },
        { Set::mono(), true, Set::stereo(), true, true },
        { Set::disabled(), true, Set::stereo(), true, false },
        { Set(), false, Set::stereo(), true, false },
        { Set::stereo(), true, Set::mono(), true, false },
        { Set::mono(), true, Set::mono(), true, false },
        { Set::stereo(), true, Set::disabled(), true, false },
        { Set::stereo(), true, Set(), false, false },
        { Set::createLCR(), true, Set::stereo(), true, false },
        { Set::create5point1(), true, Set::stereo(), true, false },
        { Set::stereo(), true, Set::quadraphonic(), true, false },
    };
    // One processor serves every row; only `checkBusesLayoutSupported` is called, and no layout is
    // applied.
    OrvikProcessor processor;
    for (const auto& row : rows) {
        juce::AudioProcessor::BusesLayout layout;
        if (row.hasInput)
            layout.inputBuses.add(row.in);
        if (row.hasOutput)
            layout.outputBuses.add(row.out);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), row.supported)
            << row.in.getDescription() << " -> " << row.out.getDescription();
    }
}

TEST(LiveValues, AllResolvedAtConstruction)
{
    OrvikProcessor processor;
    EXPECT_TRUE(processor.allLiveValuesResolved());
}

// The live values follow the parameters in the tree's order.
TEST_F(ProcessorTest, LiveValuesFollowTheParametersInTreeOrder)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ(params.size(), numParameters);
    for (int i = 0; i < numParameters; ++i) {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);
        // A value away from both the default and the current one.
        const float normalised = p->getValue() < 0.5f ? 0.9f : 0.1f;
        p->setValueNotifyingHost(normalised);
        const float expected = p->convertFrom0to1(normalised);
        // Live values are held in parameter units, so they are compared with the converted value,
        // with a relative tolerance.
        EXPECT_NEAR(processor.readLiveValues()[(size_t) i], expected, 1e-5f * std::max(1.0f, std::abs(expected)))
            << p->getParameterID();
    }
}

TEST(EngineRecord, DefaultsOfTheParametersAreTheRecordsDefaults)
{
    // Slot i gets the default of table row i, which relies on the table and the live values
    // sharing one order.
    LiveValues values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parameterTable[i].defaultValue;
    const oq::EngineParams p = makeEngineParams(values);
    const oq::EngineParams d;
    EXPECT_EQ(p.algorithm, d.algorithm);
    EXPECT_EQ(p.decay, d.decay);
    EXPECT_EQ(p.size, d.size);
    EXPECT_EQ(p.predelay, d.predelay);
    EXPECT_EQ(p.mix, d.mix);
    EXPECT_EQ(p.charA, d.charA);
    EXPECT_EQ(p.charB, d.charB);
    EXPECT_EQ(p.hiDamp, d.hiDamp);
    EXPECT_EQ(p.lowDecay, d.lowDecay);
    EXPECT_EQ(p.lowCut, d.lowCut);
    EXPECT_EQ(p.highCut, d.highCut);
    EXPECT_EQ(p.tilt, d.tilt);
    EXPECT_EQ(p.width, d.width);
    EXPECT_EQ(p.output, d.output);
    EXPECT_EQ(p.tankMod, d.tankMod);
    EXPECT_EQ(p.tankRate, d.tankRate);
    EXPECT_EQ(p.fxType, d.fxType);
    EXPECT_EQ(p.fxDepth, d.fxDepth);
    EXPECT_EQ(p.fxRate, d.fxRate);
    EXPECT_EQ(p.drive, d.drive);
    EXPECT_EQ(p.compress, d.compress);
    EXPECT_EQ(p.duck, d.duck);
    EXPECT_EQ(p.duckRelease, d.duckRelease);
    EXPECT_EQ(p.input, d.input);
    EXPECT_EQ(p.echo, d.echo);
    EXPECT_EQ(p.freeze, d.freeze);
    EXPECT_EQ(p.killDry, d.killDry);
    EXPECT_EQ(p.bypass, d.bypass);
    EXPECT_EQ(p.trails, d.trails);
}

// Every value lands in the field of its own name: distinct values per slot.
TEST(EngineRecord, FieldsTakeTheirOwnParameter)
{
    LiveValues v {};
    // Values 100 + i make any swapped field visible; the choice and switch slots are overwritten
    // because they are truncated or thresholded rather than copied.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 100.0f + (float) i;
    v[0] = 3.0f;  // algorithm
    v[15] = 2.0f; // fxType
    v[25] = 1.0f; // freeze
    v[26] = 0.0f; // killDry
    v[27] = 1.0f; // bypass
    v[28] = 0.0f; // trails
    const oq::EngineParams p = makeEngineParams(v);
    EXPECT_EQ(p.algorithm, 3);
    EXPECT_EQ(p.decay, 101.0f);
    EXPECT_EQ(p.size, 102.0f);
    EXPECT_EQ(p.predelay, 103.0f);
    EXPECT_EQ(p.mix, 104.0f);
    EXPECT_EQ(p.charA, 105.0f);
    EXPECT_EQ(p.charB, 106.0f);
    EXPECT_EQ(p.hiDamp, 107.0f);
    EXPECT_EQ(p.lowDecay, 108.0f);
    EXPECT_EQ(p.lowCut, 109.0f);
    EXPECT_EQ(p.highCut, 110.0f);
    EXPECT_EQ(p.tilt, 111.0f);
    EXPECT_EQ(p.width, 112.0f);
    EXPECT_EQ(p.tankMod, 113.0f);
    EXPECT_EQ(p.tankRate, 114.0f);
    EXPECT_EQ(p.fxType, 2);
    EXPECT_EQ(p.fxDepth, 116.0f);
    EXPECT_EQ(p.fxRate, 117.0f);
    EXPECT_EQ(p.echo, 118.0f);
    EXPECT_EQ(p.drive, 119.0f);
    EXPECT_EQ(p.compress, 120.0f);
    EXPECT_EQ(p.duck, 121.0f);
    EXPECT_EQ(p.duckRelease, 122.0f);
    EXPECT_EQ(p.input, 123.0f);
    EXPECT_EQ(p.output, 124.0f);
    EXPECT_TRUE(p.freeze);
    EXPECT_FALSE(p.killDry);
    EXPECT_TRUE(p.bypass);
    EXPECT_FALSE(p.trails);
}

TEST(EngineRecord, ChoicesTruncateAndLimit)
{
    struct Row {
        float value;
        int algorithm;
        int fxType;
    };
    // Choices truncate toward zero and clamp to 0..9 and 0..4, and NaN gives 0. For example, 9.7
    // gives algorithm 9 but fxType 4, and 3.999 gives 3 for both.
    const Row rows[] = {
        { 9.7f, 9, 4 }, { 4.9f, 4, 4 }, { 3.999f, 3, 3 }, { -0.2f, 0, 0 }, { -3.0f, 0, 0 },
        { 0.0f, 0, 0 }, { 12.0f, 9, 4 }, { 1e30f, 9, 4 },
        { std::numeric_limits<float>::quiet_NaN(), 0, 0 },
    };
    for (const auto& row : rows) {
        LiveValues v {};
        v[0] = row.value;
        v[15] = row.value;
        const oq::EngineParams p = makeEngineParams(v);
        EXPECT_EQ(p.algorithm, row.algorithm) << row.value;
        EXPECT_EQ(p.fxType, row.fxType) << row.value;
    }
}

TEST(EngineRecord, SwitchesAreOnAboveOneHalf)
{
    struct Row {
        float value;
        bool on;
    };
    // The threshold is strict: exactly 0.5 is off, and the next float above it is on.
    const Row rows[] = { { 0.0f, false }, { 0.5f, false }, { 0.5000001f, true }, { 1.0f, true } };
    for (const auto& row : rows) {
        LiveValues v {};
        for (size_t i = 25; i < 29; ++i)
            v[i] = row.value;
        const oq::EngineParams p = makeEngineParams(v);
        EXPECT_EQ(p.freeze, row.on) << row.value;
        EXPECT_EQ(p.killDry, row.on) << row.value;
        EXPECT_EQ(p.bypass, row.on) << row.value;
        EXPECT_EQ(p.trails, row.on) << row.value;
    }
}

// The record processBlock hands over is built from the live values.
TEST_F(ProcessorTest, RecordFromLiveParameters)
{
    setParameter("algorithm", 4.0f);
    setParameter("fxType", 3.0f);
    setParameter("decay", 0.75f);
    setParameter("output", -6.0f);
    setParameter("freeze", 1.0f);
    setParameter("trails", 0.0f);
    // Built the same way `processBlock` builds the record, so the live values set above are
    // checked end to end.
    const oq::EngineParams p = makeEngineParams(processor.readLiveValues());
    EXPECT_EQ(p.algorithm, 4);
    EXPECT_EQ(p.fxType, 3);
    EXPECT_FLOAT_EQ(p.decay, 0.75f);
    EXPECT_NEAR(p.output, -6.0f, 1e-5f);
    EXPECT_TRUE(p.freeze);
    EXPECT_FALSE(p.trails);
}

TEST_F(ProcessorTest, PeaksBeforeAndAfterTheEngine)
{
    juce::AudioBuffer<float> buffer(2, 256);
    for (int i = 0; i < 256; ++i) {
        // The left ramp reaches −0.8 at sample 0, while the right sine never exceeds 0.5, so the
        // input peak is 0.8 and comes from the left channel's first sample.
        buffer.setSample(0, i, -0.8f + 1.3f * (float) i / 255.0f); // -0.8 .. 0.5
        buffer.setSample(1, i, 0.5f * std::sin((float) i * 0.1f));
    }
    processor.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(processor.inputPeak.load(), 0.8f);
    // The output peak has to equal the magnitude of the buffer after the engine has overwritten
    // it.
    EXPECT_EQ(processor.outputPeak.load(), buffer.getMagnitude(0, 256));
}

// A mono input bus: channel 1 is overwritten with channel 0 before the peak
// is measured.
TEST_F(ProcessorTest, MonoInputIsCopiedToTheSecondChannel)
{
    // With one input channel, the buffer's second channel holds only leftover −0.9; a peak of 0.3
    // shows that it was replaced by channel 0 before measuring.
    ASSERT_TRUE(useLayout(Set::mono(), Set::stereo()));
    ASSERT_EQ(processor.getTotalNumInputChannels(), 1);

    juce::AudioBuffer<float> buffer(2, 128);
    for (int i = 0; i < 128; ++i) {
        buffer.setSample(0, i, 0.3f * (float) i / 127.0f);
        buffer.setSample(1, i, -0.9f); // left over from whatever the host had there
    }
    processor.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(processor.inputPeak.load(), 0.3f);
}

TEST_F(ProcessorTest, StereoInputIsNotCopied)
{
    // Under the stereo layout, a peak of 0.9 coming from channel 1 shows that both channels are
    // measured and neither is copied over.
    juce::AudioBuffer<float> buffer(2, 128);
    buffer.clear();
    buffer.setSample(0, 5, 0.3f);
    buffer.setSample(1, 7, -0.9f);
    processor.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(processor.inputPeak.load(), 0.9f);
}

TEST_F(ProcessorTest, OneChannelBuffer)
{
    // A single-channel buffer under the default stereo layout must still process, leaving only
    // finite samples and a matching output peak.
    juce::AudioBuffer<float> buffer(1, 512);
    for (int i = 0; i < 512; ++i)
        buffer.setSample(0, i, i == 0 ? 0.7f : 0.0f);
    processor.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(processor.inputPeak.load(), 0.7f);
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(std::isfinite(buffer.getSample(0, i))) << i;
    EXPECT_EQ(processor.outputPeak.load(), buffer.getMagnitude(0, 512));
}

TEST_F(ProcessorTest, EmptyBlockZeroesBothPeaks)
{
    juce::AudioBuffer<float> loud(2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            loud.setSample(ch, i, 0.5f);
    processor.processBlock(loud, midi);
    ASSERT_GT(processor.inputPeak.load(), 0.0f);

    // A zero-length block resets both meters instead of keeping the previous 0.5.
    juce::AudioBuffer<float> empty(2, 0);
    processor.processBlock(empty, midi);
    EXPECT_EQ(processor.inputPeak.load(), 0.0f);
    EXPECT_EQ(processor.outputPeak.load(), 0.0f);
}

TEST_F(ProcessorTest, ClearedBufferHasNoInputPeak)
{
    // Under mono input the cleared buffer's flag is set, and the input meter must still read zero
    // after the channel copy.
    ASSERT_TRUE(useLayout(Set::mono(), Set::stereo()));
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    ASSERT_TRUE(buffer.hasBeenCleared());
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.inputPeak.load(), 0.0f);
}

TEST_F(ProcessorTest, MidiIsLeftAlone)
{
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    // A note-on at sample 3 must come back unchanged, since the processor neither accepts nor
    // produces MIDI.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 3);
    processor.processBlock(buffer, midi);
    ASSERT_EQ(midi.getNumEvents(), 1);
    EXPECT_TRUE((*midi.begin()).getMessage().isNoteOn());
}

} // namespace
