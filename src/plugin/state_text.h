#pragma once

#include <cstddef>
#include <string_view>

// A stored state is a few kilobytes of XML two levels deep: the parameter
// tree's root and one element per parameter. The framework's XML reader
// recurses once per level, so a deep document overflows the stack, and
// reading and writing such trees slow down quadratically with nesting and
// with attributes per element. States far outside these limits are refused
// before the reader sees them.
inline constexpr std::size_t maxStateTextBytes = 64 * 1024; // some 50 times our state
inline constexpr int maxStateDepth = 16;                    // eight times ours
inline constexpr int maxStateAttributesPerElement = 256;    // ours have at most two

// The XML text inside a stored state's framing, as the framework frames it:
// min(size - 8, length) bytes from byte 8 on. Empty when the size is 8 or
// less, the magic number differs or the length is 0 or less.
std::string_view stateXmlText(const void* data, int sizeInBytes) noexcept;

// One linear pass over the text, before any parsing: false when it is larger
// than maxStateTextBytes, is not valid UTF-8 up to its first zero byte (where
// the reader stops), nests elements deeper than maxStateDepth, gives an
// element more than maxStateAttributesPerElement attributes, ends before its
// root element does, or holds markup that the reader could take otherwise
// than this pass or loop on for ever (a document type declaration, a
// malformed character or entity reference, a tag outside plain name="value"
// syntax, a processing instruction inside an element). What the reader
// ignores, after the root element or the first zero byte, is not looked at.
bool stateTextWithinLimits(std::string_view text) noexcept;
