// The preset and algorithm menus built and applied without showing them,
// program selection from the knob, and menus left open when the editor goes.
#include "editor/plugin_editor.h"
#include "editor_helpers.h"
#include "gui_fixture.h"
#include "plugin/choices.h"
#include "plugin/factory_presets.h"
#include "plugin/plugin_processor.h"
#include "test_access.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using A = EditorTestAccess;

// One menu entry copied out into plain values, so a test can compare entries after the iterator
// has moved on.
struct Item {
    int id;
    juce::String text;
    bool enabled, ticked;
};

// MenuItemIterator walks only this menu's own level here, so a sub-menu appears as one item. Its
// entries are read by calling itemsOf again on that item's subMenu.
std::vector<Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const auto& i = it.getItem();
        items.push_back({ i.itemID, i.text, i.isEnabled, i.isTicked });
    }
    return items;
}

// What the host hears: program announcements and parameter edits.
struct HostListener : juce::AudioProcessorListener {
    // JUCE reports the normalised 0..1 value. The tests check only that one edit arrived and which
    // parameter index it carried.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        edits.push_back({ index, value });
    }
    // Splits the change notices so a test can require exactly one program announcement and no
    // other notice from a menu choice.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override
    {
        programAnnouncements += d.programChanged ? 1 : 0;
        otherAnnouncements += d.programChanged ? 0 : 1;
    }
    std::vector<std::pair<int, float>> edits;
    int programAnnouncements = 0;
    int otherAnnouncements = 0;
};

// Members are built in the order processor, host, editor, so the editor is destroyed before the
// listener it may notify.
class EditorMenuTest : public ::testing::Test {
protected:
    // The listener is added after every member exists and removed in the destructor body, before
    // any member is destroyed, so the processor never holds a dangling listener.
    EditorMenuTest() { processor.addListener(&host); }
    ~EditorMenuTest() override { processor.removeListener(&host); }

    OrvikProcessor processor;
    HostListener host;
    OrvikEditor editor { processor };
};

TEST_F(EditorMenuTest, PresetMenuHasTenSubMenusOfElevenPrograms)
{
    // Program 11 is the twelfth preset, and menu ids are program + 1, so only the item with id 12
    // should be ticked.
    processor.setCurrentProgram(11);
    const juce::PopupMenu menu = editor.buildPresetMenu();
    int subMenus = 0;
    std::vector<bool> seen(numFactoryPresets, false);
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const auto& sub = it.getItem();
        SCOPED_TRACE(sub.text.toStdString());
        ASSERT_NE(sub.subMenu, nullptr);
        // The sub-menus follow choices::algorithms in order, so the running count doubles as the
        // algorithm index each preset must carry.
        EXPECT_EQ(sub.text, choices::algorithms[subMenus]);
        EXPECT_TRUE(sub.isEnabled);
        const auto items = itemsOf(*sub.subMenu);
        ASSERT_EQ(items.size(), 11u);
        int previous = 0;
        for (const auto& item : items) {
            // JUCE reserves id 0 for a dismissed menu, so ids start at 1 and id − 1 gives the
            // program index.
            const int j = item.id - 1;
            ASSERT_GE(j, 0);
            ASSERT_LT(j, numFactoryPresets);
            EXPECT_GT(item.id, previous); // in program order
            previous = item.id;
            EXPECT_EQ(factoryPresets[j].algorithm, subMenus);
            // Id 12 becomes "012", then two spaces, then the preset's name.
            EXPECT_EQ(item.text, juce::String(item.id).paddedLeft('0', 3) + "  " + factoryPresets[j].name);
            EXPECT_TRUE(item.enabled);
            EXPECT_EQ(item.ticked, j == 11);
            seen[(size_t) j] = true;
        }
        ++subMenus;
    }
    // Ten sub-menus of eleven items each. The seen flags confirm that no factory preset is left
    // out of the tree.
    EXPECT_EQ(subMenus, 10);
    for (int j = 0; j < numFactoryPresets; ++j)
        EXPECT_TRUE(seen[(size_t) j]) << j;

    // Exact texts at both ends and at the ticked item.
    juce::PopupMenu::MenuItemIterator it(menu);
    // A fresh iterator starts again from the top: the first sub-menu is algorithm 0, the second
    // algorithm 1.
    ASSERT_TRUE(it.next());
    const auto plate = itemsOf(*it.getItem().subMenu);
    EXPECT_EQ(plate.front().text, "001  Studio Plate");
    EXPECT_EQ(plate.front().id, 1);
    ASSERT_TRUE(it.next());
    const auto hall = itemsOf(*it.getItem().subMenu);
    EXPECT_EQ(hall.front().id, 12);
    EXPECT_EQ(hall.front().text, "012  Concert Hall");
    EXPECT_TRUE(hall.front().ticked);
}

TEST_F(EditorMenuTest, PresetMenuResults)
{
    // Result is what the menu returns. 0 and −1 are dismissals and leave program 44 with no
    // announcement. Otherwise program = result − 1 (1 → 0, 12 → 11, 110 → 109), and 111 and 5000
    // are held at 109, which still differs from 44 and so still announces.
    const struct {
        int result, program;
        int announcements;
    } rows[] = { { 0, 44, 0 },     { -1, 44, 0 },     { 1, 0, 1 },       { 12, 11, 1 },
                 { 110, 109, 1 }, { 111, 109, 1 }, { 5000, 109, 1 } };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.result);
        // The tick brings the knob to 44. The count is reset afterwards because setCurrentProgram
        // itself announces a program change.
        processor.setCurrentProgram(44);
        editor.timerCallback();
        host.programAnnouncements = 0;
        editor.presetMenuResult(r.result);
        EXPECT_EQ(processor.getCurrentProgram(), r.program);
        EXPECT_EQ(host.programAnnouncements, r.announcements);
        EXPECT_EQ(host.otherAnnouncements, 0);
        // The preset knob must match the new program straight away, without waiting for a tick.
        EXPECT_EQ(A::presetKnob(editor).getValue(), (double) r.program);
    }
    // The chosen program's values are in place.
    editor.presetMenuResult(12);
    // Result 12 selects program 11, which sits in the second sub-menu, so its algorithm value is
    // 1.
    EXPECT_EQ(processor.apvts.getRawParameterValue("algorithm")->load(), 1.0f);
}

TEST_F(EditorMenuTest, AlgorithmMenuItemsAndTick)
{
    auto* algorithm = processor.apvts.getParameter("algorithm");
    // convertTo0to1 turns the plain choice index 3 into the parameter's normalised value. The
    // fourth item (id 4) should then carry the tick.
    algorithm->setValueNotifyingHost(algorithm->convertTo0to1(3.0f));
    const auto items = itemsOf(editor.buildAlgorithmMenu());
    ASSERT_EQ(items.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(items[(size_t) i].id, i + 1);
        // For index 1 this gives the exact text checked below.
        EXPECT_EQ(items[(size_t) i].text, choices::algorithms[i] + "  -  " + choices::algorithmBlurbs[i]);
        EXPECT_TRUE(items[(size_t) i].enabled);
        EXPECT_EQ(items[(size_t) i].ticked, i == 3);
    }
    EXPECT_EQ(items[1].text, "Hall  -  Concert hall with early reflections");
}

TEST_F(EditorMenuTest, AlgorithmMenuResults)
{
    auto* algorithm = processor.apvts.getParameter("algorithm");
    const int index = algorithm->getParameterIndex();
    const struct {
        int result;
        float value;
        bool edited;
    } rows[] = { { 0, 2, false }, { -7, 2, false }, { 6, 5, true }, { 1, 0, true }, { 10, 9, true }, { 11, 9, true } };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.result);
        // Each row starts from algorithm 2. The edit list is cleared after this set, because the
        // set itself reports an edit.
        algorithm->setValueNotifyingHost(algorithm->convertTo0to1(2.0f));
        host.edits.clear();
        editor.algorithmMenuResult(r.result);
        EXPECT_EQ(processor.apvts.getRawParameterValue("algorithm")->load(), r.value);
        if (r.edited) {
            ASSERT_EQ(host.edits.size(), 1u);
            EXPECT_EQ(host.edits[0].first, index);
        } else {
            EXPECT_TRUE(host.edits.empty());
        }
    }
    // The algorithm menu moves a parameter only; the current program stays at its starting value
    // of 0.
    EXPECT_EQ(processor.getCurrentProgram(), 0); // no program change
}

TEST_F(EditorMenuTest, PresetKnobSelectsOtherProgramsOnly)
{
    auto& knob = A::presetKnob(editor);
    // The tick copies the program into the knob; the knob's value is the program index itself.
    processor.setCurrentProgram(20);
    editor.timerCallback();
    EXPECT_EQ(knob.getValue(), 20.0);

    // The same program: nothing happens.
    knob.setValue(20.0, juce::sendNotificationSync);
    knob.onValueChange();
    EXPECT_EQ(host.programAnnouncements, 0);

    knob.setValue(21.0, juce::sendNotificationSync);
    EXPECT_EQ(processor.getCurrentProgram(), 21);
    EXPECT_EQ(host.programAnnouncements, 1);
    knob.setValue(109.0, juce::sendNotificationSync);
    EXPECT_EQ(processor.getCurrentProgram(), 109);
    EXPECT_EQ(host.programAnnouncements, 2);

    // selectProgram limits the index itself.
    editor.selectProgram(-5);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    editor.selectProgram(400);
    EXPECT_EQ(processor.getCurrentProgram(), 109);
    EXPECT_EQ(knob.getValue(), 109.0);
    EXPECT_EQ(host.programAnnouncements, 4);
}

// The screen opens the menus: clicks on its header, a click on the
// algorithm key. The menus are shown for real here (no modal loop runs;
// they close again when the editor goes).
TEST(EditorMenuLifetime, MenusOpenedFromTheScreenAndKeysCloseWithTheEditor)
{
    // Real windows are shown here, so X errors from the test display are tolerated.
    oqtest::tolerateXErrors();
    OrvikProcessor processor;
    auto* modal = juce::ModalComponentManager::getInstance();
    // Twenty rounds cycle through the three ways of opening a menu. Each opener is repeated to
    // catch anything left behind from an earlier editor.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto editor = std::make_unique<OrvikEditor>(processor);
        auto& screen = A::screen(*editor);
        oqtest::render(*editor); // the screen's hit areas
        switch (round % 3) {
        case 0: screen.mouseUp(oqtest::mouseAt(screen, 150, 40)); break;
        case 1: screen.mouseUp(oqtest::mouseAt(screen, 450, 40)); break;
        default: A::algorithmKey(*editor).onClick(); break;
        }
        // Exactly one modal component should exist: the open menu, drawn with the editor's own
        // look-and-feel.
        auto* menu = A::openMenu(*editor);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(modal->getNumModalComponents(), 1);
        EXPECT_TRUE(menu->isShowing());
        EXPECT_EQ(&menu->getLookAndFeel(), &A::lnf(*editor));

        // SafePointer clears itself when the window is deleted, so the menu's end can be observed
        // without touching freed memory.
        juce::Component::SafePointer<juce::Component> window(menu);
        // Destroying the editor must dismiss the menu's modal state at once. The window object
        // itself goes only after pending messages run.
        editor.reset();
        EXPECT_EQ(modal->getNumModalComponents(), 0);
        oqtest::pumpMessages(20); // the menu's own clean-up and its (now empty-handed) callback
        EXPECT_EQ(window.getComponent(), nullptr);
        // The late callback must not select a program.
        EXPECT_EQ(processor.getCurrentProgram(), 0);
    }
}

// The same callback, kept past the editor's end: it does nothing.
TEST(EditorMenuLifetime, ResultAfterTheEditorIsGoneDoesNothing)
{
    OrvikProcessor processor;
    // The callback is copied out of the editor so it can outlive it.
    std::function<void(int)> callback;
    {
        OrvikEditor editor(processor);
        callback = A::presetMenuCallback(editor);
        callback(0); // dismissed while the editor lives: nothing
        EXPECT_EQ(processor.getCurrentProgram(), 0);
        // Result 3 means program 2 (result − 1).
        callback(3); // a choice while it lives: applied
        EXPECT_EQ(processor.getCurrentProgram(), 2);
    }
    // Had this been applied, it would select program 11; the program must stay at 2.
    callback(12);
    EXPECT_EQ(processor.getCurrentProgram(), 2);
}

} // namespace
