#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace oqui {

// A rotary knob with its caption and value text beneath, re-bound to
// another parameter whenever the page changes.
class PageKnob : public juce::Component {
public:
    PageKnob();
    ~PageKnob() override;

    void attach(juce::AudioProcessorValueTreeState& apvts, const juce::String& id);

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Slider slider;
    juce::String label;
    juce::String valueText;
    std::function<void()> onChange;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PageKnob)
};

} // namespace oqui
