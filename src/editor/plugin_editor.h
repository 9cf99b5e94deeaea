#pragma once

#include "editor/footswitch.h"
#include "editor/key_button.h"
#include "editor/look_and_feel.h"
#include "editor/page_knob.h"
#include "editor/screen.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class OrvikProcessor;

// The 1100 x 790 hardware-style panel.
class OrvikEditor : public juce::AudioProcessorEditor, public juce::Timer {
public:
    explicit OrvikEditor(OrvikProcessor& processor);
    ~OrvikEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void setPage(int newPage);
    void showAlgorithmMenu();
    void showPresetMenu();
    void selectProgram(int index);

private:
    friend struct EditorTestAccess;

    OrvikProcessor& proc;
    oqui::LookAndFeel lnf;
    oqui::Screen screen;
    std::array<oqui::PageKnob, 4> knobs;
    juce::Slider presetKnob;
    juce::OwnedArray<oqui::KeyButton> pageKeys;
    oqui::KeyButton algorithmKey { "ALGORITHM" };
    oqui::KeyButton freezeKey { "FREEZE" };
    oqui::KeyButton killDryKey { "KILL DRY" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> freezeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> killDryAttachment;
    std::array<oqui::Footswitch, 3> loopSwitches { oqui::Footswitch("START"), oqui::Footswitch("STOP"),
                                                   oqui::Footswitch("CLEAR") };
    juce::uint32 clearFlashUntil = 0;
    juce::Image planetImage;
    juce::Image grainImage;
    juce::Rectangle<float> faceArea;
    juce::Rectangle<int> meterArea;
    juce::Rectangle<int> logoArea;
    juce::Rectangle<int> presetLabelArea;
    juce::Rectangle<int> looperArea;
    float inLevel = 0.0f;
    float outLevel = 0.0f;
    int page = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvikEditor)
};
