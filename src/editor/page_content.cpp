/*
 * Turns parameter ids into the captions and value texts that the page knobs show, and reads raw
 * values and the algorithm index from the parameter tree. The editor's timer calls these functions
 * on every tick. They tolerate ids the tree lacks and algorithm values outside 0..9.
 */
#include "editor/page_content.h"

#include "plugin/choices.h"
#include "plugin/parameter_layout.h"

#include "engine/curves.h"

#include <cmath>

namespace oqui {

namespace curves = oq::curves;
namespace algo = oq::algo;

juce::String slotLabel(const juce::String& id, int algorithm, juce::AudioProcessorValueTreeState& apvts)
{
    // Clamped so that the label tables are never indexed outside 0..9.
    const int a = juce::jlimit(0, 9, algorithm);
    if (id == "charA")
        return choices::aLabels[a];
    if (id == "charB")
        return choices::bLabels[a];
    // Any other id takes the parameter's own name, cut to 32 characters. An id the tree doesn't
    // know is shown as itself.
    if (auto* param = apvts.getParameter(id))
        return param->getName(32);
    return id;
}

juce::String slotValue(const juce::String& id, int algorithm, juce::AudioProcessorValueTreeState& apvts)
{
    auto* param = apvts.getParameter(id);
    if (param == nullptr)
        return {};
    // param was found under the same id, so the raw value pointer is taken as present.
    const float v = apvts.getRawParameterValue(id)->load();

    // The algorithms' own units for their character controls.
    if (algorithm == algo::halo && id == "charB")
        return curves::haloIntervalNames[curves::haloInterval(v)];
    if (algorithm == algo::gate && id == "charA")
        return formatSeconds(curves::gateHoldSeconds(v));
    if (algorithm == algo::gate && id == "charB")
        return juce::String(juce::roundToInt(curves::gateThresholdDb(v))) + " dB";
    if (algorithm == algo::mirror && id == "charA")
        return formatSeconds(curves::mirrorWindowSeconds(v));
    if (algorithm == algo::dust && id == "charA")
        return juce::String(juce::roundToInt(curves::dustGrainMilliseconds(v))) + " ms";
    // All other cases fall back to the parameter's own text for its current value.
    return param->getCurrentValueAsText();
}

float rawValue(juce::AudioProcessorValueTreeState& apvts, juce::StringRef id)
{
    if (const auto* value = apvts.getRawParameterValue(id))
        return value->load();
    return 0.0f;
}

int algorithmIndex(juce::AudioProcessorValueTreeState& apvts)
{
    const float v = rawValue(apvts, "algorithm");
    // NaN or infinity reads as algorithm 0. Other values are clamped and truncated, so 3.7 gives 3
    // and 12 gives 9.
    return std::isfinite(v) ? (int) juce::jlimit(0.0f, 9.0f, v) : 0;
}

} // namespace oqui
