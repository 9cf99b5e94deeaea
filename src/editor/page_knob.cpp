#include "editor/page_knob.h"

juce::String slotLabel(const juce::String& id, int, juce::AudioProcessorValueTreeState&) { return id; }

juce::String slotValue(const juce::String&, int, juce::AudioProcessorValueTreeState&) { return {}; }

namespace oqui {

PageKnob::PageKnob() { addAndMakeVisible(slider); }

PageKnob::~PageKnob() = default;

void PageKnob::attach(juce::AudioProcessorValueTreeState&, const juce::String&) {}
void PageKnob::paint(juce::Graphics&) {}
void PageKnob::resized() {}

} // namespace oqui
