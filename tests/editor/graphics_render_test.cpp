// Not run by CTest (disabled): scripts/render_editor.sh runs these to write
// the README's picture of the editor and to time the paints.
#include "editor/images.h"
#include "editor/plugin_editor.h"
#include "graphics_helpers.h"
#include "test_access.h"

#include "plugin/choices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace {

using A = EditorTestAccess;

// An editor as a host shows it: after its first timer tick, which writes the
// knobs' captions and values, and with the meters showing a signal.
struct ShownEditor {
    ShownEditor()
    {
        editor.timerCallback();
        A::inLevel(editor) = 0.32f;
        A::outLevel(editor) = 0.56f;
    }

    // Members are built in declaration order, so proc exists before editor takes a reference to
    // it; swapping these two lines would hand the editor an unbuilt processor.
    OrvikProcessor proc;
    OrvikEditor editor { proc };
};

TEST(GraphicsRender, DISABLED_EditorPicture)
{
    ShownEditor shown;
    const auto image = oqtest::render(shown.editor);
    // Without OQ_EDITOR_PICTURE the picture goes through savePng like the other graphics tests;
    // with it, the path is resolved against the working directory.
    const char* target = std::getenv("OQ_EDITOR_PICTURE");
    if (target == nullptr) {
        oqtest::savePng(image, "editor_picture");
        return;
    }
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(target));
    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream appends to an existing file, so the old picture is deleted first to
    // avoid writing a PNG after stale bytes.
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk()) << target;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    std::cout << "wrote " << file.getFullPathName() << "\n";
}

// Mean wall time of one call of paint, in microseconds.
double meanMicroseconds(int runs, const std::function<void()>& paint)
{
    paint(); // warm caches and glyphs
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        paint();
    // The warm-up call is excluded from the timing, and runs must be positive: with 200 runs
    // taking 40000 us in total this returns 200 us.
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / runs;
}

TEST(GraphicsRender, DISABLED_PaintTimes)
{
    ShownEditor shown;
    auto& editor = shown.editor;
    auto& screen = A::screen(editor);
    const int runs = 200;
    // One software ARGB image is shared by every paint below, so allocating a target never falls
    // inside a timed loop.
    juce::Image target(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());

    std::cout << "paint times (mean of " << runs << " paints, software renderer)\n";
    for (int page = 0; page < 6; ++page) {
        screen.page = page;
        const double graphic = meanMicroseconds(runs, [&] {
            juce::Graphics g(target);
            // Times only the page's drawing into a fixed rectangle, to compare against the whole
            // screen's paint on the next line.
            oqui::ScreenTestAccess::drawGraphic(screen, g, { 169.68f, 105.0f, 228.64f, 168.0f });
        });
        const double whole = meanMicroseconds(runs, [&] {
            juce::Graphics g(target);
            screen.paintEntireComponent(g, true);
        });
        std::cout << "  screen page " << choices::pages[page] << ": whole screen " << whole << " us, page graphic "
                  << graphic << " us\n";
    }
    // The page is reset to 0 so the editor timings below all see the same screen state.
    screen.page = 0;
    const double panel = meanMicroseconds(runs, [&] {
        juce::Graphics g(target);
        editor.paint(g);
    });
    const double meters = meanMicroseconds(runs, [&] {
        juce::Graphics g(target);
        // Clipping to the meter rectangle measures what a paint limited to the meters costs.
        g.reduceClipRegion(A::meterArea(editor));
        editor.paint(g);
    });
    // Only runs / 4, that is 50 paints, since this one includes every child.
    const double whole = meanMicroseconds(runs / 4, [&] {
        juce::Graphics g(target);
        editor.paintEntireComponent(g, true);
    });
    std::cout << "  editor paint (panel only): " << panel << " us\n"
              << "  editor paint clipped to the meters: " << meters << " us\n"
              << "  whole editor with all children: " << whole << " us\n";
    // Five timed calls after one warm-up; dividing by 1000 turns microseconds into milliseconds.
    const double planet = meanMicroseconds(5, [] { oqui::makePlanet(); });
    const double grainTime = meanMicroseconds(5, [] { oqui::makeGrain(1100, 790); });
    std::cout << "  once per editor: makePlanet " << planet / 1000.0 << " ms, makeGrain " << grainTime / 1000.0
              << " ms\n";
}

} // namespace
