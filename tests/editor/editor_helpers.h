#pragma once

// Shared by the editor and screen tests: a hand-driven millisecond clock,
// synthetic mouse releases and a message pump that runs no modal loop.
#include "editor/clock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace juce {
// JUCE's own Linux message pump step (its plug-in clients use it the same way).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace oqtest {

// Replaces the editor's millisecond counter while it lives.
class ManualClock {
public:
    explicit ManualClock(juce::uint32 start = 1000) : previous(oqui::millisecondClock)
    {
        now() = start;
        oqui::millisecondClock = [] { return now(); };
    }
    ~ManualClock() { oqui::millisecondClock = previous; }

    void set(juce::uint32 t) { now() = t; }
    void advance(juce::uint32 ms) { now() += ms; }
    juce::uint32 get() const { return now(); }

private:
    static juce::uint32& now()
    {
        static juce::uint32 value = 0;
        return value;
    }
    oqui::MillisecondClock previous;
};

// A left-button release at (x, y) in c's coordinates.
inline juce::MouseEvent mouseAt(juce::Component& c, int x, int y)
{
    const juce::Point<float> p((float) x, (float) y);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, juce::Time::getCurrentTime(), p,
                            juce::Time::getCurrentTime(), 1, false);
}

// Windows opened on a bare X server (no window manager, as under xvfb-run)
// draw harmless X errors, and Xlib's default handler ends the process on
// the first. A host installs a tolerant handler; these tests do the same.
inline void tolerateXErrors()
{
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);
    static const bool installed = [] {
        if (void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
            if (auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler")))
                setHandler([](void*, void*) { return 0; });
        return true;
    }();
    (void) installed;
}

// Delivers the messages already queued (async updates, callbacks), for up to
// the given time, without entering any modal loop.
inline void pumpMessages(int milliseconds = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while ((juce::int32)(end - juce::Time::getMillisecondCounter()) > 0)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

} // namespace oqtest
