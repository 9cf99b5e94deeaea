/*
 * Static forwarders that let tests reach private members of oqui::Screen and OrvikEditor. The two
 * screen functions draw a single part of the screen into a caller's Graphics and area, with no
 * full paint and no hit areas set. The editor accessors return references, so a test that writes
 * through one changes the editor's own state, such as its levels, its page or its flash deadline,
 * before the next paint or timer tick.
 */
#pragma once

// Test access to the private parts of the screen and the editor.
#include "editor/plugin_editor.h"
#include "editor/screen.h"

namespace oqui {

struct ScreenTestAccess {
    // Draws only the looper strip into area; the screen tests use this to check the strip's pixels
    // in isolation.
    static void drawLoop(Screen& s, juce::Graphics& g, juce::Rectangle<float> area) { s.drawLoop(g, area); }
    static void drawGraphic(Screen& s, juce::Graphics& g, juce::Rectangle<float> area) { s.drawGraphic(g, area); }
};

} // namespace oqui

struct EditorTestAccess {
    static oqui::LookAndFeel& lnf(OrvikEditor& e) { return e.lnf; }
    static oqui::Screen& screen(OrvikEditor& e) { return e.screen; }
    static std::array<oqui::PageKnob, 4>& knobs(OrvikEditor& e) { return e.knobs; }
    static juce::Slider& presetKnob(OrvikEditor& e) { return e.presetKnob; }
    static juce::OwnedArray<oqui::KeyButton>& pageKeys(OrvikEditor& e) { return e.pageKeys; }
    static oqui::KeyButton& algorithmKey(OrvikEditor& e) { return e.algorithmKey; }
    static oqui::KeyButton& freezeKey(OrvikEditor& e) { return e.freezeKey; }
    static oqui::KeyButton& killDryKey(OrvikEditor& e) { return e.killDryKey; }
    static std::array<oqui::Footswitch, 3>& loopSwitches(OrvikEditor& e) { return e.loopSwitches; }
    // The reference lets a test move the clear flash's end time directly instead of waiting for it
    // to run out.
    static juce::uint32& clearFlashUntil(OrvikEditor& e) { return e.clearFlashUntil; }
    static juce::Image& planetImage(OrvikEditor& e) { return e.planetImage; }
    static juce::Image& grainImage(OrvikEditor& e) { return e.grainImage; }
    static juce::Rectangle<float>& faceArea(OrvikEditor& e) { return e.faceArea; }
    static juce::Rectangle<int>& meterArea(OrvikEditor& e) { return e.meterArea; }
    static juce::Rectangle<int>& logoArea(OrvikEditor& e) { return e.logoArea; }
    static juce::Rectangle<int>& presetLabelArea(OrvikEditor& e) { return e.presetLabelArea; }
    static juce::Rectangle<int>& looperArea(OrvikEditor& e) { return e.looperArea; }
    static float& inLevel(OrvikEditor& e) { return e.inLevel; }
    static float& outLevel(OrvikEditor& e) { return e.outLevel; }
    static int& page(OrvikEditor& e) { return e.page; }
    // The callback a shown preset menu reports its result to.
    static std::function<void(int)> presetMenuCallback(OrvikEditor& e)
    {
        // menuCallback binds presetMenuResult to e, so a test can deliver a menu result without
        // opening a menu.
        return e.menuCallback(&OrvikEditor::presetMenuResult);
    }
    static juce::Component* openMenu(OrvikEditor& e) { return e.openMenu.getComponent(); }
};
