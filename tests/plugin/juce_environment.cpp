// One JUCE message manager for the whole test run: the parameter tree's
// timer and the VST3 host need it. No window is opened, so no display is
// needed.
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
