#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class OrvikProcessor;

namespace oqui {

// The glass display: preset and algorithm header, page tabs, the four slot
// cells around the page graphic, the looper strip and the transient
// overlays. It keeps no model: every paint reads the processor afresh.
class Screen : public juce::Component {
public:
    // The bezel's corner; the editor leaves what the opaque bezel covers
    // undrawn, all but these corners.
    static constexpr float bezelCorner = 16.0f;
    // How long a knob readout and a message show, and the half period of the
    // recording indicator's blink, in milliseconds.
    static constexpr juce::uint32 readoutMs = 1400;
    static constexpr juce::uint32 messageMs = 1600;
    static constexpr juce::uint32 recordBlinkMs = 300;

    explicit Screen(OrvikProcessor& processor);
    ~Screen() override;

    void showMessage(const juce::String& text);

    // Repaints when what the screen would draw at now differs from what it
    // last drew, and returns whether it did. Everything it shows is read
    // afresh (values, program, looper, blink phase, overlays and their
    // timeouts), so a tick that finds nothing changed costs no paint.
    bool refresh(juce::uint32 now);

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

    // Everything one paint draws from.
    struct Shown;

    Shown shown(juce::uint32 now) const;
    // The knob whose readout shows at now, or -1.
    int touchedKnob(juce::uint32 now) const;
    bool messageShows(juce::uint32 now) const;

    void drawLoop(juce::Graphics& g, juce::Rectangle<float> area);
    void drawGraphic(juce::Graphics& g, juce::Rectangle<float> area);

    // What the last refresh asked to draw; stale when a paint drew anything
    // else since.
    std::unique_ptr<Shown> lastShown;
    bool stale = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Screen)
};

} // namespace oqui
