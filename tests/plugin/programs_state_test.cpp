/*
 * Tests the processor's factory programs and its saved state. The Programs fixture reads and
 * writes parameters in real-world units through the processor's parameter tree, and State adds
 * helpers that frame XML text the way a saved state is laid out and hand it to
 * setStateInformation. The program tests check that selecting a preset writes its values, resets
 * the gains and freeze, keeps the session switches, and ignores numbers outside 0..109. The state
 * tests check the byte layout, round trips, refusal of malformed input without any change,
 * clamping of the stored program number, and how each PARAM child is applied.
 */
#include "plugin/factory_presets.h"
#include "plugin/plugin_processor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

class Programs : public ::testing::Test {
protected:
    // Built fresh for each test, so every test starts from program 0.
    OrvikProcessor processor;

    // Converts the normalised 0..1 value back to the parameter's own range, so decay reads 0.45
    // and highCut reads 14000 rather than a fraction.
    float value(const char* id) const
    {
        auto* p = processor.apvts.getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }
    // The display text of the current value; for the algorithm choice this is a name such as
    // "Plate" or "Room".
    juce::String text(const char* id) const
    {
        auto* p = processor.apvts.getParameter(id);
        return p->getCurrentValueAsText();
    }
    // Maps a real-world value into 0..1 before setting it, and notifies the host as an edit from
    // the user interface would.
    void set(const char* id, float v)
    {
        auto* p = processor.apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(v));
    }
};

TEST_F(Programs, NewInstanceStartsWithTheFirstPreset)
{
    // 110 programs, numbered 0..109; later tests treat 110 as the first invalid number.
    EXPECT_EQ(processor.getNumPrograms(), 110);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(text("algorithm"), "Plate");
    EXPECT_FLOAT_EQ(value("decay"), 0.45f);
    EXPECT_FLOAT_EQ(value("predelay"), 15.0f);
    EXPECT_FLOAT_EQ(value("lowCut"), 60.0f);
    EXPECT_FLOAT_EQ(value("highCut"), 14000.0f);
    // Gains, freeze and the switches are compared exactly, because their defaults are exact
    // values.
    EXPECT_EQ(value("input"), 0.0f);
    EXPECT_EQ(value("output"), 0.0f);
    EXPECT_EQ(value("freeze"), 0.0f);
    EXPECT_EQ(value("killDry"), 0.0f);
    EXPECT_EQ(value("bypass"), 0.0f);
    EXPECT_EQ(value("trails"), 1.0f);
}

TEST_F(Programs, Names)
{
    EXPECT_EQ(processor.getProgramName(0), "Studio Plate");
    EXPECT_EQ(processor.getProgramName(6), "Plate & Echo");
    EXPECT_EQ(processor.getProgramName(44), "Charon");
    EXPECT_EQ(processor.getProgramName(109), "Asteroid Belt");
    // Numbers outside 0..109, including a very large positive one, give an empty name rather than
    // reading past the preset table.
    for (int bad : { 110, -5, -1, 1 << 30 })
        EXPECT_EQ(processor.getProgramName(bad), "") << bad;
    // Every name must come straight from the same factoryPresets table that setCurrentProgram
    // applies.
    for (int i = 0; i < 110; ++i)
        EXPECT_EQ(processor.getProgramName(i), juce::String(factoryPresets[i].name));
    // Renaming is ignored: program 3 keeps its factory name.
    processor.changeProgramName(3, "Mine");
    EXPECT_EQ(processor.getProgramName(3), "Long Steel");
}

// Sets every value that a preset might be expected to leave alone to something other than its
// default, so both the reset and the kept values are visible after selection.
TEST_F(Programs, SelectionWritesAllPresetValuesAndResetsGainsAndFreeze)
{
    set("freeze", 1.0f);
    set("input", 6.0f);
    set("output", -3.0f);
    set("killDry", 1.0f);
    set("bypass", 1.0f);
    set("trails", 0.0f);
    // Program 44 uses the "Charon" algorithm; the expected values below are that preset's entries.
    processor.setCurrentProgram(44);
    EXPECT_EQ(processor.getCurrentProgram(), 44);
    EXPECT_EQ(text("algorithm"), "Charon");
    EXPECT_FLOAT_EQ(value("decay"), 0.75f);
    EXPECT_FLOAT_EQ(value("size"), 0.8f);
    EXPECT_FLOAT_EQ(value("predelay"), 40.0f);
    EXPECT_FLOAT_EQ(value("lowDecay"), 0.6f);
    // Input and output gain and freeze go back to 0 on every selection, whatever they held before.
    EXPECT_EQ(value("input"), 0.0f);
    EXPECT_EQ(value("output"), 0.0f);
    EXPECT_EQ(value("freeze"), 0.0f);
    // The session's switches are kept.
    EXPECT_EQ(value("killDry"), 1.0f);
    EXPECT_EQ(value("bypass"), 1.0f);
    EXPECT_EQ(value("trails"), 0.0f);
}

TEST_F(Programs, EveryPresetReadsBackFromItsParameters)
{
    // Selects each preset in turn, so a value left over from the previous preset would also show
    // up as a mismatch.
    for (int i = 0; i < 110; ++i) {
        processor.setCurrentProgram(i);
        const FactoryPreset& p = factoryPresets[i];
        // The choice parameters, algorithm and fxType, are stored as indices, and value() returns
        // that index as a float.
        const std::pair<const char*, float> fields[] = {
            { "algorithm", (float) p.algorithm }, { "decay", p.decay },     { "size", p.size },
            { "predelay", p.predelay },           { "mix", p.mix },         { "charA", p.charA },
            { "charB", p.charB },                 { "hiDamp", p.hiDamp },   { "lowDecay", p.lowDecay },
            { "lowCut", p.lowCut },               { "highCut", p.highCut }, { "tilt", p.tilt },
            { "width", p.width },                 { "tankMod", p.tankMod }, { "tankRate", p.tankRate },
            { "fxType", (float) p.fxType },       { "fxDepth", p.fxDepth }, { "fxRate", p.fxRate },
            { "echo", p.echo },                   { "drive", p.drive },     { "compress", p.compress },
            { "duck", p.duck },                   { "duckRelease", p.duckRelease },
        };
        // The tolerance scales with the magnitude: 1e-4 for decay 0.45, but 1.4 for highCut 14000,
        // which absorbs the rounding of the 0..1 mapping on large ranges.
        for (const auto& [id, expected] : fields)
            EXPECT_NEAR(value(id), expected, 1e-4f * std::max(1.0f, std::fabs(expected))) << i << " " << id;
    }
}

TEST_F(Programs, InvalidNumbersChangeNothing)
{
    // Program 12 followed by an edited decay gives a state that differs from the preset, so any
    // partial reapply would be visible.
    processor.setCurrentProgram(12);
    set("decay", 0.11f);
    // The last number is INT_MIN, written as a subtraction because the literal 2147483648 does not
    // fit in an int.
    for (int bad : { -1, 110, 1000, -2147483647 - 1 }) {
        processor.setCurrentProgram(bad);
        EXPECT_EQ(processor.getCurrentProgram(), 12) << bad;
        EXPECT_FLOAT_EQ(value("decay"), 0.11f) << bad;
    }
    // Selecting the current program again restores its values.
    processor.setCurrentProgram(12);
    // 0.6 is preset 12's decay: selecting the current program again reapplies the preset, unlike
    // an invalid number.
    EXPECT_FLOAT_EQ(value("decay"), 0.6f);
}

TEST_F(Programs, EditsDoNotChangeTheProgramNumber)
{
    // The number stays at 30 after an edit, so a saved state records the program that was last
    // selected even when its values have changed.
    processor.setCurrentProgram(30);
    set("mix", 0.9f);
    EXPECT_EQ(processor.getCurrentProgram(), 30);
}

// --- State ---------------------------------------------------------------

juce::MemoryBlock stateOf(OrvikProcessor& p)
{
    // getStateInformation fills the block it is given; a fresh block holds only the new state.
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// A state in the stored framing around the given XML text.
constexpr int actualLength = std::numeric_limits<int>::min();

// Layout: 4-byte magic, 4-byte length, the XML bytes, then one zero byte. The default length
// counts the XML plus that zero, so a 10-byte document gets 11.
juce::MemoryBlock framed(const std::string& xml, int lengthField = actualLength)
{
    juce::MemoryBlock block;
    // A MemoryOutputStream writes ints little-endian, the byte order that ByteLayout reads back by
    // hand.
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(lengthField != actualLength ? lengthField : (int) xml.size() + 1);
    out.write(xml.data(), xml.size());
    out.writeByte(0);
    out.flush();
    return block;
}

// The root is PARAMS, the name the processor writes; rootAttributes is spliced in as raw text, so
// an empty string gives a root with no program attribute.
std::string document(const std::string& rootAttributes, const std::string& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS " + rootAttributes + ">" + children + "</PARAMS>";
}

class State : public Programs {
protected:
    // The size is passed exactly as the block holds, so the reader sees no bytes beyond it.
    void restore(const juce::MemoryBlock& b) { processor.setStateInformation(b.getData(), (int) b.getSize()); }
    void restore(const std::string& xml) { restore(framed(xml)); }
};

TEST_F(State, ByteLayout)
{
    const auto b = stateOf(processor);
    // Guards the unsigned subtractions of 9 below, which would wrap on a shorter block.
    ASSERT_GT(b.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*>(b.getData());
    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    // Assembles bytes 4..7 as a little-endian 32-bit length.
    const uint32_t length = (uint32_t) bytes[4] | (uint32_t) bytes[5] << 8 | (uint32_t) bytes[6] << 16 | (uint32_t) bytes[7] << 24;
    // The processor's length excludes the 8-byte header and the trailing zero, while framed counts
    // the zero; both lengths are accepted on restore.
    EXPECT_EQ(length, b.getSize() - 9);
    EXPECT_EQ(bytes[b.getSize() - 1], 0);

    const std::string text(reinterpret_cast<const char*>(bytes + 8), b.getSize() - 9);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    // The XML is written on one line; a newline anywhere counts as a failure.
    EXPECT_EQ(text.find('\n'), std::string::npos) << "single line";
    auto xml = juce::parseXML(juce::String(text));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");
    EXPECT_EQ(xml->getStringAttribute("program"), "0");
    // One PARAM child per parameter; the loop below checks that every parameter id is present.
    EXPECT_EQ(xml->getNumChildElements(), 29);
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator()) {
        EXPECT_EQ(child->getTagName(), juce::String("PARAM"));
        ids.add(child->getStringAttribute("id"));
    }
    for (auto* p : processor.getParameters())
        EXPECT_TRUE(ids.contains(static_cast<juce::RangedAudioParameter*>(p)->paramID));
    // Default program 0 is stored as algorithm index 0 ("Plate").
    EXPECT_EQ(xml->getChildByAttribute("id", "algorithm")->getDoubleAttribute("value"), 0.0);
    EXPECT_FLOAT_EQ((float) xml->getChildByAttribute("id", "decay")->getDoubleAttribute("value"), 0.45f);
    EXPECT_EQ(xml->getChildByAttribute("id", "trails")->getDoubleAttribute("value"), 1.0);
}

TEST_F(State, RoundTrip)
{
    // Program 57 plus three edits, so a restore that reapplied the preset would lose width,
    // killDry and output.
    processor.setCurrentProgram(57);
    set("width", 1.7f);
    set("killDry", 1.0f);
    set("output", -6.5f);
    const auto saved = stateOf(processor);

    OrvikProcessor other;
    other.setStateInformation(saved.getData(), (int) saved.getSize());
    // The program number is restored without reapplying the preset; the loop then requires every
    // edited value to match.
    EXPECT_EQ(other.getCurrentProgram(), 57);
    for (auto* p : processor.getParameters()) {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        auto* q = other.apvts.getParameter(ranged->getParameterID());
        // Normalised values are compared, so the check does not depend on each parameter's range.
        EXPECT_NEAR(q->getValue(), p->getValue(), 1e-6f) << ranged->getParameterID();
    }
    // Twice gives the same result.
    other.setStateInformation(saved.getData(), (int) saved.getSize());
    // A second restore into the same instance must give byte-identical output, so restoring is
    // idempotent.
    EXPECT_EQ(stateOf(other), saved);
}

TEST_F(State, MalformedInputChangesNothing)
{
    processor.setCurrentProgram(20);
    set("decay", 0.33f);
    // Every malformed case below must leave this exact byte sequence and program 20 in place.
    const auto before = stateOf(processor);
    // The valid document would change program and decay, so any case that is partly applied shows
    // up as a difference.
    const std::string valid = document("program=\"5\"", "<PARAM id=\"decay\" value=\"0.9\"/>");
    juce::MemoryBlock wrongMagic = framed(valid);
    // Only the first byte of the magic differs; the rest of the block is a correct state.
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    const struct {
        const char* what;
        // Lengths of 0 and 8 bytes, a wrong magic, non-positive lengths, text that is not XML, a
        // root other than PARAMS, and half a document.
        juce::MemoryBlock data;
    } cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock("VC2!\x05\0\0\0", 8) },
        { "wrong magic", wrongMagic },
        { "zero length", framed(valid, 0) },
        { "negative length", framed(valid, -5) },
        { "not XML", framed("this is no document") },
        { "other root", framed("<SETTINGS program=\"3\"><PARAM id=\"decay\" value=\"0.9\"/></SETTINGS>") },
        { "truncated document", framed(valid.substr(0, valid.size() / 2)) },
    };
    for (const auto& c : cases) {
        // The size comes from the block, so the empty case passes 0 bytes.
        processor.setStateInformation(c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ(stateOf(processor), before) << c.what;
        EXPECT_EQ(processor.getCurrentProgram(), 20) << c.what;
    }
}

TEST_F(State, LengthLongerThanTheDataIsCut)
{
    // A length of 100000 is far past the block; the text is cut to the bytes present and still
    // restores.
    restore(framed(document("program=\"9\"", "<PARAM id=\"decay\" value=\"0.8\"/>"), 100000));
    EXPECT_EQ(processor.getCurrentProgram(), 9);
    EXPECT_FLOAT_EQ(value("decay"), 0.8f);
}

TEST_F(State, ProgramNumberIsLimited)
{
    // Stored program numbers are clamped to 0..109, never rejected and never wrapped.
    const struct {
        const char* attribute;
        int expected;
    } cases[] = {
        { "program=\"250\"", 109 }, { "program=\"-3\"", 0 },          { "", 0 },
        { "program=\"42\"", 42 },   { "program=\"4294967300\"", 109 }, { "program=\"-4294967300\"", 0 },
        { "program=\"17abc\"", 17 }, { "program=\"nonsense\"", 0 },  { "program=\"99999999999999999999999\"", 109 },
    };
    for (const auto& c : cases) {
        // Starts each case from 50, so a case that left the number unchanged would show up as 50.
        processor.setCurrentProgram(50);
        restore(document(c.attribute, ""));
        EXPECT_EQ(processor.getCurrentProgram(), c.expected) << c.attribute;
    }
}

TEST_F(State, ChildrenAndValues)
{
    set("width", 1.9f);
    set("size", 0.77f);
    set("mix", 0.66f);
    // Program 1 is restored as a number only; width stays 1.9, which shows that the preset is not
    // reapplied.
    restore(document("program=\"1\"",
                     "<PARAM id=\"decay\"/>"                   // no value: 0
                     "<PARAM id=\"Decay\" value=\"0.9\"/>"     // other case: no parameter
                     "<PARAM id=\"tilt\" value=\"-0.5\"/>"
                     "<PARAM id=\"mix\" value=\"nan\"/>"        // not a number: kept
                     "<PARAM id=\"size\" value=\"1e999\"/>"     // infinite: kept
                     "<PARAM id=\"predelay\" value=\"100\"/>"
                     "<PARAM id=\"predelay\" value=\"200\"/>")); // repeated: last wins
    EXPECT_EQ(value("decay"), 0.0f);
    EXPECT_FLOAT_EQ(value("tilt"), -0.5f);
    EXPECT_NEAR(value("predelay"), 200.0f, 1e-3f);
    EXPECT_FLOAT_EQ(value("width"), 1.9f) << "no child: kept";
    EXPECT_FLOAT_EQ(value("mix"), 0.66f);
    EXPECT_FLOAT_EQ(value("size"), 0.77f);
    // A non-finite stored value must not reach any parameter's normalised value.
    for (auto* p : processor.getParameters())
        EXPECT_TRUE(std::isfinite(p->getValue()));
    // The raw values, read by the audio thread, are checked as well as the host-facing ones.
    for (const char* id : { "mix", "size" })
        EXPECT_TRUE(std::isfinite(processor.apvts.getRawParameterValue(id)->load())) << id;
}

TEST_F(State, MissingValueGivesZeroWhateverWasThere)
{
    set("decay", 0.9f);
    // An empty rootAttributes leaves the root with no program attribute.
    restore(document("", "<PARAM id=\"decay\"/>"));
    EXPECT_EQ(value("decay"), 0.0f);
    set("lowCut", 500.0f);
    restore(document("", "<PARAM id=\"lowCut\"/>"));
    // A missing value reads as 0, which is then clamped into the parameter's range; lowCut's
    // lowest value is 20.
    EXPECT_FLOAT_EQ(value("lowCut"), 20.0f); // 0 limited to the range
}

TEST_F(State, RootNameCaseIsKept)
{
    // A lowercase root is accepted, so the root name is compared without regard to case.
    restore("<params program=\"3\"><PARAM id=\"decay\" value=\"0.25\"/></params>");
    EXPECT_EQ(processor.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ(value("decay"), 0.25f);
    const auto b = stateOf(processor);
    // Skips the 8-byte header and drops the trailing zero, leaving only the XML text.
    const std::string text(static_cast<const char*>(b.getData()) + 8, b.getSize() - 9);
    // The next save writes the root's name as restored, lowercase here.
    EXPECT_NE(text.find("<params "), std::string::npos) << text;
    EXPECT_NE(text.find("program=\"3\""), std::string::npos);
}

TEST_F(State, ProgramIsNotApplied)
{
    // Program 44 is "Charon", but the stored algorithm 2 ("Room") wins, because restoring sets the
    // number and leaves the parameter values as stored.
    restore(document("program=\"44\"", "<PARAM id=\"algorithm\" value=\"2\"/>"));
    EXPECT_EQ(processor.getCurrentProgram(), 44);
    EXPECT_EQ(text("algorithm"), "Room");
}

} // namespace
