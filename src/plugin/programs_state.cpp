#include "plugin/factory_presets.h"
#include "plugin/plugin_processor.h"
#include "plugin/state_text.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The text's leading integer, as the framework reads one, but saturated
// instead of wrapped so "4294967300" stays an out-of-range number.
int64_t leadingInteger(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';
    int64_t value = 0;
    while (p.isDigit()) {
        value = std::min<int64_t>(value * 10 + (p.getAndAdvance() - '0'), int64_t { 1 } << 40);
    }
    return negative ? -value : value;
}

void writeParameter(juce::AudioProcessorValueTreeState& apvts, const char* id, float value)
{
    if (auto* parameter = apvts.getParameter(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

} // namespace

int OrvikProcessor::getNumPrograms()
{
    return numFactoryPresets;
}

int OrvikProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void OrvikProcessor::setCurrentProgram(int index)
{
    if ((unsigned) index >= (unsigned) numFactoryPresets)
        return;
    currentProgram.store(index);

    const FactoryPreset& p = factoryPresets[index];
    const std::pair<const char*, float> values[] = {
        { "algorithm", (float) p.algorithm },
        { "decay", p.decay },
        { "size", p.size },
        { "predelay", p.predelay },
        { "mix", p.mix },
        { "charA", p.charA },
        { "charB", p.charB },
        { "hiDamp", p.hiDamp },
        { "lowDecay", p.lowDecay },
        { "lowCut", p.lowCut },
        { "highCut", p.highCut },
        { "tilt", p.tilt },
        { "width", p.width },
        { "tankMod", p.tankMod },
        { "tankRate", p.tankRate },
        { "fxType", (float) p.fxType },
        { "fxDepth", p.fxDepth },
        { "fxRate", p.fxRate },
        { "echo", p.echo },
        { "drive", p.drive },
        { "compress", p.compress },
        { "duck", p.duck },
        { "duckRelease", p.duckRelease },
        // A program starts from unity gain and unfrozen; kill-dry, bypass
        // and trails belong to the session, not to the sound.
        { "input", 0.0f },
        { "output", 0.0f },
        { "freeze", 0.0f },
    };
    for (const auto& [id, value] : values)
        writeParameter(apvts, id, value);
}

const juce::String OrvikProcessor::getProgramName(int index)
{
    if ((unsigned) index >= (unsigned) numFactoryPresets)
        return {};
    return juce::String::fromUTF8(factoryPresets[index].name);
}

void OrvikProcessor::changeProgramName(int, const juce::String&) {}

void OrvikProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::ValueTree state = apvts.copyState();
    state.setProperty("program", currentProgram.load(), nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void OrvikProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Size, magic number and length; then the limits, before the XML reader
    // sees anything; then XML syntax.
    const std::string_view text = stateXmlText(data, sizeInBytes);
    if (text.empty() || !stateTextWithinLimits(text))
        return;
    const auto xml = juce::parseXML(juce::String::fromUTF8(text.data(), (int) text.size()));
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString()))
        return;

    juce::ValueTree tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return;

    // Read every stored value before the tree is handed over: the parameter
    // tree fills a missing "value" in with the default while it takes the
    // new state, and a missing one must restore as 0.
    struct Restore {
        juce::RangedAudioParameter* parameter;
        float value;
    };
    std::vector<Restore> restores;
    for (auto child : tree) {
        if (!child.hasType("PARAM"))
            continue;
        auto* parameter = apvts.getParameter(child.getProperty("id").toString());
        if (parameter == nullptr)
            continue;
        const float value = child.hasProperty("value") ? (float) child.getProperty("value") : 0.0f;
        if (!std::isfinite(value)) {
            // A stored NaN or infinity must reach neither a parameter nor the
            // engine: that parameter keeps what it holds.
            child.setProperty("value", parameter->convertFrom0to1(parameter->getValue()), nullptr);
            continue;
        }
        restores.push_back({ parameter, value });
    }

    // A parameter without a child keeps its value. This framework version
    // would move it to its default while it takes the new state, so it gets
    // its child, with the current value, beforehand.
    for (auto* p : getParameters()) {
        auto* parameter = static_cast<juce::RangedAudioParameter*>(p);
        if (!tree.getChildWithProperty("id", parameter->paramID).isValid()) {
            juce::ValueTree child("PARAM");
            child.setProperty("id", parameter->paramID, nullptr);
            child.setProperty("value", parameter->convertFrom0to1(parameter->getValue()), nullptr);
            tree.appendChild(child, nullptr);
        }
    }

    const int64_t program = leadingInteger(tree.getProperty("program").toString());
    currentProgram.store((int) juce::jlimit<int64_t>(0, numFactoryPresets - 1, program));

    apvts.replaceState(tree);

    // Re-send every stored value so the host and the editor hear of it.
    for (const auto& r : restores)
        r.parameter->setValueNotifyingHost(r.parameter->convertTo0to1(r.value));
}
