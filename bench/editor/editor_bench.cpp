// One screen paint and one whole-editor paint per page, into software
// images the size of each, one timer tick, and a tick with the paint it
// leaves the window to do, idle and while a loop plays.
#include "editor/plugin_editor.h"
#include "plugin/plugin_processor.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace {

// What a tick finds while audio runs (a playing loop and moving meters), or
// with the editor open and nothing playing.
struct Setup {
    explicit Setup(bool playing = true)
    {
        processor.prepareToPlay(48000.0, 512);
        if (playing) {
            auto& looper = processor.engine.looper;
            looper.publishedState = 2;
            looper.publishedLength = 96000;
            looper.publishedPosition = 30000;
            processor.inputPeak = 0.4f;
            processor.outputPeak = 0.3f;
        }
        editor = std::make_unique<OrvikEditor>(processor);
    }

    juce::Component& screen() { return *editor->getChildComponent(0); }

    OrvikProcessor processor;
    std::unique_ptr<OrvikEditor> editor;
};

void paintInto(benchmark::State& state, juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state) {
        juce::Graphics g(image);
        c.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelData());
    }
}

void screenPaint(benchmark::State& state)
{
    Setup s;
    s.editor->setPage((int) state.range(0));
    s.editor->timerCallback();
    paintInto(state, s.screen());
}

void editorPaint(benchmark::State& state)
{
    Setup s;
    s.editor->setPage((int) state.range(0));
    s.editor->timerCallback();
    paintInto(state, *s.editor);
}

// What a host redraws on every tick: the editor clipped to the screen and
// the meters, the rectangles the timer marks dirty.
void tickRepaint(benchmark::State& state)
{
    Setup s;
    s.editor->setPage((int) state.range(0));
    s.editor->timerCallback();
    juce::RectangleList<int> dirty(s.screen().getBounds());
    dirty.add({ 890, 50, 160, 28 });
    juce::Image image(juce::Image::ARGB, s.editor->getWidth(), s.editor->getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state) {
        juce::Graphics g(image);
        g.reduceClipRegion(dirty);
        s.editor->paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelData());
    }
}

// The areas the editor asks its window to repaint; the window paints them
// later, the editor clipped to them.
struct DirtyRegion : juce::CachedComponentImage {
    explicit DirtyRegion(juce::Component& c) : owner(c) {}

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        region.add(owner.getLocalBounds());
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        region.add(area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& owner;
    juce::RectangleList<int> region;
};

// One tick and the paint it leaves the window to do. Idle (argument 0):
// nothing the editor shows changes, so nothing is painted. Playing
// (argument 1): the loop's position and the peaks move on every tick.
void tickAndPaint(benchmark::State& state)
{
    const bool playing = state.range(0) != 0;
    Setup s(playing);
    s.editor->setVisible(true); // a hidden component asks for no repaints
    auto* dirty = new DirtyRegion(*s.editor);
    s.editor->setCachedComponentImage(dirty);
    s.editor->timerCallback();
    auto& looper = s.processor.engine.looper;
    juce::Image image(juce::Image::ARGB, s.editor->getWidth(), s.editor->getHeight(), true, juce::SoftwareImageType());
    int64_t painted = 0;
    for (auto _ : state) {
        if (playing) {
            looper.publishedPosition = (looper.publishedPosition.load() + 512) % 96000;
            s.processor.inputPeak = s.processor.inputPeak.load() == 0.4f ? 0.6f : 0.4f;
        }
        dirty->region.clear();
        s.editor->timerCallback();
        if (!dirty->region.isEmpty()) {
            ++painted;
            juce::Graphics g(image);
            g.reduceClipRegion(dirty->region);
            s.editor->paintEntireComponent(g, true);
        }
        benchmark::DoNotOptimize(image.getPixelData());
    }
    state.counters["painted"] = benchmark::Counter((double) painted, benchmark::Counter::kAvgIterations);
}

void idleTick(benchmark::State& state)
{
    Setup s;
    s.editor->timerCallback();
    for (auto _ : state)
        s.editor->timerCallback();
}

BENCHMARK(screenPaint)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(editorPaint)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(tickRepaint)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(idleTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(tickAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
