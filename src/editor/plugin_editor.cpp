/*
 * Builds and runs the plugin's panel. The constructor wires the screen, four page knobs, the
 * preset knob, page keys, toggle keys and three looper footswitches to the processor. resized
 * stacks them in bands: header, screen with knobs, page keys around the preset knob, and looper. A
 * 33 ms timer polls the parameter tree, the current program, the looper state and the peak levels,
 * and repaints only what changed. Menus open asynchronously, and their results reach member
 * functions through a callback that stops working once the editor is gone.
 */
#include "editor/plugin_editor.h"

#include "editor/clock.h"
#include "editor/images.h"
#include "editor/palette.h"
#include "plugin/choices.h"
#include "plugin/factory_presets.h"
#include "plugin/plugin_processor.h"

#include <cmath>

namespace {

// The highest program index, used both for the preset knob's range and by selectProgram's clamp.
constexpr int lastProgram = numFactoryPresets - 1;
// How long the CLEAR switch LED flashes after a press.
constexpr juce::uint32 clearFlashMs = 500;

// The preset knob turns through 290 degrees centred on straight up: from
// 215 degrees (145 short of the top) to 505 (145 past it, one turn on).
const float presetArcStart = juce::degreesToRadians(215.0f);
const float presetArcEnd = juce::degreesToRadians(505.0f);

} // namespace

OrvikEditor::OrvikEditor(OrvikProcessor& processor)
    : juce::AudioProcessorEditor(processor), proc(processor), screen(processor)
{
    // Children take their look and feel from this editor unless they set their own.
    setLookAndFeel(&lnf);
    addAndMakeVisible(screen);
    screen.onPresetClick = [this] { showPresetMenu(); };
    screen.onAlgorithmClick = [this] { showAlgorithmMenu(); };
    screen.onPageClick = [this](int index) { setPage(index); };

    // Each knob records which slot the user touched and when, so the screen can highlight it.
    // setPage clears this to -1.
    for (int i = 0; i < (int) knobs.size(); ++i) {
        knobs[(size_t) i].onChange = [this, i] {
            screen.activeKnob = i;
            screen.activeKnobTime = oqui::nowMs();
            screen.repaint();
        };
        addAndMakeVisible(knobs[(size_t) i]);
    }

    presetKnob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    presetKnob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    presetKnob.setRotaryParameters(presetArcStart, presetArcEnd, true);
    // One step per program. The 900 px drag sensitivity spreads the whole range over 900 pixels of
    // mouse travel.
    presetKnob.setRange(0.0, (double) lastProgram, 1.0);
    presetKnob.setMouseDragSensitivity(900);
    // These properties tell the look and feel to draw the preset face with a ring of dots.
    presetKnob.getProperties().set("style", "preset");
    presetKnob.getProperties().set("scale", "dots");
    // Silent, so building the knob doesn't call selectProgram.
    presetKnob.setValue(proc.getCurrentProgram(), juce::dontSendNotification);
    presetKnob.onValueChange = [this] {
        // The value is rounded, and only a step to a different program reloads anything.
        const int v = juce::roundToInt(presetKnob.getValue());
        if (v != proc.getCurrentProgram())
            selectProgram(v);
    };
    addAndMakeVisible(presetKnob);

    for (int i = 0; i < choices::pages.size(); ++i) {
        // One key per page name, and key i opens page i. resized places them three on each side of
        // the preset knob.
        auto* key = pageKeys.add(new oqui::KeyButton(choices::pages[i]));
        key->onClick = [this, i] { setPage(i); };
        addAndMakeVisible(key);
    }

    algorithmKey.onClick = [this] { showAlgorithmMenu(); };
    addAndMakeVisible(algorithmKey);

    killDryKey.setClickingTogglesState(true);
    addAndMakeVisible(killDryKey);
    // The attachments keep each toggle and its parameter in step in both directions.
    killDryAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(proc.apvts, "killDry", killDryKey);
    freezeKey.setClickingTogglesState(true);
    addAndMakeVisible(freezeKey);
    freezeAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(proc.apvts, "freeze", freezeKey);

    loopSwitches[0].caption = "REC / PLAY / DUB";
    loopSwitches[1].caption = "STOP LOOP";
    loopSwitches[2].caption = "ERASE LOOP";
    loopSwitches[0].onPress = [this] { recPlayDubPressed(); };
    loopSwitches[1].onPress = [this] { stopPressed(); };
    loopSwitches[2].onPress = [this] { erasePressed(); };
    for (auto& s : loopSwitches)
        addAndMakeVisible(s);

    planetImage = oqui::makePlanet();
    setSize(1100, 790);
    // The grain image is made after setSize because it is sized to the editor.
    grainImage = oqui::makeGrain(getWidth(), getHeight());
    // Binds the knobs before the first timer tick needs them.
    setPage(0);
    // 33 ms gives about 30 ticks a second.
    startTimer(33);
}

OrvikEditor::~OrvikEditor()
{
    setLookAndFeel(nullptr);
    // A menu left open would outlive us; its callback already checks for
    // that, and closing it spares the user a menu that can do nothing.
    if (openMenu != nullptr)
        juce::PopupMenu::dismissAllActiveMenus();
}

void OrvikEditor::resized()
{
    using R = juce::Rectangle<int>;
    // Inside a 16 px margin and an 18 px bottom strip, bands stack top to bottom: a 52 px header,
    // a 6 px gap, 330 px for screen and knobs, 148 px for keys and the preset knob, a 14 px gap,
    // then the looper.
    R face = getLocalBounds().reduced(16);
    face.removeFromBottom(18);
    R inner = face.reduced(34, 22);

    R header = inner.removeFromTop(52);
    inner.removeFromTop(6);
    logoArea = header.removeFromLeft(430);
    meterArea = header.removeFromRight(160).withSizeKeepingCentre(160, 28);
    // Keys are taken from the right end of the header moving left, each a gap then a width,
    // centred 38 px tall. So from the right come KILL DRY, FREEZE, then ALGORITHM.
    const auto takeKey = [&header](int gap, int width) {
        header.removeFromRight(gap);
        return header.removeFromRight(width).withSizeKeepingCentre(width, 38);
    };
    killDryKey.setBounds(takeKey(14, 104));
    freezeKey.setBounds(takeKey(8, 104));
    algorithmKey.setBounds(takeKey(8, 120));

    R top = inner.removeFromTop(330);
    // A 200 px column on each side holds two knobs: the upper one in 165 px, the lower one in the
    // rest.
    R left = top.removeFromLeft(200);
    R right = top.removeFromRight(200);
    screen.setBounds(top.reduced(16, 4));
    knobs[0].setBounds(left.removeFromTop(165).reduced(8, 2));
    knobs[1].setBounds(left.reduced(8, 2));
    knobs[2].setBounds(right.removeFromTop(165).reduced(8, 2));
    knobs[3].setBounds(right.reduced(8, 2));

    const R band = inner.removeFromTop(148);
    // The preset column is 150 px wide and centred in the band, with an 18 px label strip at its
    // foot.
    R column = band.withTrimmedLeft((band.getWidth() - 150) / 2).withWidth(150);
    presetLabelArea = column.removeFromBottom(18);
    presetKnob.setBounds(column.withSizeKeepingCentre(128, 128));
    // The key areas sit left and right of the column, 40 px from the outer edge and 20 px from the
    // column.
    const R keyParts[2] = { band.withRight(column.getX()).withTrimmedLeft(40).withTrimmedRight(20),
                            band.withLeft(column.getRight()).withTrimmedLeft(20).withTrimmedRight(40) };
    for (int k = 0; k < pageKeys.size(); ++k) {
        // Keys 0 to 2 go left and 3 to 5 go right, each in a third of its area. For example, k = 4
        // takes the middle slot on the right.
        const R& part = keyParts[k / 3];
        const int slotWidth = part.getWidth() / 3;
        const R slot = part.withX(part.getX() + (k % 3) * slotWidth).withWidth(slotWidth);
        pageKeys[k]->setBounds(slot.reduced(3, 0).withSizeKeepingCentre(slot.getWidth() - 6, 42));
    }

    inner.removeFromTop(14);
    looperArea = inner;
    // Each 170 px switch is centred in a third of the looper area, which is inset 120 px on both
    // sides.
    const R row = looperArea.reduced(120, 0);
    const int slotWidth = row.getWidth() / 3;
    for (int i = 0; i < (int) loopSwitches.size(); ++i)
        loopSwitches[(size_t) i].setBounds(row.getX() + i * slotWidth + (slotWidth - 170) / 2, row.getY(), 170,
                                           row.getHeight());
}

void OrvikEditor::setPage(int newPage)
{
    // Out-of-range pages are clamped, and the knob highlight is dropped with the old page.
    page = juce::jlimit(0, oqui::numPages - 1, newPage);
    screen.page = page;
    screen.activeKnob = -1;
    for (int i = 0; i < (int) knobs.size(); ++i)
        knobs[(size_t) i].attach(proc.apvts, oqui::pageParams[page][i]);
    for (int i = 0; i < pageKeys.size(); ++i) {
        pageKeys[i]->lit = i == page;
        pageKeys[i]->repaint();
    }
    // The default key has page -1, which matches no real page, so the next tick rebuilds the knob
    // texts.
    slotTextKey = {};
    screen.repaint();
}

void OrvikEditor::timerCallback()
{
    const int alg = oqui::algorithmIndex(proc.apvts);

    // Knob texts, made afresh only when what they show has changed.
    SlotTextKey key { page, alg, {} };
    for (int i = 0; i < oqui::slotsPerPage; ++i)
        key.values[(size_t) i] = oqui::rawValue(proc.apvts, oqui::pageParams[page][i]);
    if (!(key == slotTextKey)) {
        slotTextKey = key;
        for (int i = 0; i < (int) knobs.size(); ++i) {
            auto& knob = knobs[(size_t) i];
            const juce::String id = oqui::pageParams[page][i];
            juce::String caption = oqui::slotLabel(id, alg, proc.apvts);
            juce::String valueText = oqui::slotValue(id, alg, proc.apvts);
            // Only a knob whose caption or value actually changed repaints.
            if (caption != knob.label || valueText != knob.valueText) {
                knob.label = std::move(caption);
                knob.valueText = std::move(valueText);
                knob.repaint();
            }
        }
    }

    const int program = proc.getCurrentProgram();
    // Not while the user holds the knob, so a program change from the host doesn't fight a drag.
    // The update is silent, so it never calls selectProgram.
    if (!presetKnob.isMouseButtonDown() && juce::roundToInt(presetKnob.getValue()) != program)
        presetKnob.setValue(program, juce::dontSendNotification);

    const juce::uint32 now = oqui::nowMs();
    const int st = proc.engine.looper.publishedState.load();
    const bool recording = st == oq::recording;
    // While recording, the LED blinks 250 ms on and 250 ms off in coral. Playing and overdub keep
    // it lit, in green and amber.
    loopSwitches[0].setLed(recording ? (now / 250u) % 2u == 0u : (st == oq::playing || st == oq::overdub),
                           recording ? oqui::col::coral : st == oq::overdub ? oqui::col::amber : oqui::col::green);
    loopSwitches[1].setLed(st == oq::stopped, oqui::col::teal);
    // Elapsed time since the press, so the flash survives the counter's wrap.
    if (clearFlashArmed && (juce::uint32)(now - (clearFlashUntil - clearFlashMs)) >= clearFlashMs)
        clearFlashArmed = false;
    // While armed, the LED toggles every 80 ms.
    loopSwitches[2].setLed(clearFlashArmed && (now / 80u) % 2u == 0u, oqui::col::coral);

    // Repaints a key only when its lit state flips.
    const auto setLit = [](oqui::KeyButton& k, bool lit) {
        if (k.lit != lit) {
            k.lit = lit;
            k.repaint();
        }
    };
    setLit(freezeKey, oqui::rawValue(proc.apvts, "freeze") > 0.5f);
    setLit(killDryKey, oqui::rawValue(proc.apvts, "killDry") > 0.5f);

    // A non-finite peak would hold the meter for good; it reads as silence.
    const auto peak = [](const std::atomic<float>& p) {
        const float v = p.load();
        return std::isfinite(v) ? v : 0.0f;
    };
    // A meter jumps straight up to a new peak and otherwise falls by 15% a tick: 1.0, 0.85,
    // 0.7225.
    inLevel = juce::jmax(inLevel * 0.85f, peak(proc.inputPeak));
    outLevel = juce::jmax(outLevel * 0.85f, peak(proc.outputPeak));

    const std::array<oqui::MeterLook, 2> look { oqui::meterLook(inLevel), oqui::meterLook(outLevel) };
    // Only the meter strip repaints, clipped to the editor, and only when either meter's look
    // changes.
    if (look != meterLook) {
        meterLook = look;
        const auto meters = meterArea.getIntersection(getLocalBounds());
        if (!meters.isEmpty())
            repaint(meters);
    }
    // The screen gets the same timestamp the LEDs used.
    screen.refresh(now);
}

void OrvikEditor::selectProgram(int index)
{
    // The host is told the program changed. The knob then shows the program the processor reports,
    // not the requested index.
    proc.setCurrentProgram(juce::jlimit(0, lastProgram, index));
    proc.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withProgramChanged(true));
    presetKnob.setValue(proc.getCurrentProgram(), juce::dontSendNotification);
    screen.repaint();
}

juce::PopupMenu OrvikEditor::buildPresetMenu()
{
    const int current = proc.getCurrentProgram();
    juce::PopupMenu menu;
    // One submenu per algorithm lists its factory presets. Item ids are index + 1 because 0 means
    // dismissed. Labels are padded to three digits, so preset index 7 reads "008", and the current
    // preset is ticked.
    for (int a = 0; a < choices::algorithms.size(); ++a) {
        juce::PopupMenu programs;
        for (int j = 0; j < numFactoryPresets; ++j)
            if (factoryPresets[j].algorithm == a)
                programs.addItem(j + 1, juce::String(j + 1).paddedLeft('0', 3) + "  " + factoryPresets[j].name, true,
                                 j == current);
        menu.addSubMenu(choices::algorithms[a], programs, true);
    }
    return menu;
}

void OrvikEditor::presetMenuResult(int result)
{
    // Zero or less means dismissed. jmin keeps an id past the list on the last preset.
    if (result > 0)
        selectProgram(juce::jmin(result, numFactoryPresets) - 1);
}

juce::PopupMenu OrvikEditor::buildAlgorithmMenu()
{
    const int current = oqui::algorithmIndex(proc.apvts);
    juce::PopupMenu menu;
    // Item ids are choice index + 1, and the current algorithm is ticked.
    for (int i = 0; i < choices::algorithms.size(); ++i)
        menu.addItem(i + 1, choices::algorithms[i] + "  -  " + choices::algorithmBlurbs[i], true, i == current);
    return menu;
}

void OrvikEditor::algorithmMenuResult(int result)
{
    if (result <= 0)
        return;
    if (auto* parameter = proc.apvts.getParameter("algorithm"))
        parameter->setValueNotifyingHost(parameter->convertTo0to1((float) (result - 1)));
}

void OrvikEditor::showPresetMenu() { showMenu(buildPresetMenu(), screen, &OrvikEditor::presetMenuResult); }

void OrvikEditor::showAlgorithmMenu()
{
    showMenu(buildAlgorithmMenu(), algorithmKey, &OrvikEditor::algorithmMenuResult);
}

std::function<void(int)> OrvikEditor::menuCallback(MenuHandler handler)
{
    // The SafePointer turns null once the editor is deleted, and a late result is then dropped.
    return [editor = juce::Component::SafePointer<OrvikEditor>(this), handler](int result) {
        if (auto* e = editor.getComponent())
            (e->*handler)(result);
    };
}

void OrvikEditor::showMenu(juce::PopupMenu menu, juce::Component& target, MenuHandler handler)
{
    // withDeletionCheck makes the menu close if the editor is deleted while it is showing.
    menu.setLookAndFeel(&lnf);
    auto* modal = juce::ModalComponentManager::getInstance();
    // Counting modal components before and after finds the window this call added. If none was
    // added, openMenu keeps its old value.
    const int modalBefore = modal->getNumModalComponents();
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target).withDeletionCheck(*this),
                       menuCallback(handler));
    // The menu window is the newest modal component.
    if (modal->getNumModalComponents() > modalBefore)
        openMenu = modal->getModalComponent(0);
}

void OrvikEditor::recPlayDubPressed()
{
    // The state the press leads to, by the state before it.
    static constexpr const char* next[] = { "RECORDING", "PLAYING", "OVERDUB", "PLAYING", "PLAYING" };
    auto& looper = proc.engine.looper;
    // The state is read before the command is pushed, so the message describes the transition from
    // what is shown now.
    const int st = looper.publishedState.load();
    looper.pushCommand(oq::recPlayDub);
    screen.showMessage(next[juce::jlimit(0, 4, st)]);
}

void OrvikEditor::stopPressed()
{
    auto& looper = proc.engine.looper;
    // Stop does nothing on an empty looper, not even a message.
    if (looper.publishedState.load() == oq::empty)
        return;
    looper.pushCommand(oq::stop);
    screen.showMessage("STOPPED");
}

void OrvikEditor::erasePressed()
{
    auto& looper = proc.engine.looper;
    if (looper.publishedState.load() != oq::empty) {
        looper.pushCommand(oq::erase);
        screen.showMessage("LOOP CLEARED");
    }
    // Armed even when there was nothing to erase, so every press flashes the LED.
    clearFlashUntil = oqui::nowMs() + clearFlashMs;
    clearFlashArmed = true;
}
