#pragma once

#include <juce_graphics/juce_graphics.h>

// The two JUCE 8 font calls the editor is written against, on JUCE 7.
namespace oqui {

// JUCE 8's juce::FontOptions(height, style): a font of the default typeface.
struct FontOptions {
    FontOptions(float fontHeight, int styleFlags = juce::Font::plain) noexcept
        : height(fontHeight), style(styleFlags)
    {
    }

    operator juce::Font() const { return juce::Font(height, style); }

    float height;
    int style;
};

// JUCE 8's GlyphArrangement::getStringBounds: the box of the text laid out
// on one line, trailing and leading whitespace included.
inline juce::Rectangle<float> getStringBounds(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox(0, -1, true);
}

// Non-ASCII texts are spelled out in UTF-8 so the source encoding never matters.
inline juce::String utf8(const char* text) { return juce::String(juce::CharPointer_UTF8(text)); }

} // namespace oqui
