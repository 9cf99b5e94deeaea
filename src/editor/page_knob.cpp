/*
 * A rotary slider sits over a 40 px text band that holds a bold caption and a smaller value line.
 * attach rebinds the slider to another parameter and resets its tick count and double-click
 * default. onChange fires only for user gestures, namely drag start and mouse-held value changes.
 */
#include "editor/page_knob.h"

#include "editor/compat.h"
#include "editor/palette.h"

namespace oqui {

PageKnob::PageKnob()
{
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // The arc runs from 225 to 495 degrees, a 270 degree sweep centred on straight up. It stops at
    // its ends rather than wrapping.
    slider.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    // Reported at drag start, so a click that doesn't move the knob still marks it as touched.
    slider.onDragStart = [this] {
        if (onChange)
            onChange();
    };
    // Only the user's hand counts: host, automation and program changes
    // move the slider without a mouse button held on it.
    slider.onValueChange = [this] {
        if (onChange && slider.isMouseButtonDown())
            onChange();
    };
    addAndMakeVisible(slider);
}

PageKnob::~PageKnob() = default;

void PageKnob::attach(juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    // Gone first, so nothing below writes into the previous parameter.
    attachment.reset();

    auto* param = apvts.getParameter(id);
    auto* choice = dynamic_cast<juce::AudioParameterChoice*>(param);
    // The tick count read by the look and feel: the number of choices for a choice parameter, 0
    // for a continuous one or an unknown id.
    slider.getProperties().set("steps", choice != nullptr ? choice->choices.size() : 0);

    // The new attachment takes over the slider's range and value from the parameter.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(apvts, id, slider);

    // The default is converted from 0..1 into the slider's own units, which is what a double-click
    // sets.
    if (param != nullptr)
        slider.setDoubleClickReturnValue(true, param->convertFrom0to1(param->getDefaultValue()));
    repaint();
}

void PageKnob::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // The text band is the bottom 40 px, or the whole height if the knob is shorter. The caption
    // takes its first 20 px and the value text takes the rest.
    const int textH = juce::jmin(h, 40);
    const int lineH = juce::jmin(h, 20);

    g.setColour(col::ink);
    g.setFont(FontOptions(14.0f, juce::Font::bold));
    g.drawText(label.toUpperCase(), juce::Rectangle<int>(0, h - textH, w, lineH), juce::Justification::centred, true);

    g.setColour(col::faint);
    g.setFont(FontOptions(13.0f));
    g.drawText(valueText, juce::Rectangle<int>(0, h - textH + lineH, w, textH - lineH),
               juce::Justification::centredTop, true);
}

void PageKnob::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The slider is the largest square that fits above the text band, centred horizontally and
    // vertically in that space.
    const int avail = h - juce::jmin(h, 40);
    const int s = juce::jmin(avail, w);
    slider.setBounds((w - s) / 2, (avail - s) / 2, s, s);
}

} // namespace oqui
