#include "plugin/state_text.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint32_t xmlMagicNumber = 0x21324356; // "VC2!"

uint32_t littleEndian32(const unsigned char* p) noexcept
{
    return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24;
}

// The reader steps over a lead byte and the continuation bytes that it
// announces without looking at them, so an incomplete sequence would make
// it skip markup that this pass has seen, or the zero byte that ends the
// text.
bool isUtf8(std::string_view text) noexcept
{
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const auto lead = (unsigned char) text[i++];
        if (lead < 0x80)
            continue;
        if (lead < 0xc0 || lead >= 0xf8)
            return false; // a continuation byte without its lead, or no lead at all
        const size_t extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
        if (extra > n - i)
            return false;
        for (size_t k = 0; k < extra; ++k)
            if (((unsigned char) text[i++] & 0xc0) != 0x80)
                return false;
    }
    return true;
}

bool isSpace(char c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool isNameChar(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == ':' || c == '.';
}

bool isHexDigit(char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Follows the text as the framework's reader would, counting open elements,
// up to the end of the root element.
class Scanner {
public:
    explicit Scanner(std::string_view text) noexcept : p(text.data()), end(text.data() + text.size()) {}

    // False as well when the text ends before the root element does: the
    // reader would forgive some such cuts and restore part of a state.
    bool withinLimits() noexcept
    {
        for (;;) {
            // Character data; before the root element only white space.
            while (p != end && *p != '<') {
                if (*p == '&' && depth > 0) {
                    if (!skipReference())
                        return false;
                } else if (depth == 0 && !isSpace(*p)) {
                    return false;
                } else {
                    ++p;
                }
            }
            if (p == end)
                return false;
            if (startsWith("<!--")) {
                p += 4;
                if (!skipPast("-->"))
                    return false;
            } else if (startsWith("<?")) {
                // Inside an element, text after one sends the reader round
                // in circles for ever.
                p += 2;
                if (depth > 0 || !skipPast("?>"))
                    return false;
            } else if (startsWith("<![CDATA[")) {
                p += 9;
                if (depth == 0 || !skipPast("]]>"))
                    return false;
            } else if (startsWith("</")) {
                // The reader closes the open element whatever name follows.
                if (depth == 0)
                    return false;
                --depth;
                if (!skipPast(">"))
                    return depth == 0;
                if (depth == 0)
                    return true;
            } else {
                // Any other markup, a document type declaration included,
                // must be a tag.
                ++p;
                if (!readTag())
                    return false;
                if (depth == 0)
                    return true; // an empty root element
            }
        }
    }

private:
    const char* p;
    const char* const end;
    int depth = 0;

    bool startsWith(std::string_view s) const noexcept
    {
        return (size_t) (end - p) >= s.size() && std::equal(s.begin(), s.end(), p);
    }

    // Moves past the next s; to the end when there is none.
    bool skipPast(std::string_view s) noexcept
    {
        const char* found = std::search(p, end, s.begin(), s.end());
        p = found == end ? end : found + s.size();
        return found != end;
    }

    bool skipName() noexcept
    {
        const char* start = p;
        while (p != end && isNameChar(*p))
            ++p;
        return p != start;
    }

    void skipSpace() noexcept
    {
        while (p != end && isSpace(*p))
            ++p;
    }

    bool skip(char c) noexcept
    {
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }

    // "&name;", "&#digits;" or "&#xhex;", of the lengths that the reader
    // takes whole; anything else could make it read on past where this pass
    // does.
    bool skipReference() noexcept
    {
        ++p;
        if (skip('#')) {
            const bool hex = skip('x') || skip('X');
            const char* start = p;
            while (p != end && (hex ? isHexDigit(*p) : (*p >= '0' && *p <= '9')))
                ++p;
            const auto digits = p - start;
            if (hex ? digits > 8 : (digits < 1 || digits > 12))
                return false;
        } else if (!skipName()) {
            return false;
        }
        return skip(';');
    }

    // From the tag's name on: the name, name="value" pairs, then "/>" or ">".
    bool readTag() noexcept
    {
        if (++depth > maxStateDepth || !skipName())
            return false;
        for (int attributes = 0;;) {
            skipSpace();
            if (startsWith("/>")) {
                p += 2;
                --depth;
                return true;
            }
            if (skip('>'))
                return true;
            if (++attributes > maxStateAttributesPerElement || !skipName())
                return false;
            skipSpace();
            if (!skip('='))
                return false;
            skipSpace();
            const char quote = p != end ? *p : 0;
            if (!skip('"') && !skip('\''))
                return false;
            while (p != end && *p != quote) {
                if (*p != '&')
                    ++p;
                else if (!skipReference())
                    return false;
            }
            if (!skip(quote))
                return false;
        }
    }
};

} // namespace

std::string_view stateXmlText(const void* data, int sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto length = (int32_t) littleEndian32(bytes + 4);
    if (littleEndian32(bytes) != xmlMagicNumber || length <= 0)
        return {};
    return { reinterpret_cast<const char*>(bytes + 8), (size_t) std::min(sizeInBytes - 8, length) };
}

bool stateTextWithinLimits(std::string_view text) noexcept
{
    if (text.size() > maxStateTextBytes)
        return false;
    // The reader stops at the first zero byte.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    return isUtf8(text) && Scanner(text).withinLimits();
}
