/*
 * Tests for oq::Looper, driven only through pushCommand and process and checked through its state
 * fields, buffers and published atomics. Commands wait in a queue until the next process call on a
 * prepared looper, which applies them in order before any samples, so a zero-sample block is
 * enough to apply them. process writes its output over the input buffers. Most tests use a fixture
 * prepared at 48 kHz, where the buffer holds 60 seconds and fades last 192 samples (4 ms).
 */
#include "engine/looper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using oq::Looper;

// Runs the looper over n samples of a constant input and returns the output.
std::vector<float> run(Looper& looper, int n, float inL, float inR)
{
    // Each channel is filled with its constant; only the left output is returned, and the right
    // output is dropped.
    std::vector<float> l((size_t) n, inL), r((size_t) n, inR);
    looper.process(l.data(), r.data(), n);
    return l;
}

struct LooperAt48k : ::testing::Test {
    Looper looper;
    void SetUp() override { looper.prepare(48000.0f); }

    void command(int c, int samples = 1, float in = 0.0f)
    {
        looper.pushCommand(c);
        run(looper, samples, in, in);
    }
    // Records `samples` of a constant and stops with the given command.
    void recordLoop(int samples, float in, int endCommand = oq::recPlayDub)
    {
        // The right channel records the negated input, so tests can tell the two buffers apart.
        looper.pushCommand(oq::recPlayDub);
        run(looper, samples, in, -in);
        // The zero-sample block applies the end command; the default recPlayDub closes the take
        // into playing.
        looper.pushCommand(endCommand);
        run(looper, 0, 0.0f, 0.0f);
    }
};

TEST_F(LooperAt48k, PrepareAllocatesSixtySeconds)
{
    // 60 s at 48000 Hz gives 2880000 samples per channel.
    EXPECT_EQ(looper.bufferL.size(), 2880000u);
    EXPECT_EQ(looper.bufferR.size(), 2880000u);
    EXPECT_EQ(looper.fadeLength, 192);
    // One-pole gain smoothing whose time constant equals the 192-sample fade.
    EXPECT_EQ(looper.gainCoeff, std::exp(-1.0f / 192.0f));
    EXPECT_EQ(looper.getCapacity(), 2880000);
    EXPECT_EQ(looper.getLoopSampleRate(), 48000.0f);
}

TEST(Looper, UnpreparedDoesNothing)
{
    Looper looper;
    looper.pushCommand(oq::recPlayDub);
    float l[4] = { 1, 2, 3, 4 };
    // A null right pointer means a single input channel; the left buffer must come back untouched.
    looper.process(l, nullptr, 4);
    EXPECT_EQ(l[3], 4.0f);
    EXPECT_EQ(looper.publishedState.load(), 0);
    EXPECT_EQ(looper.commandRead.load(), 0); // the command waits for a prepared block
    EXPECT_EQ(looper.getCapacity(), 0);
}

TEST_F(LooperAt48k, RecordTwoSecondsThenPlay)
{
    looper.pushCommand(oq::recPlayDub);
    const auto during = run(looper, 96000, 0.5f, -0.25f);
    for (float x : during)
        ASSERT_EQ(x, 0.5f); // the input passes unchanged while recording
    EXPECT_EQ(looper.publishedState.load(), oq::recording);
    EXPECT_EQ(looper.publishedLength.load(), 96000);

    looper.pushCommand(oq::recPlayDub);
    const auto out = run(looper, 96000, 0.0f, 0.0f);
    EXPECT_EQ(looper.loopLength, 96000);
    EXPECT_EQ(looper.publishedState.load(), oq::playing);
    // Linear end fades over 192 samples, the outermost sample 0.
    EXPECT_EQ(out[0], 0.0f);
    // The linear fade ramps over 192 samples at both loop ends: j = 96 gives 0.5 * 0.5 = 0.25 at
    // both sample 96 and sample 95903.
    for (int j : { 1, 96, 191 }) {
        EXPECT_EQ(out[(size_t) j], 0.5f * ((float) j / 192.0f)) << j;
        EXPECT_EQ(out[(size_t) (95999 - j)], 0.5f * ((float) j / 192.0f)) << j;
    }
    EXPECT_EQ(out[192], 0.5f);
    EXPECT_EQ(out[50000], 0.5f);
    EXPECT_EQ(looper.bufferR[5000], -0.25f);
    // Exactly one loop length of playback brings the position back to 0.
    EXPECT_EQ(looper.publishedPosition.load(), 0); // wrapped after one pass
}

TEST_F(LooperAt48k, MinimumTake)
{
    // A 1920-sample take is discarded and the state returns to empty, while a 2400-sample take is
    // kept.
    recordLoop(1920, 0.5f); // 40 ms
    EXPECT_EQ(looper.looperState, oq::empty);
    EXPECT_EQ(looper.loopLength, 0);
    recordLoop(2400, 0.5f); // 50 ms
    EXPECT_EQ(looper.looperState, oq::playing);
    EXPECT_EQ(looper.loopLength, 2400);
}

TEST(Looper, FullBufferPlaysByItself)
{
    Looper looper;
    // At 100 Hz the capacity is 60 * 100 = 6000 samples, and the fade is 8 samples.
    looper.prepare(100.0f); // 6000 samples, fades of 8
    EXPECT_EQ(looper.bufferL.size(), 6000u);
    EXPECT_EQ(looper.fadeLength, 8);
    looper.pushCommand(oq::recPlayDub);
    // Filling the whole buffer ends the take and starts playing with no command.
    run(looper, 6000, 0.5f, 0.5f);
    EXPECT_EQ(looper.looperState, oq::playing);
    EXPECT_EQ(looper.loopLength, 6000);
    const auto out = run(looper, 10, 0.0f, 0.0f);
    EXPECT_EQ(out[0], 0.0f);
    // Sample 9 lies past the 8-sample fade-in, so it carries the full 0.5.
    EXPECT_EQ(out[9], 0.5f);
}

TEST_F(LooperAt48k, TransitionTable)
{
    // Loop of 4800 samples, then one command from each state.
    struct Case {
        const char* name;
        // Each case gets a fresh looper. With withLoop, a 4800-sample take is closed into playing
        // before setup runs.
        std::vector<int> setup; // commands after recording a loop (empty state: none recorded)
        bool withLoop;
        int command;
        int state;
        bool erasePending;
    };
    const Case cases[] = {
        { "empty+rec", {}, false, oq::recPlayDub, oq::recording, false },
        { "empty+stop", {}, false, oq::stop, oq::empty, false },
        { "empty+erase", {}, false, oq::erase, oq::empty, false },
        { "recording+rec", { oq::recPlayDub }, false, oq::recPlayDub, oq::playing, false },
        { "recording+stop", { oq::recPlayDub }, false, oq::stop, oq::stopped, false },
        { "recording+erase", { oq::recPlayDub }, false, oq::erase, oq::empty, false },
        { "playing+rec", {}, true, oq::recPlayDub, oq::overdub, false },
        { "playing+stop", {}, true, oq::stop, oq::stopped, false },
        { "playing+erase", {}, true, oq::erase, oq::stopped, true },
        { "overdub+rec", { oq::recPlayDub }, true, oq::recPlayDub, oq::playing, false },
        { "overdub+stop", { oq::recPlayDub }, true, oq::stop, oq::stopped, false },
        { "overdub+erase", { oq::recPlayDub }, true, oq::erase, oq::stopped, true },
        { "stopped+rec", { oq::stop }, true, oq::recPlayDub, oq::playing, false },
        { "stopped+stop", { oq::stop }, true, oq::stop, oq::stopped, false },
        { "stopped+erase", { oq::stop }, true, oq::erase, oq::stopped, true },
        { "unknown", {}, true, 7, oq::playing, false },
    };
    for (const auto& c : cases) {
        Looper l;
        l.prepare(48000.0f);
        std::vector<float> buf(4800, 0.3f);
        if (c.withLoop) {
            l.pushCommand(oq::recPlayDub);
            l.process(buf.data(), nullptr, 4800);
            l.pushCommand(oq::recPlayDub);
        }
        for (int s : c.setup)
            l.pushCommand(s);
        // The zero-sample block applies the queued setup commands in the order they were pushed.
        l.process(buf.data(), nullptr, 0);
        if (!c.withLoop && !c.setup.empty())
            l.process(buf.data(), nullptr, 4800); // a take long enough to keep
        l.pushCommand(c.command);
        l.process(buf.data(), nullptr, 0);
        EXPECT_EQ(l.looperState, c.state) << c.name;
        // Erasing a sounding loop only marks it pending and stops playback; it empties once the
        // fade ends.
        EXPECT_EQ(l.erasePending, c.erasePending) << c.name;
        EXPECT_EQ(l.publishedState.load(), c.state) << c.name;
    }
}

TEST_F(LooperAt48k, StopWhileRecordingKeepsLoopSilent)
{
    recordLoop(4800, 0.5f, oq::stop);
    EXPECT_EQ(looper.looperState, oq::stopped);
    // Stopping a take keeps its 4800 samples but leaves the gain at 0, so the loop stays silent.
    EXPECT_EQ(looper.loopGain, 0.0f);
    EXPECT_EQ(looper.loopLength, 4800);
    EXPECT_EQ(run(looper, 100, 0.0f, 0.0f)[50], 0.0f);
    // Playing again starts at position 0 with the gain rising over about 4 ms.
    looper.pushCommand(oq::recPlayDub);
    const auto out = run(looper, 1000, 0.0f, 0.0f);
    EXPECT_EQ(looper.looperState, oq::playing);
    // Sample 384 is past the 192-sample linear fade-in and two gain time constants along, so the
    // output is 0.5 * (1 - e^-2), about 0.43. By sample 999 the gain is within 0.6% of 1.
    EXPECT_NEAR(out[192 + 192] / 0.5f, 1.0f - std::exp(-2.0f), 1e-3f);
    EXPECT_NEAR(out[999] / 0.5f, 1.0f, 0.01f);
}

TEST_F(LooperAt48k, StopWhilePlayingFadesThenRestsAtZero)
{
    recordLoop(48000, 0.5f);
    run(looper, 1000, 0.0f, 0.0f);
    looper.pushCommand(oq::stop);
    const auto out = run(looper, 4800, 0.0f, 0.0f);
    // 1e-5 is reached after ln(1e5) * 192 = 2211 samples (46 ms).
    EXPECT_GT(out[2200], 0.0f);
    EXPECT_EQ(out[2220], 0.0f);
    // After the fade-out, a stop rewinds the loop to position 0.
    EXPECT_EQ(looper.loopPosition, 0);
    EXPECT_EQ(looper.looperState, oq::stopped);
    EXPECT_EQ(looper.publishedPosition.load(), 0);
}

TEST_F(LooperAt48k, EraseWhilePlayingWaitsForTheFade)
{
    recordLoop(48000, 0.5f);
    looper.pushCommand(oq::erase);
    run(looper, 1000, 0.0f, 0.0f);
    EXPECT_EQ(looper.publishedState.load(), oq::stopped);
    // The length stays published until the fade ends, which happens after 1000 samples but before
    // 3000.
    EXPECT_EQ(looper.publishedLength.load(), 48000);
    run(looper, 2000, 0.0f, 0.0f);
    EXPECT_EQ(looper.publishedState.load(), oq::empty);
    EXPECT_EQ(looper.publishedLength.load(), 0);

    // recPlayDub during the fade empties the loop at once and records anew.
    recordLoop(48000, 0.5f);
    looper.pushCommand(oq::erase);
    run(looper, 100, 0.0f, 0.0f);
    looper.pushCommand(oq::recPlayDub);
    run(looper, 10, 0.25f, 0.25f);
    EXPECT_EQ(looper.looperState, oq::recording);
    // The new take starts at position 0 and writes over the old buffer from its first sample.
    EXPECT_EQ(looper.loopPosition, 10);
    EXPECT_EQ(looper.bufferL[0], 0.25f);
}

TEST_F(LooperAt48k, EraseWhenGainIsZeroEmptiesAtOnce)
{
    recordLoop(4800, 0.5f, oq::stop);
    looper.pushCommand(oq::erase);
    // With the gain already 0 there is no fade to wait for, so erase empties the loop within one
    // sample.
    run(looper, 1, 0.0f, 0.0f);
    EXPECT_EQ(looper.looperState, oq::empty);
    EXPECT_EQ(looper.loopLength, 0);
}

TEST_F(LooperAt48k, OverdubSaturation)
{
    // In overdub the buffer stores loop + input as it is when the sum lies strictly inside ±0.9,
    // and tanh of the sum otherwise. So 0.39 + 0.5 = 0.89 is stored as is, while 0.4 + 0.5 = 0.9
    // becomes tanh(0.9).
    struct { float loop, in, stored; } cases[] = {
        { 0.3f, 0.5f, 0.8f },
        { 0.5f, 0.5f, std::tanh(1.0f) },
        { 0.39f, 0.5f, 0.89f },
        { 0.4f, 0.5f, std::tanh(0.9f) },
        { -0.5f, -0.5f, -std::tanh(1.0f) },
    };
    for (const auto& c : cases) {
        Looper l;
        l.prepare(48000.0f);
        l.pushCommand(oq::recPlayDub);
        std::vector<float> buf(4800, c.loop);
        l.process(buf.data(), nullptr, 4800);
        // Both commands are queued before the next block, so play and overdub apply together at
        // its start.
        l.pushCommand(oq::recPlayDub); // play
        l.pushCommand(oq::recPlayDub); // overdub
        std::vector<float> in(4800, c.in);
        l.process(in.data(), nullptr, 4800);
        // Sample 2400 is in the middle of the loop, well clear of both 192-sample end fades.
        EXPECT_EQ(l.bufferL[2400], c.in + c.loop < 0.9f && c.in + c.loop > -0.9f ? c.in + c.loop : c.stored);
        EXPECT_FLOAT_EQ(l.bufferL[2400], c.stored);
    }
    EXPECT_NEAR(std::tanh(0.9f), 0.716f, 1e-3f);
}

TEST(Looper, QueueHoldsThirtyOneCommands)
{
    Looper l;
    l.prepare(48000.0f);
    // The ring keeps one slot free, so only 31 of the 32 pushes are stored and the last one is
    // dropped.
    for (int i = 0; i < 32; ++i)
        l.pushCommand(i % 2 == 0 ? oq::recPlayDub : oq::erase);
    EXPECT_EQ(l.commandWrite.load(), 31);
    std::vector<float> buf(10, 0.1f);
    l.process(buf.data(), nullptr, 0);
    EXPECT_EQ(l.commandRead.load(), 31);
    // 16 starts and 15 erases in order: the last command starts a recording.
    EXPECT_EQ(l.looperState, oq::recording);
    l.pushCommand(oq::stop);
    EXPECT_EQ(l.commandWrite.load(), 0); // the ring wraps
}

TEST_F(LooperAt48k, PrepareAtSameRateKeepsTheLoopOtherRateEmptiesIt)
{
    recordLoop(48000, 0.5f);
    run(looper, 1234, 0.0f, 0.0f);
    // Preparing again at the same rate keeps the loop, its state and its play position.
    looper.prepare(48000.0f);
    EXPECT_EQ(looper.looperState, oq::playing);
    EXPECT_EQ(looper.loopPosition, 1234);
    looper.pushCommand(oq::recPlayDub); // queued commands survive a prepare
    looper.prepare(44100.0f);
    EXPECT_EQ(looper.looperState, oq::empty);
    EXPECT_EQ(looper.loopLength, 0);
    // A new rate empties the loop and reallocates 60 s at the new rate: 60 * 44100 = 2646000
    // samples.
    EXPECT_EQ(looper.bufferL.size(), 2646000u);
    EXPECT_EQ(looper.getCapacity(), 2646000);
    EXPECT_EQ(looper.getLoopSampleRate(), 44100.0f);
    run(looper, 1, 0.0f, 0.0f);
    EXPECT_EQ(looper.looperState, oq::recording);
}

TEST_F(LooperAt48k, OneChannelRecordsLeftIntoBoth)
{
    looper.pushCommand(oq::recPlayDub);
    std::vector<float> l(4800, 0.4f);
    // With no right channel, the left input is recorded into both buffers.
    looper.process(l.data(), nullptr, 4800);
    looper.pushCommand(oq::recPlayDub);
    std::vector<float> out(1000, 0.0f);
    looper.process(out.data(), nullptr, 1000);
    EXPECT_EQ(looper.bufferR[1000], 0.4f);
    // Sample 500 is past the 192-sample fade-in, so it plays the recorded 0.4 at full level.
    EXPECT_EQ(out[500], 0.4f);
}

} // namespace
