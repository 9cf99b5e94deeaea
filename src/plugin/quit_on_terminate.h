#pragma once

// Makes SIGTERM quit the standalone application the way its window's close
// button does, so the audio device is closed and the settings (device setup
// and processor state) are saved. JUCE only handles SIGINT; without this a
// session logout or a service manager would kill the application outright.
// Message thread; installs once per process; does nothing off Linux.
void quitOnTerminate();
