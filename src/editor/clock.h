#pragma once

#include <juce_core/juce_core.h>

namespace oqui {

// The editor's millisecond clock (JUCE's wrapping 32-bit counter). Tests swap
// it to step through blink phases and timeouts, the wrap-around included.
using MillisecondClock = juce::uint32 (*)();
inline MillisecondClock millisecondClock = &juce::Time::getMillisecondCounter;

inline juce::uint32 nowMs() { return millisecondClock(); }

} // namespace oqui
