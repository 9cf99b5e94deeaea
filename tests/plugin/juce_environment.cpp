// One JUCE message manager and GUI for the whole test run: the parameter
// tree's timer, the VST3 host and the editor's components need it. Only the
// editor tests open windows and need a display.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace {

class JuceEnvironment : public ::testing::Environment {
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

} // namespace
