/*
 * Runs the plugin's audio processing. The constructor caches each parameter's atomic value pointer
 * in tree order and loads factory program 0. Each audio block then reads every value once,
 * converts them into the engine's parameter record, and runs the engine in place on the first two
 * channels. Peak levels before and after processing are stored for other threads to read. The
 * processor accepts mono or stereo input and always has stereo output, and the wrapper factory
 * installs the SIGTERM hook only for the standalone build.
 */
#include "plugin/plugin_processor.h"

#include "editor/plugin_editor.h"
#include "plugin/parameter_layout.h"
#include "plugin/quit_on_terminate.h"

namespace {

// The parameter ids in the order createParameterLayout adds them.
constexpr const char* rawIds[numParameters] = {
    "algorithm", "decay",    "size",     "predelay", "mix",      "charA",       "charB",   "hiDamp",
    "lowDecay",  "lowCut",   "highCut",  "tilt",     "width",    "tankMod",     "tankRate", "fxType",
    "fxDepth",   "fxRate",   "echo",     "drive",    "compress", "duck",        "duckRelease",
    "input",     "output",   "freeze",   "killDry",  "bypass",   "trails",
};

// Truncation toward zero, then limited to 0..highest. Limiting first gives
// the same result for every finite value and keeps a NaN or a huge value
// from reaching the int conversion.
int truncateLimited(float v, int highest) noexcept
{
    // The negated test also catches NaN, so NaN and values of zero or below give 0. For example,
    // 3.7 gives 3, and 12.0 with highest 9 gives 9.
    if (!(v > 0.0f))
        return 0;
    if (v >= (float) highest)
        return highest;
    return (int) v;
}

bool isOn(float v) noexcept
{
    // Switch values are 0 or 1; the midpoint splits them.
    return v > 0.5f;
}

} // namespace

oq::EngineParams makeEngineParams(const LiveValues& v) noexcept
{
    oq::EngineParams p;
    // 9 and 4 are the last indexes of the ten algorithm names and five FX type names; each index
    // into v follows rawIds.
    p.algorithm = truncateLimited(v[0], 9);
    p.decay = v[1];
    p.size = v[2];
    p.predelay = v[3];
    p.mix = v[4];
    p.charA = v[5];
    p.charB = v[6];
    p.hiDamp = v[7];
    p.lowDecay = v[8];
    p.lowCut = v[9];
    p.highCut = v[10];
    p.tilt = v[11];
    p.width = v[12];
    p.tankMod = v[13];
    p.tankRate = v[14];
    p.fxType = truncateLimited(v[15], 4);
    p.fxDepth = v[16];
    p.fxRate = v[17];
    p.echo = v[18];
    p.drive = v[19];
    p.compress = v[20];
    p.duck = v[21];
    p.duckRelease = v[22];
    p.input = v[23];
    p.output = v[24];
    p.freeze = isOn(v[25]);
    p.killDry = isOn(v[26]);
    p.bypass = isOn(v[27]);
    p.trails = isOn(v[28]);
    return p;
}

OrvikProcessor::OrvikProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "PARAMS", createParameterLayout())
{
    // getRawParameterValue returns nullptr for an id the tree lacks, which allLiveValuesResolved
    // then reports.
    for (size_t i = 0; i < rawParams.size(); ++i)
        rawParams[i] = apvts.getRawParameterValue(rawIds[i]);

    // processBlock reads every pointer without a test.
    jassert(allLiveValuesResolved());

    // Loads the first factory program into the tree, so a new instance starts from that program
    // rather than the layout defaults.
    setCurrentProgram(0);
}

bool OrvikProcessor::allLiveValuesResolved() const noexcept
{
    for (auto* p : rawParams)
        if (p == nullptr)
            return false;
    return true;
}

LiveValues OrvikProcessor::readLiveValues() const noexcept
{
    LiveValues values {};
    // Each load is a separate atomic read, so values changed during the loop can mix old and new.
    for (size_t i = 0; i < rawParams.size(); ++i)
        values[i] = rawParams[i]->load();
    return values;
}

const juce::String OrvikProcessor::getName() const
{
    return "Orvik Q";
}

void OrvikProcessor::prepareToPlay(double sampleRate, int)
{
    // The block size is unused; the engine is sized by rate alone.
    engine.prepare(sampleRate);
}

void OrvikProcessor::releaseResources() {}

void OrvikProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // With a mono input bus, only channel 0 holds signal; copying it into channel 1 gives the
    // engine the same source on both sides. A buffer flagged as cleared is skipped.
    if (getTotalNumInputChannels() == 1 && channels >= 2 && !buffer.hasBeenCleared())
        buffer.copyFrom(1, 0, buffer, 0, 0, n);

    // The peak is the largest absolute sample across all channels, taken before processing.
    inputPeak.store(buffer.getMagnitude(0, n));

    const oq::EngineParams params = makeEngineParams(readLiveValues());

    // A host never hands over a buffer without channels (the output bus is
    // always stereo); there would be nothing to process.
    if (channels > 0)
        engine.process(buffer.getWritePointer(0), channels > 1 ? buffer.getWritePointer(1) : nullptr, n, params);

    outputPeak.store(buffer.getMagnitude(0, n));
}

double OrvikProcessor::getTailLengthSeconds() const
{
    // Matches the longest decay setting, 30 s.
    return 30.0;
}

bool OrvikProcessor::acceptsMidi() const
{
    return false;
}

bool OrvikProcessor::producesMidi() const
{
    return false;
}

bool OrvikProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorParameter* OrvikProcessor::getBypassParameter() const
{
    // Hands the "bypass" switch to the host as the plugin's own bypass control.
    return apvts.getParameter("bypass");
}

juce::AudioProcessorEditor* OrvikProcessor::createEditor()
{
    return new OrvikEditor(*this);
}

bool OrvikProcessor::hasEditor() const
{
    return true;
}

bool OrvikProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Output must be stereo; input may be stereo or mono.
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    const auto in = layouts.getMainInputChannelSet();
    if (in == juce::AudioChannelSet::stereo())
        return true;
    return in == juce::AudioChannelSet::mono();
}

// The wrappers' factory: JUCE's VST3 client and standalone wrapper call it
// (the standalone wrapper on its message thread).
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Only the standalone build turns SIGTERM into a quit request.
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
        quitOnTerminate();
    return new OrvikProcessor();
}
