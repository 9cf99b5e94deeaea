#pragma once

#include "editor/footswitch.h"
#include "editor/key_button.h"
#include "editor/levels.h"
#include "editor/look_and_feel.h"
#include "editor/page_content.h"
#include "editor/page_knob.h"
#include "editor/screen.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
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

    // The menus as showPresetMenu and showAlgorithmMenu open them, and what
    // their results do; built and applied without showing anything.
    juce::PopupMenu buildPresetMenu();
    void presetMenuResult(int result);
    juce::PopupMenu buildAlgorithmMenu();
    void algorithmMenuResult(int result);

private:
    friend struct EditorTestAccess;

    OrvikProcessor& proc;
    oqui::LookAndFeel lnf;
    oqui::Screen screen;
    std::array<oqui::PageKnob, oqui::slotsPerPage> knobs;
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

    using MenuHandler = void (OrvikEditor::*)(int);
    // A menu result callback that does nothing once this editor is gone.
    std::function<void(int)> menuCallback(MenuHandler handler);
    void showMenu(juce::PopupMenu menu, juce::Component& target, MenuHandler handler);
    void recPlayDubPressed();
    void stopPressed();
    void erasePressed();

    // The menu window last opened, dismissed with the editor.
    juce::Component::SafePointer<juce::Component> openMenu;
    // clearFlashUntil holds no time until the first erase press.
    bool clearFlashArmed = false;
    // What the knob texts were last made from; an idle tick skips them.
    struct SlotTextKey {
        int page = -1;
        int algorithm = 0;
        std::array<float, oqui::slotsPerPage> values {};
        bool operator==(const SlotTextKey& o) const
        {
            return page == o.page && algorithm == o.algorithm && values == o.values;
        }
    };
    SlotTextKey slotTextKey;
    // What the meters last showed; they repaint only when that changes.
    std::array<oqui::MeterLook, 2> meterLook {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvikEditor)
};
