#pragma once

#include "engine/engine.h"
#include "engine/engine_params.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

inline constexpr int numParameters = 29;

// The 29 live values in parameter-tree order ("algorithm" .. "trails").
using LiveValues = std::array<float, numParameters>;

// The engine's per-block record from the live values: the two choices
// truncated and limited, switches on above 0.5, the rest unchanged.
oq::EngineParams makeEngineParams(const LiveValues& values) noexcept;

class OrvikProcessor : public juce::AudioProcessor {
public:
    OrvikProcessor();
    ~OrvikProcessor() override = default;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // Programs and state: programs_state.cpp.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // One read of each live value, as the next block takes them.
    LiveValues readLiveValues() const noexcept;
    // False when a parameter id of the live-value table is missing from the tree.
    bool allLiveValuesResolved() const noexcept;

    juce::AudioProcessorValueTreeState apvts;
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    oq::Engine engine;
    std::atomic<int> currentProgram { 0 };

private:
    std::array<std::atomic<float>*, numParameters> rawParams {};
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvikProcessor)
};
