/*
 * Records and plays back a stereo loop for the audio thread, driven by commands that another
 * thread queues. pushCommand writes into a 32-slot ring buffer. At the start of each block,
 * process drains the ring and applies each command to the looper state machine, then handles the
 * block sample by sample: record, play with a smoothed gain, or overdub. At the end of the block
 * it publishes state, length and position through atomics. prepare must run first, because process
 * does nothing while the buffers are empty.
 */
#include "engine/looper.h"

#include <algorithm>
#include <cmath>

namespace oq {

void Looper::prepare(float rate)
{
    // Sixty seconds of samples per channel, at least one: 48000 Hz gives 2,880,000.
    const int size = std::max((int) (60.0f * rate), 1);
    if (rate == loopSampleRate && (int) bufferL.size() == size)
        return; // same rate: the loop survives

    // Withdraw the capacity first so a reader never pairs it with the old rate.
    publishedCapacity.store(0, std::memory_order_release);
    loopSampleRate = rate;
    bufferL.assign((size_t) size, 0.0f);
    bufferR.assign((size_t) size, 0.0f);
    // f is 4 ms in samples, 192 at 48000 Hz. It sets the edge fade length, which never drops below
    // 8, and the time constant of the playback gain's one-pole glide.
    const float f = loopSampleRate * 0.004f;
    fadeLength = (int) f >= 9 ? (int) f : 8;
    gainCoeff = std::exp(-1.0f / f);
    loopGain = 0.0f;
    loopLength = 0;
    loopPosition = 0;
    looperState = empty;
    erasePending = false;
    publishedState.store(0, std::memory_order_release);
    publishedLength.store(0, std::memory_order_release);
    publishedPosition.store(0, std::memory_order_release);
    publishedSampleRate.store(rate, std::memory_order_release);
    publishedCapacity.store(size, std::memory_order_release);
}

void Looper::pushCommand(int command) noexcept
{
    const int w = commandWrite.load(std::memory_order_relaxed);
    // One slot always stays unused so that full and empty can be told apart, so at most 31
    // commands wait.
    const int next = (w + 1) % 32;
    if (next == commandRead.load(std::memory_order_acquire))
        return; // full: dropped
    // The slot is written before the release store of the index, so the consumer's acquire load
    // sees the command.
    commandQueue[w] = command;
    commandWrite.store(next, std::memory_order_release);
}

void Looper::finishRecording(int nextState) noexcept
{
    // At this point loopPosition counts the samples recorded.
    loopLength = loopPosition;
    loopPosition = 0;
    // Anything under 50 ms (2400 samples at 48000 Hz) is discarded.
    if (loopLength < (int) (loopSampleRate * 0.05f)) {
        looperState = empty; // too short to be a loop
        loopLength = 0;
        return;
    }
    // Both ends ramp linearly over n samples, with k running from 0 to (n-1)/n, so the loop's
    // first and last samples become zero and the seam does not click. The quarter-length cap keeps
    // the two ramps from overlapping.
    const int n = std::min(loopLength / 4, fadeLength);
    for (int j = 0; j < n; ++j) {
        const float k = (float) j / (float) n;
        const int tail = loopLength - 1 - j;
        bufferL[(size_t) j] *= k;
        bufferL[(size_t) tail] *= k;
        bufferR[(size_t) j] *= k;
        bufferR[(size_t) tail] *= k;
    }
    // Playback starts at full gain with no fade-in, while a stopped loop starts silent.
    loopGain = nextState == stopped ? 0.0f : 1.0f;
    looperState = nextState;
}

void Looper::applyCommand(int command) noexcept
{
    if (command == erase) {
        // A take still being recorded is dropped at once. Any other loop only stops here, and
        // process clears it once the fade-out has reached silence.
        if (looperState == recording) {
            looperState = empty;
            loopLength = 0;
            loopPosition = 0;
        } else if (looperState != empty) {
            erasePending = true;
            looperState = stopped;
        }
        return;
    }

    // A command that arrives before that fade finishes completes the erase first. For example,
    // playing, then erase, then recPlayDub starts a new recording from empty.
    if (erasePending) {
        erasePending = false;
        looperState = empty;
        loopLength = 0;
        loopPosition = 0;
        loopGain = 0.0f;
    }

    if (command == recPlayDub) {
        switch (looperState) {
        case empty:
            looperState = recording;
            loopLength = 0;
            loopPosition = 0;
            break;
        case recording: finishRecording(playing); break;
        case playing: looperState = overdub; break;
        case overdub: looperState = playing; break;
        // A stopped loop restarts from its beginning, and process glides its gain back up from
        // wherever it was.
        case stopped:
            loopPosition = 0;
            looperState = playing;
            break;
        default: break;
        }
    } else if (command == stop) {
        if (looperState == recording)
            finishRecording(stopped);
        else if (looperState == playing || looperState == overdub)
            looperState = stopped;
    }
}

namespace {
// Keeps an overdubbed sample below full scale.
inline float saturate(float x) noexcept
{
    // Values under 0.9 in magnitude pass through unchanged, and larger ones go through tanh, which
    // stays below 1.
    return std::fabs(x) < 0.9f ? x : std::tanh(x);
}
} // namespace

void Looper::process(float* left, float* right, int numSamples) noexcept
{
    // Before prepare, even queued commands wait.
    if (bufferL.empty())
        return;

    // commandWrite is reloaded on every pass, so commands pushed during the drain are applied in
    // this block too.
    for (int r = commandRead.load(std::memory_order_relaxed); r != commandWrite.load(std::memory_order_acquire);
         r = commandRead.load(std::memory_order_relaxed)) {
        applyCommand(commandQueue[r]);
        commandRead.store((r + 1) % 32, std::memory_order_release);
    }

    const int capacity = (int) bufferL.size();
    for (int i = 0; i < numSamples; ++i) {
        const float inL = left[i];
        // With no right channel, the left input stands in for it, and only left gets output.
        const float inR = right != nullptr ? right[i] : inL;
        if (looperState == recording) {
            bufferL[(size_t) loopPosition] = inL;
            bufferR[(size_t) loopPosition] = inR;
            // A full buffer ends the take automatically, with a loop as long as the capacity.
            if (++loopPosition >= capacity)
                finishRecording(playing);
            // While recording, the output is the unchanged input.
            continue;
        }
        if (loopLength <= 0)
            continue;

        const float target = looperState == playing || looperState == overdub ? 1.0f : 0.0f;
        // The gain moves toward target by the factor gainCoeff each sample, covering about 63% of
        // the way in 4 ms.
        loopGain = (loopGain - target) * gainCoeff + target;
        // Once the fade-out is below 1e-5, the loop rewinds to its start, and any pending erase
        // completes here.
        if (target == 0.0f && loopGain < 0.00001f) {
            loopGain = 0.0f;
            loopPosition = 0;
            if (erasePending) {
                erasePending = false;
                looperState = empty;
                loopLength = 0;
            }
            continue;
        }
        const size_t pos = (size_t) loopPosition;
        const float l = bufferL[pos];
        const float r = bufferR[pos];
        left[i] = inL + loopGain * l;
        if (right != nullptr)
            right[i] = inR + loopGain * r;
        if (looperState == overdub) {
            // Overdub reads the old sample into l before it replaces it with input plus loop.
            bufferL[pos] = saturate(inL + l);
            bufferR[pos] = saturate(inR + r);
        }
        if (++loopPosition >= loopLength)
            loopPosition = 0;
    }

    publishedState.store(looperState, std::memory_order_release);
    // While recording, the reported length is the count recorded so far.
    publishedLength.store(looperState == recording ? loopPosition : loopLength, std::memory_order_release);
    publishedPosition.store(loopPosition, std::memory_order_release);
}

} // namespace oq
