#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class OrvikProcessor;

namespace oqui {

// A parameter's live value in its own units; 0 when the tree has no such id.
float rawParameter(OrvikProcessor& processor, juce::StringRef id);
// The "algorithm" choice as an index 0..9 (its value truncated).
int algorithmIndex(OrvikProcessor& processor);

// The glass display: preset and algorithm header, page tabs, the four slot
// cells around the page graphic, the looper strip and the transient
// overlays. It keeps no model: every paint reads the processor afresh.
class Screen : public juce::Component {
public:
    explicit Screen(OrvikProcessor& processor);
    ~Screen() override;

    void showMessage(const juce::String& text);

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;

    int page = 0;
    int activeKnob = -1;
    juce::uint32 activeKnobTime = 0;
    juce::String message;
    juce::uint32 messageTime = 0;
    std::function<void()> onPresetClick;
    std::function<void()> onAlgorithmClick;
    std::function<void(int)> onPageClick;
    // Hit areas of the last paint.
    juce::Rectangle<int> presetArea;
    juce::Rectangle<int> algorithmArea;
    juce::Rectangle<int> pagesArea;
    OrvikProcessor* proc;

private:
    friend struct ScreenTestAccess;

    void drawLoop(juce::Graphics& g, juce::Rectangle<float> area);
    void drawGraphic(juce::Graphics& g, juce::Rectangle<float> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Screen)
};

} // namespace oqui
