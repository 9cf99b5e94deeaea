/*
 * On Linux and BSD, turns SIGTERM into an ordinary application quit. The signal handler writes one
 * byte into a pipe; the message loop watches the pipe's read end, drains it, and asks the
 * application to quit. On other platforms the function does nothing.
 */
#include "plugin/quit_on_terminate.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int wakePipe[2] = { -1, -1 };

// Only async-signal-safe work here: one byte into the pipe wakes the
// message loop, which does the rest.
extern "C" void onTerminate(int)
{
    // write may change errno, which the interrupted code could still be relying on.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

void quitOnTerminate()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    if (::pipe(wakePipe) != 0)
        return;
    // Non-blocking, so a full pipe cannot stall the handler and the drain loop stops once the pipe
    // is empty. Close-on-exec keeps both ends out of child processes.
    for (int fd : wakePipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }

    juce::LinuxEventLoop::registerFdCallback(wakePipe[0], [](int fd) {
        char drain[16];
        while (::read(fd, drain, sizeof drain) > 0) {
        }
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    // Restarts system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

#else

void quitOnTerminate() {}

#endif
