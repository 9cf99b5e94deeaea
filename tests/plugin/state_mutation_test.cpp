// Seeded mutations of a saved state, handed straight to setStateInformation
// in buffers of exactly their size: every variant returns, leaves every
// parameter finite and within its range and the program within 0..109, and
// a valid state afterwards restores exactly. Under AddressSanitizer a read
// outside the bytes fails it.
#include "hostile_states.h"
#include "plugin/plugin_processor.h"
#include "plugin/state_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// One hostile input: the bytes the caller owns together with the size it passes, which may differ
// from the size of those bytes.
struct Variant {
    std::string what;
    juce::MemoryBlock bytes; // all that the caller owns
    int size;                // what it claims
    // When true, the state after the call must be byte-identical to the one before it; otherwise
    // only a valid processor is required.
    bool refused;            // then nothing may change
};

juce::MemoryBlock stateOf(OrvikProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

class Mutations {
public:
    // Splits the saved block into its raw bytes and the XML between the 8-byte header and the
    // trailing zero. Mutations are deterministic for a given seed.
    Mutations(const juce::MemoryBlock& saved, uint32_t seed)
        : bytes(static_cast<const char*>(saved.getData()), saved.getSize()),
          text(bytes.substr(8, bytes.size() - 9)),
          random(seed)
    {
    }

    // Runs each generator once, in a fixed order, so the seeded random draws and the variant list
    // are reproducible.
    std::vector<Variant> all()
    {
        truncations();
        flippedBits(150);
        lengthFields();
        deepNesting();
        hugeAttributes();
        notUtf8(50);
        oddNumbers();
        splices(50);
        return std::move(variants);
    }

private:
    const std::string bytes; // the saved state
    const std::string text;  // its XML, without the zero byte
    std::mt19937 random;
    std::vector<Variant> variants;

    // Uniform in 0..size-1; size must be at least 1, since 0 would wrap the upper bound.
    size_t anyIndex(size_t size) { return std::uniform_int_distribution<size_t>(0, size - 1)(random); }

    // A size of -1 means "claim exactly the bytes held"; any other value is passed as the claimed
    // size.
    void add(std::string what, const std::string& data, bool refused, int size = -1)
    {
        variants.push_back({ std::move(what), juce::MemoryBlock(data.data(), data.size()),
                             size < 0 ? (int) data.size() : size, refused });
    }

    // The text framed; with a length that leaves out the zero byte after it
    // when asked, as the reader's own end is then the only one.
    void addText(std::string what, const std::string& xml, bool refused, bool withoutZero = false)
    {
        // The -1 length asks framed for its default length, which counts the zero byte.
        const auto block = hostile::framed(xml, withoutZero ? (int64_t) xml.size() : -1);
        add(std::move(what), std::string(static_cast<const char*>(block.getData()), block.getSize()), refused);
    }

    // Overwrites bytes 4..7, the length field, little-endian, leaving the magic and the text as
    // they were.
    static std::string withLength(std::string data, uint32_t length)
    {
        for (int i = 0; i < 4; ++i)
            data[4 + (size_t) i] = (char) (length >> (8 * i));
        return data;
    }

    // Cut before and after every piece of markup. The reader forgives a
    // missing end from the root's closing "</" on; before it, the cut
    // state is refused.
    void truncations()
    {
        // Offset of the last "</" in the whole block, header included, which is where the root's
        // closing tag begins.
        const size_t lastClose = bytes.rfind("</");
        // Cuts at every length from 0 through 12 (header plus a few bytes of text), and next to
        // every markup character. A cut at lastClose + 2 or later keeps the "</" and must restore;
        // any shorter cut is refused.
        for (size_t n = 0; n < bytes.size(); ++n) {
            const bool markup = n > 0 && std::string_view("<>/\"= ?").find(bytes[n - 1]) != std::string_view::npos;
            if (n <= 12 || markup || std::string_view("<>/\"= ?").find(bytes[n]) != std::string_view::npos)
                add("cut to " + std::to_string(n) + " bytes", bytes.substr(0, n), n < lastClose + 2);
        }
    }

    void flippedBits(int count)
    {
        for (int i = 0; i < count; ++i) {
            std::string data = bytes;
            std::string what = "flipped";
            // 1 to 3 flips per variant; the label records each byte offset and bit so a failure
            // can be reproduced.
            for (int flips = 1 + (int) anyIndex(3); flips > 0; --flips) {
                const size_t at = anyIndex(data.size());
                const int bit = (int) anyIndex(8);
                data[at] = (char) (data[at] ^ (1 << bit));
                what += " " + std::to_string(at) + ":" + std::to_string(bit);
            }
            // A flip may or may not leave a readable state, so these variants only require a valid
            // processor.
            add(what, data, false);
        }
    }

    void lengthFields()
    {
        // The length framed would write: the text plus its zero byte.
        const auto length = (uint32_t) text.size() + 1;
        add("length 0", withLength(bytes, 0), true);
        add("length -1", withLength(bytes, 0xffffffffu), true);
        add("length -2^31", withLength(bytes, 0x80000000u), true);
        add("length 1", withLength(bytes, 1), true);
        add("length 8", withLength(bytes, 8), true);
        add("half the length", withLength(bytes, length / 2), true);
        // Lengths that still cover the whole document restore; the reader cuts 2^31-1 down to the
        // bytes present.
        add("length without the zero byte", withLength(bytes, length - 1), false);
        add("length one more", withLength(bytes, length + 1), false);
        add("length 2^31-1", withLength(bytes, 0x7fffffffu), false);
        const int size = (int) bytes.size();
        // Dropping the trailing zero byte still leaves the whole text.
        add("claims one byte less", bytes, false, size - 1);
        // 9 claimed bytes leave a single byte of text, and 8 or fewer leave none, so all of these
        // are refused.
        for (int claimed : { 9, 8, 1, 0, -1, INT_MIN })
            add("claims " + std::to_string(claimed) + " bytes", bytes, true, claimed);
    }

    void deepNesting()
    {
        // Just past the '>' of the root's start tag, so the inserted elements nest inside the
        // root.
        const size_t inside = text.find('>', text.find("<PARAMS")) + 1;
        // maxStateDepth is already too deep once the root is counted, and even more so around the
        // root.
        for (int levels : { maxStateDepth, 1000, 40000 }) {
            const std::string open = hostile::repeat("<a>", levels);
            const std::string name = std::to_string(levels) + " levels";
            addText(name + " inside the root", text.substr(0, inside) + open + hostile::repeat("</a>", levels) + text.substr(inside), true);
            addText(name + " inside the root, unclosed", text.substr(0, inside) + open + text.substr(inside), true);
            addText(name + " around the root", open + text, true);
        }
    }

    void hugeAttributes()
    {
        // The position of the space after "<PARAM" in the first PARAM start tag, where the extra
        // attributes go.
        const size_t param = text.find("<PARAM ") + 6;
        const auto insert = [&](const std::string& what) { return text.substr(0, param) + what + text.substr(param); };
        std::string many;
        // The loop runs from 0 through the limit, adding limit + 1 attributes on top of those the
        // PARAM already has.
        for (int i = 0; i <= maxStateAttributesPerElement; ++i)
            many += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        addText("attributes past the limit", insert(many), true);
        addText("a value past the size limit", insert(" note=\"" + std::string(maxStateTextBytes, 'x') + "\""), true);
        addText("a name past the size limit", insert(" " + std::string(maxStateTextBytes, 'n') + "=\"1\""), true);
        // Half the text limit stays within the limit and must not be refused.
        addText("a large value within the limit", insert(" note=\"" + std::string(maxStateTextBytes / 2, 'x') + "\""), false);
    }

    void notUtf8(int count)
    {
        // One byte above 0x7f among ASCII is never valid UTF-8.
        for (int i = 0; i < count; ++i) {
            std::string xml = text;
            const size_t at = anyIndex(xml.size());
            // A byte in 0x80..0xff replaces one ASCII character.
            xml[at] = (char) (0x80 + anyIndex(0x80));
            addText("byte " + std::to_string((unsigned char) xml[at]) + " at " + std::to_string(at), xml, true);
        }
        // The reader steps over a lead byte's sequence unseen: one at the
        // end of the text must not take it past the end.
        const size_t lastClose = text.rfind("</");
        // Lead bytes of 2-, 3- and 4-byte sequences, alone or with only some of their continuation
        // bytes.
        for (const char* lead : { "\xc3", "\xe2\x82", "\xf0", "\xf0\x9f\x98" }) {
            const std::string what = "lead byte, " + std::to_string(std::strlen(lead)) + " of its sequence, ";
            for (const bool withoutZero : { false, true }) {
                addText(what + "at the end", text.substr(0, lastClose) + lead, true, withoutZero);
                addText(what + "before a cut closing tag", text.substr(0, lastClose) + lead + "</", true, withoutZero);
            }
        }
        addText("lead byte after the root", text + "\xf0", true);
        // These encodings sit inside an attribute value and are not refused, so they only need to
        // leave a valid processor.
        addText("overlong encoding in a value", insertNote("\xc0\xaf"), false);
        addText("UTF-8 in a value", insertNote("\xc3\xa9\xe2\x82\xac"), false);
    }

    std::string insertNote(const std::string& note) const
    {
        // Right after "<PARAMS", the root's name, so the note attribute lands on the root.
        const size_t root = text.find("<PARAMS") + 7;
        return text.substr(0, root) + " note=\"" + note + "\"" + text.substr(root);
    }

    // Values and program numbers that no save writes.
    void oddNumbers()
    {
        const char* odd[] = { "nan", "-nan", "NaN", "inf", "-inf", "1e309", "-1e309", "-0", "1e-320", "3.4e38",
                              "-3.4e38", "99999999999999999999", "0x10", "", " ", "abc", "1,5", "\xc3\xa9" };
        // Each odd value replaces one randomly chosen stored value and, separately, the program
        // number.
        for (const char* value : odd) {
            std::string xml = text;
            size_t at = 0;
            // Picks one of the first 29 value attributes, one per parameter, by skipping from one
            // to the next.
            for (size_t skip = anyIndex(29) + 1; skip > 0; --skip)
                at = xml.find("value=\"", at) + 7;
            xml.replace(at, xml.find('"', at) - at, value);
            addText(std::string("value \"") + value + "\"", xml, false);

            std::string program = text;
            const size_t p = program.find("program=\"") + 9;
            program.replace(p, program.find('"', p) - p, value);
            addText(std::string("program \"") + value + "\"", program, false);
        }
    }

    // A piece of the text dropped or doubled.
    void splices(int count)
    {
        for (int i = 0; i < count; ++i) {
            const size_t from = anyIndex(text.size());
            // Length 1..64, capped so the piece never runs past the end of the text.
            const size_t length = 1 + anyIndex(std::min<size_t>(64, text.size() - from));
            std::string xml = text;
            // Even rounds drop the piece and odd rounds insert a copy of it right after itself.
            if (i % 2 == 0)
                xml.erase(from, length);
            else
                xml.insert(from, text.substr(from, length));
            addText((i % 2 == 0 ? "dropped " : "doubled ") + std::to_string(length) + " at " + std::to_string(from), xml,
                    false);
        }
    }
};

class StateMutation : public ::testing::Test {
protected:
    OrvikProcessor processor;

    void set(const char* id, float v)
    {
        auto* p = processor.apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(v));
    }

    void restore(const juce::MemoryBlock& b) { processor.setStateInformation(b.getData(), (int) b.getSize()); }

    // Checks both the normalised value and the raw value the audio thread reads, against the
    // parameter's own range.
    void expectFiniteAndInRange(const std::string& what)
    {
        for (auto* p : processor.getParameters()) {
            auto* ranged = static_cast<juce::RangedAudioParameter*>(p);
            const auto& range = ranged->getNormalisableRange();
            const float normalised = ranged->getValue();
            const float live = processor.apvts.getRawParameterValue(ranged->paramID)->load();
            EXPECT_TRUE(std::isfinite(normalised) && normalised >= 0.0f && normalised <= 1.0f)
                << what << ": " << ranged->paramID << " " << normalised;
            EXPECT_TRUE(std::isfinite(live) && live >= range.start && live <= range.end)
                << what << ": " << ranged->paramID << " " << live;
        }
        EXPECT_GE(processor.getCurrentProgram(), 0) << what;
        EXPECT_LT(processor.getCurrentProgram(), 110) << what;
    }
};

TEST_F(StateMutation, EveryVariantLeavesAValidProcessor)
{
    // The valid state differs from the saved one, so restoring it is a real change that can be
    // checked exactly.
    processor.setCurrentProgram(12);
    set("decay", 0.3f);
    const auto valid = stateOf(processor);

    processor.setCurrentProgram(57);
    set("width", 1.7f);
    set("killDry", 1.0f);
    set("output", -6.5f);
    const auto saved = stateOf(processor);

    const auto variants = Mutations(saved, 20240611).all();
    // A floor on the variant count, so a generator that silently produced nothing would fail the
    // test.
    ASSERT_GT(variants.size(), 300u);
    for (const auto& v : variants) {
        // Passes the claimed size, which may be smaller or larger than the block, or negative.
        processor.setStateInformation(v.bytes.getData(), v.size);
        expectFiniteAndInRange(v.what);
        if (v.refused) {
            EXPECT_TRUE(stateOf(processor) == saved) << v.what << ": refused, yet something changed";
        }

        // After every variant, a valid state must still restore exactly, so no variant may leave
        // behind something that blocks a later restore.
        restore(valid);
        ASSERT_TRUE(stateOf(processor) == valid) << v.what << ": a valid state no longer restores";
        // Returns to saved so that the next refused variant is compared against the state it
        // started from.
        restore(saved);
    }
}

} // namespace
