// One screen paint and one whole-editor paint per page, into software
// images the size of each, and one idle timer tick.
#include "editor/plugin_editor.h"
#include "plugin/plugin_processor.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace {

// What a tick finds while audio runs: a playing loop and moving meters.
struct Setup {
    Setup()
    {
        processor.prepareToPlay(48000.0, 512);
        auto& looper = processor.engine.looper;
        looper.publishedState = 2;
        looper.publishedLength = 96000;
        looper.publishedPosition = 30000;
        processor.inputPeak = 0.4f;
        processor.outputPeak = 0.3f;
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
