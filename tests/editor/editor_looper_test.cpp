// The three footswitches in every looper state: the command that reaches
// the engine's ring, the message on the screen, a full ring.
#include "editor/plugin_editor.h"
#include "editor_helpers.h"
#include "gui_fixture.h"
#include "plugin/plugin_processor.h"
#include "test_access.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using A = EditorTestAccess;

// The commands waiting in the ring, oldest first.
std::vector<int> pending(const oq::Looper& looper)
{
    std::vector<int> commands;
    for (int i = looper.commandRead.load(); i != looper.commandWrite.load(); i = (i + 1) % 32)
        commands.push_back(looper.commandQueue[i]);
    return commands;
}

class EditorLooperTest : public ::testing::Test {
protected:
    // A press as the mouse gives it: down, then up, in the switch's middle.
    void press(int index)
    {
        auto& s = A::loopSwitches(editor)[(size_t) index];
        s.mouseDown(oqtest::mouseAt(s, 85, 80));
        s.mouseUp(oqtest::mouseAt(s, 85, 80));
    }

    void drain() { processor.engine.looper.commandRead = processor.engine.looper.commandWrite.load(); }

    oqtest::ManualClock clock { 20000 };
    OrvikProcessor processor;
    OrvikEditor editor { processor };
    oq::Looper& looper = processor.engine.looper;
    oqui::Screen& screen = A::screen(editor);
};

TEST_F(EditorLooperTest, EachSwitchInEachState)
{
    struct Row {
        int footswitch, state;
        int command; // 0: nothing pushed
        const char* message; // empty: no message
    };
    const Row rows[] = {
        { 0, 0, 1, "RECORDING" }, { 0, 1, 1, "PLAYING" },      { 0, 2, 1, "OVERDUB" },
        { 0, 3, 1, "PLAYING" },   { 0, 4, 1, "PLAYING" },      { 1, 0, 0, "" },
        { 1, 1, 2, "STOPPED" },   { 1, 2, 2, "STOPPED" },      { 1, 3, 2, "STOPPED" },
        { 1, 4, 2, "STOPPED" },   { 2, 0, 0, "" },             { 2, 1, 3, "LOOP CLEARED" },
        { 2, 2, 3, "LOOP CLEARED" }, { 2, 3, 3, "LOOP CLEARED" }, { 2, 4, 3, "LOOP CLEARED" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "footswitch " << r.footswitch << ", state " << r.state);
        drain();
        screen.message = {};
        screen.messageTime = 0;
        clock.advance(1000);
        looper.publishedState = r.state;
        press(r.footswitch);
        EXPECT_EQ(pending(looper), r.command == 0 ? std::vector<int>() : std::vector<int>({ r.command }));
        EXPECT_EQ(screen.message, r.message);
        EXPECT_EQ(screen.messageTime, *r.message ? clock.get() : 0u);
        // Only the erase switch starts the flash, whatever the state.
        if (r.footswitch == 2) {
            EXPECT_EQ(A::clearFlashUntil(editor), clock.get() + 500u);
        }
    }
}

TEST_F(EditorLooperTest, EraseOnAnEmptyLooperStillFlashes)
{
    looper.publishedState = oq::empty;
    press(2);
    EXPECT_TRUE(pending(looper).empty());
    EXPECT_TRUE(screen.message.isEmpty());
    clock.set(20000 + 160); // an even 80 ms phase
    editor.timerCallback();
    EXPECT_TRUE(A::loopSwitches(editor)[2].ledOn);
}

TEST_F(EditorLooperTest, PressesBeforeAnyBlockAndAFullRing)
{
    looper.publishedState = oq::empty;
    press(0);
    press(0); // no block ran: still empty, still "RECORDING"
    EXPECT_EQ(pending(looper), std::vector<int>({ 1, 1 }));
    EXPECT_EQ(screen.message, "RECORDING");

    for (int i = 2; i < 31; ++i)
        press(0);
    EXPECT_EQ(pending(looper), std::vector<int>(31, 1));
    for (int i = 0; i < 5; ++i) {
        clock.advance(10);
        press(0);
        press(1);
        EXPECT_EQ(pending(looper).size(), 31u);
        EXPECT_EQ(screen.message, "RECORDING");
        EXPECT_EQ(screen.messageTime, clock.get());
    }

    // The audio thread takes them all at its next block; the ring takes
    // commands again.
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    EXPECT_TRUE(pending(looper).empty());
    EXPECT_EQ(looper.publishedState.load(), oq::recording); // 31 presses: an odd count
    press(1);
    EXPECT_EQ(pending(looper), std::vector<int>({ 2 }));
    EXPECT_EQ(screen.message, "STOPPED");
}

} // namespace
