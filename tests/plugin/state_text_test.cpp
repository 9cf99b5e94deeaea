// The pass that every stored state goes through before the XML reader: its
// limits, the markup it refuses, and the promise that nothing it lets
// through nests deeper for the reader than for itself.
#include "hostile_states.h"
#include "plugin/plugin_processor.h"
#include "plugin/state_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <utility>
#include <vector>

namespace {

using hostile::framed;
using hostile::repeat;

TEST(StateXmlText, FramesAsTheFrameworkDoes)
{
    const std::string xml = "<PARAMS/>";
    const auto whole = framed(xml);
    const auto* bytes = static_cast<const char*>(whole.getData());
    // stateXmlText returns a view of the text after the header: as long as the length field says,
    // cut to the size given.
    const auto view = [](const juce::MemoryBlock& b, int size) { return stateXmlText(b.getData(), size); };

    // The framed length counts the zero byte, so the view includes it.
    EXPECT_EQ(view(whole, (int) whole.getSize()), std::string_view(bytes + 8, xml.size() + 1));
    // A 12-byte size leaves 4 bytes after the 8-byte header, even though the length field says
    // more.
    EXPECT_EQ(view(whole, 12), std::string_view(bytes + 8, 4)) << "a length larger than the data is cut";
    EXPECT_EQ(view(framed(xml, 3), (int) whole.getSize()), std::string_view(bytes + 8, 3));
    // 9 bytes leave exactly one byte of text.
    EXPECT_EQ(view(whole, 9).size(), 1u);
    juce::MemoryBlock wrongMagic(whole);
    static_cast<char*>(wrongMagic.getData())[3] = '?';
    const std::pair<const char*, std::string_view> empty[] = {
        { "8 bytes", view(whole, 8) },
        { "no bytes", view(whole, 0) },
        { "negative size", view(whole, -1) },
        { "null data", stateXmlText(nullptr, 100) },
        { "wrong magic", view(wrongMagic, (int) wrongMagic.getSize()) },
        { "zero length", view(framed(xml, 0), (int) whole.getSize()) },
        { "negative length", view(framed(xml, 0xffffffffu), (int) whole.getSize()) },
        { "length 2^31", view(framed(xml, 0x80000000u), (int) whole.getSize()) },
    };
    // Each invalid frame gives an empty view rather than a failure.
    for (const auto& [what, text] : empty)
        EXPECT_TRUE(text.empty()) << what;
}

// A document of exactly size bytes: the given one with a padding attribute
// on its root.
std::string paddedTo(const std::string& xml, size_t size)
{
    // paddedTo assumes xml begins with "<PARAMS" and that size is at least head plus rest, or the
    // subtraction wraps.
    const std::string head = "<PARAMS pad=\"";
    // substr(7) drops "<PARAMS" and keeps the rest of the document, starting with its root
    // attributes.
    const std::string rest = "\"" + xml.substr(7);
    return head + std::string(size - head.size() - rest.size(), 'x') + rest;
}

class StateLimits : public ::testing::Test {
protected:
    OrvikProcessor processor;

    // True when the document was restored: its root sets program 7.
    bool restores(const std::string& xml)
    {
        // Program 0 first, so reaching 7 can only come from the restore.
        processor.setCurrentProgram(0);
        const auto block = framed(xml);
        processor.setStateInformation(block.getData(), (int) block.getSize());
        // getCurrentProgram reaches 7 only when the document's root attribute was applied.
        return processor.getCurrentProgram() == 7;
    }
};

TEST_F(StateLimits, EachLimitHoldsAtItsEdge)
{
    const std::string root = "<PARAMS program=\"7\">";
    const auto nested = [&](int levels, const std::string& innermost) {
        // The root is level 1 and the innermost element the last level: 1 + (levels - 2) + 1 =
        // levels.
        return root + repeat("<a>", levels - 2) + innermost + repeat("</a>", levels - 2) + "</PARAMS>";
    };
    const auto attributes = [&](int count) {
        // program counts as the first attribute, so count - 1 more gives count in all.
        std::string xml = "<PARAMS program=\"7\"";
        for (int i = 1; i < count; ++i)
            xml += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
        return xml + "/>";
    };
    const std::string params = root + "<PARAM id=\"decay\" value=\"0.25\"/></PARAMS>";
    const struct {
        const char* what;
        std::string xml;
        bool within;
        bool restores;
    } cases[] = {
        { "deepest nesting", nested(maxStateDepth, "<a/>"), true, true },
        { "one level deeper", nested(maxStateDepth + 1, "<a/>"), false, false },
        { "deepest, innermost open", nested(maxStateDepth, "<a></a>"), true, true },
        { "one level deeper, left unclosed", root + repeat("<a>", maxStateDepth), false, false },
        { "most attributes", attributes(maxStateAttributesPerElement), true, true },
        { "one attribute more", attributes(maxStateAttributesPerElement + 1), false, false },
        { "largest text", paddedTo(params, maxStateTextBytes - 1), true, true }, // with its zero byte
        { "one byte more", paddedTo(params, maxStateTextBytes), false, false },
    };
    for (const auto& c : cases) {
        const auto block = framed(c.xml);
        // The pass and a full restore must agree on every case.
        EXPECT_EQ(stateTextWithinLimits(stateXmlText(block.getData(), (int) block.getSize())), c.within) << c.what;
        EXPECT_EQ(restores(c.xml), c.restores) << c.what;
    }
}

// Markup the writer never produces, whose extent the reader could see
// otherwise than the limits' pass, is refused; what the writer or a person
// editing a state produces still restores, with what it says.
TEST_F(StateLimits, AmbiguousMarkupIsRefused)
{
    // 100 levels of nesting, hidden where a reader could misjudge how far a value or reference
    // extends.
    const std::string deep = repeat("<a>", 100) + repeat("</a>", 100);
    const struct {
        const char* what;
        std::string xml;
    } refused[] = {
        { "document type", "<!DOCTYPE PARAMS [<!ENTITY e \"&e;\">]><PARAMS program=\"7\">&e;</PARAMS>" },
        { "quote hidden in a hex reference", "<PARAMS program=\"7\" a=\"&#x\" b=\">" + deep + "\"/>" },
        { "quote hidden in a decimal reference", "<PARAMS program=\"7\" a=\"&#1\" b=\">" + deep + "\"/>" },
        { "markup in an entity name", "<PARAMS program=\"7\">&<b x=\";" + deep + "\"</PARAMS>" },
        { "reference without its semicolon", "<PARAMS program=\"7\">&amp</PARAMS>" },
        { "empty entity name", "<PARAMS program=\"7\">&;</PARAMS>" },
        { "hex reference of nine digits", "<PARAMS program=\"7\" a=\"&#x123456789;\"/>" },
        { "decimal reference of 13 digits", "<PARAMS program=\"7\" a=\"&#1234567890123;\"/>" },
        { "reference unfinished at the end", "<PARAMS program=\"7\" a=\"&#x1" },
        { "cut inside the root's tag", "<PARAMS program=\"7\"" }, // the reader would take it
        { "cut inside a value", "<PARAMS program=\"7" },
        { "cut inside an element", "<PARAMS program=\"7\"><PARAM id=\"decay\" value=\"0.5\"/><a></" },
        { "lead byte swallowing the end", "<PARAMS program=\"7\">\xf0" + std::string(3, '\0') + deep },
        { "lead byte swallowing markup", "<PARAMS program=\"7\" a=\"\xe0\">" + deep + "\"/>" },
        { "stray continuation byte", "<PARAMS program=\"7\" a=\"\x80\"/>" },
        { "quote right after the name", "<PARAMS\"x\" program=\"7\"/>" },
        { "attribute without a value", "<PARAMS program=\"7\" flag/>" },
        { "unquoted value", "<PARAMS program=7/>" },
        { "space after the opening bracket", "< PARAMS program=\"7\"/>" },
        { "name outside ASCII", "<PARAMS program=\"7\" \xc3\xa9=\"1\"/>" },
        { "comment inside a tag", "<PARAMS <!-- x --> program=\"7\"/>" },
        { "processing instruction inside an element", "<PARAMS program=\"7\"><?x?>text</PARAMS>" }, // the reader hangs
        { "text before the root", "x<PARAMS program=\"7\"/>" },
        { "closing tag first", "</PARAMS><PARAMS program=\"7\"/>" },
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(stateTextWithinLimits(c.xml)) << c.what;
        EXPECT_FALSE(restores(c.xml)) << c.what;
    }

    const struct {
        const char* what;
        std::string xml;
    } accepted[] = {
        { "declaration, comment and processing instruction",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n<?app x?><PARAMS program=\"7\"/>" },
        { "comment followed by text", "<PARAMS program=\"7\"><!-- x -->text</PARAMS>" },
        { "single quotes and spaces", "<PARAMS  program = '7' >\n</PARAMS >" },
        { "character data", "<PARAMS program=\"7\">text <![CDATA[<a><a>]]> &lt;&amp;&gt;&quot;&apos; &#65;&#x42;</PARAMS>" },
        { "references in values", "<PARAMS program=\"&#55;\" note=\"&lt;&unknown;&#x1F600;\"/>" },
        { "UTF-8 values", "<PARAMS program=\"7\" note=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"/>" },
        { "closing tag of another name", "<PARAMS program=\"7\"></other>" },
        { "closing tag cut after its \"</\"", "<PARAMS program=\"7\"></" },
        { "anything after the root", "<PARAMS program=\"7\"/>" + deep + "<!DOCTYPE" },
        { "anything after a zero byte", "<PARAMS program=\"7\"/>" + std::string(1, '\0') + "\xf0" + deep },
    };
    for (const auto& c : accepted) {
        EXPECT_TRUE(stateTextWithinLimits(c.xml)) << c.what;
        EXPECT_TRUE(restores(c.xml)) << c.what;
    }

    // A reference in a parameter id reads as the character it stands for.
    restores("<PARAMS program=\"7\"><PARAM id=\"de&#99;&#x61;y\" value=\"0.125\"/></PARAMS>");
    // The stored id reads as "decay" once its references are resolved, so the value lands on that
    // parameter.
    EXPECT_FLOAT_EQ(processor.apvts.getParameter("decay")->convertFrom0to1(processor.apvts.getParameter("decay")->getValue()),
                    0.125f);
}

// Nesting depth of the reader's tree, text aside, without recursion.
int depthOf(const juce::XmlElement& root)
{
    int deepest = 0;
    // An explicit stack holding each element with its depth; the root is depth 1.
    std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };
    while (!pending.empty()) {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        // juce keeps text as child elements; they do not count as a level.
        for (auto* child = element->getFirstChildElement(); child != nullptr; child = child->getNextElement())
            if (!child->isTextElement())
                pending.emplace_back(child, depth + 1);
    }
    return deepest;
}

// Random soups of markup fragments, the nasty ones included: whatever the
// pass lets through, the reader nests no deeper than the limit (and returns).
TEST(StateText, NothingLetThroughNestsDeeperForTheReader)
{
    // Fragments that open, close, quote, reference or escape, including a stray lead byte, a
    // continuation byte and a zero byte.
    const std::string fragments[] = {
        "<a>", "<a>", "<a>", "<b c='1'>", "<d e=\"2\" f='3'>", "</a>", "</x>", "<g/>", "<h i=\"\"/>",
        " j=\"", " k='", "\"", "'", "=", ">", "/>", "<", "</", " ", "text", "&amp;", "&lt;", "&#60;", "&#x3C;",
        "&#x", "&#1", "&", ";", "&n;", "<!--", "-->", "<?", "?>", "<![CDATA[", "]]>", "<!DOCTYPE",
        "\xc3\xa9", "\xf0", "\x80", std::string(1, '\0'),
    };
    // A fixed seed keeps every round reproducible.
    std::mt19937 random(20240614);
    std::uniform_int_distribution<size_t> pick(0, std::size(fragments) - 1);
    std::uniform_int_distribution<int> length(1, 80);
    std::bernoulli_distribution open(0.6); // mostly "<a>", to get near the depth limit
    int accepted = 0;
    for (int round = 0; round < 50000; ++round) {
        std::string text = "<PARAMS>";
        for (int n = length(random); n > 0; --n)
            text += open(random) ? "<a>" : fragments[pick(random)];
        // Forty closing tags, so that many soups parse fully and their depth can be measured.
        text += repeat("</a>", 40); // so that many parse and show their depth
        if (!stateTextWithinLimits(text))
            continue;
        ++accepted;
        // fromUTF8 with an explicit length keeps embedded zero bytes, as the stored text would.
        if (auto xml = juce::parseXML(juce::String::fromUTF8(text.data(), (int) text.size()))) {
            ASSERT_LE(depthOf(*xml), maxStateDepth) << juce::String::fromUTF8(text.data(), (int) text.size());
        }
    }
    // Requires many soups to pass, so the depth check is not left vacuous.
    EXPECT_GT(accepted, 1000) << "the soups should often pass";
}

} // namespace
