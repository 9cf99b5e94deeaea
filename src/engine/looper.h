#pragma once

#include <atomic>
#include <vector>

namespace oq {

enum LooperState : int { empty = 0, recording = 1, playing = 2, overdub = 3, stopped = 4 };
enum LooperCommand : int { recPlayDub = 1, stop = 2, erase = 3 };

// Stereo loop recorder of up to 60 s in front of the chain. The editor
// pushes commands (one producer); the audio thread drains them at the
// start of each block (one consumer) and publishes its state.
class Looper {
public:
    std::vector<float> bufferL;
    std::vector<float> bufferR;
    float loopSampleRate = 48000.0f;
    float loopGain = 0.0f;
    float gainCoeff = 0.0f;
    int fadeLength = 192;
    int loopLength = 0;
    int loopPosition = 0;
    int looperState = empty;
    bool erasePending = false;
    int commandQueue[32] = {};
    std::atomic<int> commandRead { 0 };
    std::atomic<int> commandWrite { 0 };
    std::atomic<int> publishedState { 0 };
    std::atomic<int> publishedLength { 0 };
    std::atomic<int> publishedPosition { 0 };

    // Published by prepare so other threads can read them while it runs.
    std::atomic<float> publishedSampleRate { 48000.0f };
    std::atomic<int> publishedCapacity { 0 };

    void prepare(float sampleRate);
    void process(float* left, float* right, int numSamples) noexcept;
    // Message thread only; a full queue drops the command.
    void pushCommand(int command) noexcept;

    // Race-free reads for the editor.
    float getLoopSampleRate() const noexcept { return publishedSampleRate.load(std::memory_order_acquire); }
    int getCapacity() const noexcept { return publishedCapacity.load(std::memory_order_acquire); }

private:
    void applyCommand(int command) noexcept;
    void finishRecording(int nextState) noexcept;
};

} // namespace oq
