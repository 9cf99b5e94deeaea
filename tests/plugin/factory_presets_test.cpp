/*
 * Checks the factory preset table in four ways: every name is in program order and each run of
 * eleven programs shares one algorithm; names are non-empty, printable ASCII and unique; a chosen
 * set of programs matches full expected values field by field; and every field of every program
 * lies inside its parameter range. The range test reads the float fields through a table of member
 * pointers, so a float field with no row in kFloatRanges goes unchecked.
 */
#include "plugin/factory_presets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

// One name per program, eleven to a row, each row one algorithm group. The array size is
// numFactoryPresets, so extra names fail to compile, and missing ones are left null, which
// EXPECT_STREQ reports as a mismatch.
const char* const kNames[numFactoryPresets] = {
    "Studio Plate", "Vocal Gold", "Snare Sheen", "Long Steel", "Dark Plate", "Tin Foil", "Plate & Echo", "Swirl Plate", "Drum Bus Plate", "Frozen Sheet", "Warm Keys Plate",
    "Concert Hall", "Orchestra Pit", "Small Hall", "Grand Hall", "Dark Hall", "Bright Hall", "Strings Hall", "Piano Hall", "Ducked Vocal Hall", "Endless Hall", "Wide Screen",
    "Live Room", "Drum Booth", "Wood Room", "Tiled Bathroom", "Garage", "Big Studio", "Closet", "Ambience", "Crushed Room", "Vocal Booth", "Stone Chapel",
    "Classic Tank", "Surf Drip", "Short Spring", "Long Spring", "Dub Spring", "Amp Combo", "Boing", "Warm Tank", "Tremolo Spring", "Driven Spring", "Spring Wash",
    "Charon", "Cathedral", "Event Swell", "Crypt", "Nave Light", "Ice Moon", "Infinite Dark", "Choir Loft", "Slow Bloom Pad", "Ducked Abyss", "Glacier",
    "Halo", "Heaven Octave", "Fifths", "Sub Shimmer", "Two Octaves Up", "Gentle Glow", "Shimmer Wash", "Angel Strings", "Crystal Fifth", "Shimmer Duck", "Starfield",
    "Mirror", "Backwards Vocal", "Long Inhale", "Quick Rewind", "Reverse Snare", "Dark Mirror", "Swell Pad", "Tape Rewind", "Through the Glass", "Rewound Echo", "Mirror World",
    "Gated 80s", "Big Snare Gate", "Tight Gate", "Long Gate", "Tom Gate", "Sensitive Gate", "Hard Gate", "Bright Gate", "Gate Crush", "Vocal Gate", "Stadium Gate",
    "Drift", "Old Tape Room", "Seasick", "Lo-Fi Hall", "Gentle Wobble", "Cassette Dream", "Warped Vinyl", "Underwater", "Memory Haze", "Broken Radio", "Ghost Orbit",
    "Dust", "Fine Sand", "Big Grains", "Sparse Particles", "Dense Cloud", "Comet Tail", "Glitter", "Dark Matter", "Grain Freeze Pad", "Stardust Echo", "Asteroid Belt"
};

TEST (FactoryPresets, NamesInProgramOrderAndGroupedByAlgorithm)
{
    for (int p = 0; p < numFactoryPresets; ++p)
    {
        // SCOPED_TRACE adds the program number to any failure in this pass of the loop.
        SCOPED_TRACE (p);
        EXPECT_STREQ (factoryPresets[p].name, kNames[p]);
        // Integer division groups programs by eleven: programs 0 to 10 are algorithm 0, and
        // program 44 (Charon) gives 44 / 11 = 4, the algorithm that kExpected gives it.
        EXPECT_EQ (factoryPresets[p].algorithm, p / 11);
    }
}

TEST (FactoryPresets, NamesAreUniquePlainAsciiAndNotEmpty)
{
    std::set<std::string> seen;
    for (int p = 0; p < numFactoryPresets; ++p)
    {
        SCOPED_TRACE (p);
        // The null check comes before the std::string is built, because a std::string must not be
        // built from a null pointer. ASSERT ends the whole test here, so later programs go
        // unchecked.
        ASSERT_NE (factoryPresets[p].name, nullptr);
        const std::string name (factoryPresets[p].name);
        EXPECT_FALSE (name.empty());
        for (const char c : name)
            EXPECT_TRUE (c >= 0x20 && c < 0x7f) << "non-ASCII byte in " << name;
        // insert sets second to false when the name is already in the set.
        EXPECT_TRUE (seen.insert (name).second) << "duplicate name " << name;
    }
}

// Pairs a program index with the whole preset that program must hold, so each row is one complete
// expectation.
struct ExpectedPreset
{
    int program;
    FactoryPreset values;
};

// Program 0 (every new instance starts there), program 44, and the programs that
// differ most from the first program of their group.
const ExpectedPreset kExpected[] = {
    // program, { name, algorithm, then the remaining fields in declaration order }
    { 0,   { "Studio Plate",     0, 0.45f,  0.5f,  15.0f, 0.35f,  0.7f,  0.8f,  0.7f, 0.5f, 60.0f, 14000.0f, 0.0f, 1.0f, 0.3f, 0.5f, 0, 0.3f,  0.4f,  0.0f, 0.0f, 0.0f, 0.0f, 0.4f } },
    { 7,   { "Swirl Plate",      0, 0.45f,  0.5f,  15.0f, 0.35f,  0.7f,  0.8f,  0.7f, 0.5f, 60.0f, 14000.0f, 0.0f, 1.0f, 0.8f, 0.7f, 1, 0.4f, 0.35f,  0.0f, 0.0f, 0.0f, 0.0f, 0.4f } },
    { 8,   { "Drum Bus Plate",   0, 0.28f,  0.5f,  15.0f, 0.25f,  0.7f,  0.8f,  0.7f, 0.5f, 60.0f, 14000.0f, 0.0f, 1.0f, 0.3f, 0.5f, 0, 0.3f,  0.4f,  0.0f, 0.0f, 0.5f, 0.4f, 0.4f } },
    { 30,  { "Crushed Room",     2, 0.28f,  0.4f,   5.0f,  0.4f,  0.6f,  0.5f, 0.55f, 0.5f, 40.0f, 16000.0f, 0.0f, 1.0f, 0.3f, 0.5f, 0, 0.3f,  0.4f,  0.0f, 0.4f, 0.8f, 0.0f, 0.4f } },
    { 37,  { "Dub Spring",       3,  0.6f,  0.5f, 220.0f, 0.45f,  0.5f,  0.7f, 0.65f, 0.5f, 40.0f, 16000.0f, 0.0f, 1.0f, 0.3f, 0.5f, 0, 0.3f,  0.4f, 0.45f, 0.0f, 0.0f, 0.0f, 0.4f } },
    { 41,  { "Tremolo Spring",   3,  0.4f,  0.5f,   0.0f,  0.4f,  0.5f, 0.55f, 0.65f, 0.5f, 40.0f, 16000.0f, 0.0f, 1.0f, 0.3f, 0.5f, 3, 0.6f, 0.55f,  0.0f, 0.0f, 0.0f, 0.0f, 0.4f } },
    { 43,  { "Spring Wash",      3,  0.7f,  0.5f,   0.0f,  0.5f,  0.5f, 0.55f, 0.65f, 0.5f, 40.0f, 16000.0f, 0.0f, 1.0f, 0.7f, 0.5f, 1, 0.3f,  0.4f,  0.0f, 0.0f, 0.0f, 0.0f, 0.4f } },
    { 44,  { "Charon",           4, 0.75f,  0.8f,  40.0f,  0.4f,  0.6f,  0.7f, 0.45f, 0.6f, 40.0f, 16000.0f, 0.0f, 1.0f, 0.3f, 0.5f, 0, 0.3f,  0.4f,  0.0f, 0.0f, 0.0f, 0.0f, 0.4f } },
    { 52,  { "Slow Bloom Pad",   4, 0.85f,  0.8f,  40.0f,  0.4f,  0.9f,  0.7f, 0.45f, 0.6f, 40.0f, 16000.0f, 0.0f, 1.0f, 0.3f, 0.5f, 1, 0.3f,  0.2f,  0.0f, 0.0f, 0.0f, 0.0f, 0.4f } },
    { 53,  { "Ducked Abyss",     4, 0.85f,  0.8f,  40.0f, 0.55f,  0.6f,  0.7f, 0.45f, 0.6f, 40.0f, 16000.0f, 0.0f, 1.0f, 0.3f, 0.5f, 0, 0.3f,  0.4f,  0.0f, 0.0f, 0.0f, 0.7f, 0.6f } },
    { 72,  { "Swell Pad",        6, 0.55f,  0.6f,   0.0f,  0.6f,  0.7f,  0.7f,  0.6f, 0.5f, 40.0f, 16000.0f, 0.0f, 1.0f, 0.3f, 0.5f, 1, 0.4f,  0.3f,  0.0f, 0.0f, 0.0f, 0.0f, 0.4f } },
    { 73,  { "Tape Rewind",      6, 0.55f,  0.6f,   0.0f, 0.45f,  0.5f,  0.7f,  0.6f, 0.5f, 40.0f, 16000.0f, 0.0f, 1.0f, 0.3f, 0.5f, 4, 0.5f,  0.3f,  0.0f, 0.0f, 0.0f, 0.0f, 0.4f } },
    { 93,  { "Cassette Dream",   8,  0.6f, 0.65f,  20.0f,  0.4f, 0.55f,  0.6f,  0.6f, 0.5f, 40.0f, 16000.0f, 0.0f, 1.0f, 0.3f, 0.5f, 4, 0.3f,  0.3f,  0.0f, 0.0f, 0.0f, 0.0f, 0.4f } },
    { 107, { "Grain Freeze Pad", 9,  0.9f,  0.6f,   0.0f, 0.45f,  0.5f,  0.7f,  0.6f, 0.5f, 40.0f, 16000.0f, 0.0f, 1.0f, 0.3f, 0.5f, 1, 0.3f,  0.3f,  0.0f, 0.0f, 0.0f, 0.0f, 0.4f } },
};

// Each field has its own EXPECT_EQ so that a failure names the field, and floats are compared
// exactly, so the table's literals must give the very values stored in the presets. Rows are
// chosen to differ from their group's first program: Drum Bus Plate (program 8) changes decay to
// 0.28, mix to 0.25, compress to 0.5 and duck to 0.4 from Studio Plate's values.
TEST (FactoryPresets, SelectedProgramsHoldTheirValues)
{
    for (const auto& e : kExpected)
    {
        SCOPED_TRACE (e.program);
        const FactoryPreset& got = factoryPresets[e.program];
        const FactoryPreset& want = e.values;
        // STREQ compares the text, not the pointers.
        EXPECT_STREQ (got.name, want.name);
        EXPECT_EQ (got.algorithm, want.algorithm);
        EXPECT_EQ (got.decay, want.decay);
        EXPECT_EQ (got.size, want.size);
        EXPECT_EQ (got.predelay, want.predelay);
        EXPECT_EQ (got.mix, want.mix);
        EXPECT_EQ (got.charA, want.charA);
        EXPECT_EQ (got.charB, want.charB);
        EXPECT_EQ (got.hiDamp, want.hiDamp);
        EXPECT_EQ (got.lowDecay, want.lowDecay);
        EXPECT_EQ (got.lowCut, want.lowCut);
        EXPECT_EQ (got.highCut, want.highCut);
        EXPECT_EQ (got.tilt, want.tilt);
        EXPECT_EQ (got.width, want.width);
        EXPECT_EQ (got.tankMod, want.tankMod);
        EXPECT_EQ (got.tankRate, want.tankRate);
        EXPECT_EQ (got.fxType, want.fxType);
        EXPECT_EQ (got.fxDepth, want.fxDepth);
        EXPECT_EQ (got.fxRate, want.fxRate);
        EXPECT_EQ (got.echo, want.echo);
        EXPECT_EQ (got.drive, want.drive);
        EXPECT_EQ (got.compress, want.compress);
        EXPECT_EQ (got.duck, want.duck);
        EXPECT_EQ (got.duckRelease, want.duckRelease);
    }
}

// A pointer to a float member lets one loop read any float field of a preset. id labels the
// failure, and lo and hi are inclusive bounds.
struct FloatRange
{
    const char* id;
    float FactoryPreset::*field;
    float lo, hi;
};

// Every float field gets a range here; algorithm and fxType have no row and are bounded separately
// in the range test.
const FloatRange kFloatRanges[] = {
    { "decay", &FactoryPreset::decay, 0.0f, 1.0f },
    { "size", &FactoryPreset::size, 0.0f, 1.0f },
    { "predelay", &FactoryPreset::predelay, 0.0f, 500.0f },
    { "mix", &FactoryPreset::mix, 0.0f, 1.0f },
    { "charA", &FactoryPreset::charA, 0.0f, 1.0f },
    { "charB", &FactoryPreset::charB, 0.0f, 1.0f },
    { "hiDamp", &FactoryPreset::hiDamp, 0.0f, 1.0f },
    { "lowDecay", &FactoryPreset::lowDecay, 0.0f, 1.0f },
    { "lowCut", &FactoryPreset::lowCut, 20.0f, 1000.0f },
    { "highCut", &FactoryPreset::highCut, 1000.0f, 20000.0f },
    { "tilt", &FactoryPreset::tilt, -1.0f, 1.0f },
    { "width", &FactoryPreset::width, 0.0f, 2.0f },
    { "tankMod", &FactoryPreset::tankMod, 0.0f, 1.0f },
    { "tankRate", &FactoryPreset::tankRate, 0.0f, 1.0f },
    { "fxDepth", &FactoryPreset::fxDepth, 0.0f, 1.0f },
    { "fxRate", &FactoryPreset::fxRate, 0.0f, 1.0f },
    { "echo", &FactoryPreset::echo, 0.0f, 0.9f },
    { "drive", &FactoryPreset::drive, 0.0f, 1.0f },
    { "compress", &FactoryPreset::compress, 0.0f, 1.0f },
    { "duck", &FactoryPreset::duck, 0.0f, 1.0f },
    { "duckRelease", &FactoryPreset::duckRelease, 0.0f, 1.0f },
};

TEST (FactoryPresets, EveryValueLiesInsideItsParameterRange)
{
    for (int p = 0; p < numFactoryPresets; ++p)
    {
        SCOPED_TRACE (p);
        const FactoryPreset& preset = factoryPresets[p];
        // 0 to 9 are the ten groups that p / 11 gives for the ten rows of kNames.
        EXPECT_GE (preset.algorithm, 0);
        EXPECT_LE (preset.algorithm, 9);
        EXPECT_GE (preset.fxType, 0);
        EXPECT_LE (preset.fxType, 4);
        for (const auto& r : kFloatRanges)
        {
            // preset.*(r.field) reads the member that the pointer names. A NaN fails both checks,
            // since every comparison with NaN is false.
            const float v = preset.*(r.field);
            EXPECT_GE (v, r.lo) << r.id;
            EXPECT_LE (v, r.hi) << r.id;
        }
    }
}

} // namespace
