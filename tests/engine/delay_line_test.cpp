#include "engine/delay_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(NextPow2, Table)
{
    const struct { int n, expected; } cases[] = {
        { -7, 1 }, { 0, 1 }, { 1, 1 }, { 2, 2 }, { 3, 4 }, { 64, 64 }, { 65, 128 }, { 50404, 65536 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(oq::nextPow2(c.n), c.expected) << "n = " << c.n;
}

TEST(DelayLine, PrepareSizesAndZeroes)
{
    const struct { int maxDelay, size; } cases[] = {
        { 0, 4 }, { 60, 64 }, { 61, 128 }, { 50400, 65536 }, { 2400, 4096 },
    };
    for (const auto& c : cases) {
        oq::DelayLine line;
        line.prepare(c.maxDelay);
        EXPECT_EQ((int) line.buffer.size(), c.size) << c.maxDelay;
        EXPECT_EQ(line.mask, c.size - 1);
        EXPECT_EQ(line.writeIndex, 0);
    }

    // A second prepare resizes and clears.
    oq::DelayLine line;
    line.prepare(60);
    for (int i = 0; i < 10; ++i)
        line.push(1.0f);
    line.prepare(10);
    EXPECT_EQ(line.buffer.size(), 16u);
    EXPECT_EQ(line.writeIndex, 0);
    for (float x : line.buffer)
        EXPECT_EQ(x, 0.0f);
}

// A line holding a known ramp: the k-th newest sample is 100 - k + 1.
struct RampLine : ::testing::Test {
    oq::DelayLine line;
    void SetUp() override
    {
        line.prepare(60); // 64 slots, reads up to 60
        for (int i = 1; i <= 100; ++i)
            line.push((float) i);
    }
};

TEST_F(RampLine, WholeDelaysReturnExactSamples)
{
    for (int k = 1; k <= 60; ++k)
        EXPECT_EQ(line.read((float) k), (float) (101 - k)) << "delay " << k;
}

TEST_F(RampLine, LowerClampActsAsDelayOne)
{
    const float newest = line.read(1.0f);
    EXPECT_EQ(newest, 100.0f);
    EXPECT_EQ(line.read(0.25f), newest);
    EXPECT_EQ(line.read(-5.0f), newest);
    EXPECT_EQ(line.read(std::numeric_limits<float>::quiet_NaN()), newest);
    EXPECT_EQ(line.read(-std::numeric_limits<float>::infinity()), newest);
}

TEST_F(RampLine, UpperClampIsSizeMinusFour)
{
    EXPECT_EQ(line.read(1000.0f), line.read(60.0f));
    EXPECT_EQ(line.read(std::numeric_limits<float>::infinity()), line.read(60.0f));
}

TEST_F(RampLine, CubicInterpolationOnARamp)
{
    // Between delays >= 2 all four taps lie on the ramp: Catmull-Rom is exact.
    EXPECT_FLOAT_EQ(line.read(2.5f), 98.5f);
    EXPECT_FLOAT_EQ(line.read(10.25f), 90.75f);
    // At 1.5 the newest sample stands in for the missing newer neighbour:
    // ym1 = y0 = 100, y1 = 99, y2 = 98, f = 0.5.
    const float c1 = 0.5f * (99.0f - 100.0f);
    const float v = 100.0f - 99.0f;
    const float w = c1 + v;
    const float a = w + v + 0.5f * (98.0f - 100.0f);
    const float b = w + a;
    const float expected = ((a * 0.5f - b) * 0.5f + c1) * 0.5f + 100.0f;
    EXPECT_EQ(line.read(1.5f), expected);
    EXPECT_FLOAT_EQ(expected, 99.5625f);
}

TEST(DelayLine, SixteenSlotLineClampsAtTwelve)
{
    oq::DelayLine line;
    line.prepare(12);
    ASSERT_EQ(line.mask, 15);
    for (int i = 0; i < 40; ++i)
        line.push(std::sin((float) i));
    EXPECT_EQ(line.read(100.0f), line.read(12.0f));
    EXPECT_EQ(line.read(12.0f), std::sin(40.0f - 12.0f));
}

TEST(DelayLine, FourSlotLineStillReadsNewestAtDelayOne)
{
    oq::DelayLine line;
    line.prepare(0);
    ASSERT_EQ(line.mask, 3);
    for (int i = 1; i <= 6; ++i) {
        line.push((float) i);
        EXPECT_EQ(line.read(1.0f), (float) i);
        EXPECT_EQ(line.read(3.0f), (float) i) << "every delay clamps to 1 on a 4-slot line";
    }
}

// A clear must read exactly like a zeroed buffer at every delay, also once
// the line has wrapped, while new pushes are heard again at once.
TEST(DelayLine, ClearSilencesEveryDelayAndKeepsWriteIndex)
{
    oq::DelayLine line;
    line.prepare(12);
    for (int i = 0; i < 21; ++i) // past one wrap of the 16 slots
        line.push(1.0f + (float) i);
    line.clear();
    EXPECT_EQ(line.writeIndex, 5);
    EXPECT_EQ(line.mask, 15);
    for (int d = 0; d <= 40; ++d)
        EXPECT_EQ(line.tap(d), 0.0f) << d;
    for (float d = 1.0f; d <= 12.0f; d += 0.25f)
        EXPECT_EQ(line.read(d), 0.0f) << d;

    oq::DelayLine zeroed;
    zeroed.prepare(12);
    for (int n = 0; n < 20; ++n) {
        const float x = 0.5f * (float) (n + 1);
        line.push(x);
        zeroed.push(x);
        for (int d = 0; d <= 17; ++d)
            ASSERT_EQ(line.tap(d), zeroed.tap(d)) << "push " << n << ", delay " << d;
        for (float d = 1.0f; d <= 12.0f; d += 0.25f)
            ASSERT_EQ(line.read(d), zeroed.read(d)) << "push " << n << ", delay " << d;
    }
}

} // namespace
