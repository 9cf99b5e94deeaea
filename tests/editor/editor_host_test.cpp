// The built VST3 opened the way a host opens it: JUCE's VST3 hosting loads
// the bundle, asks for the editor and embeds it in a window of its own.
// The picture is read back from the X server, so what is checked is what a
// user would see.
#include "editor/palette.h"
#include "editor_helpers.h"
#include "gui_fixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

juce::String bundlePath()
{
    if (const char* path = std::getenv("OQ_VST3_BUNDLE"))
        return path;
    return OQ_VST3_BUNDLE;
}

// A window's pixels as the X server holds them, children included. The
// window is redirected off screen, so other tests' windows on the same
// display cannot hide any of it.
class WindowGrabber {
public:
    explicit WindowGrabber(void* nativeWindow) : window((Window) (juce::pointer_sized_uint) nativeWindow)
    {
        x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        void* composite = dlopen("libXcomposite.so.1", RTLD_LAZY | RTLD_GLOBAL);
        if (x11 == nullptr || composite == nullptr)
            return;
        openDisplay = reinterpret_cast<decltype(openDisplay)>(dlsym(x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype(closeDisplay)>(dlsym(x11, "XCloseDisplay"));
        getImage = reinterpret_cast<decltype(getImage)>(dlsym(x11, "XGetImage"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(x11, "XSync"));
        auto redirect = reinterpret_cast<void (*)(Display*, Window, int)>(dlsym(composite, "XCompositeRedirectWindow"));
        if (openDisplay == nullptr || redirect == nullptr)
            return;
        display = openDisplay(nullptr);
        if (display != nullptr)
            redirect(display, window, 0 /* CompositeRedirectAutomatic */);
    }

    ~WindowGrabber()
    {
        if (display != nullptr)
            closeDisplay(display);
    }

    bool ready() const { return display != nullptr && getImage != nullptr && sync != nullptr; }

    juce::Image grab(int width, int height)
    {
        sync(display, False);
        XImage* xi = getImage(display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
        if (xi == nullptr)
            return {};
        juce::Image image(juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt(x, y, juce::Colour((juce::uint32) (0xff000000u | (xi->f.get_pixel(xi, x, y) & 0xffffff))));
        xi->f.destroy_image(xi);
        return image;
    }

private:
    Window window;
    void* x11 = nullptr;
    Display* display = nullptr;
    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    XImage* (*getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
};

TEST(EditorInHost, Vst3EditorOpensTicksAndCloses)
{
    oqtest::tolerateXErrors();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundlePath());
    ASSERT_EQ(found.size(), 1) << bundlePath();
    juce::String error;
    auto plugin = format.createInstanceFromDescription(*found[0], 48000.0, 512, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->prepareToPlay(48000.0, 512);
    ASSERT_TRUE(plugin->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 1100);
    EXPECT_EQ(editor->getHeight(), 790);

    // The host's window: the editor on the desktop, the plug-in's view
    // embedded in it.
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    auto* peer = editor->getPeer();
    ASSERT_NE(peer, nullptr);
    WindowGrabber grabber(peer->getNativeHandle());
    ASSERT_TRUE(grabber.ready());
    editor->setVisible(true);
    oqtest::pumpMessages(600);
    EXPECT_EQ(editor->getWidth(), 1100);
    EXPECT_EQ(editor->getHeight(), 790);

    const juce::Image opened = grabber.grab(1100, 790);
    ASSERT_TRUE(opened.isValid());
    oqtest::savePng(opened, "editor_in_host");
    EXPECT_EQ(opened.getPixelAt(2, 2), oqui::col::table);

    // FREEZE switched on by the host shows as a pill on the screen, which
    // only the editor's timer repaints: the timer runs inside the host.
    const juce::Point<int> pill(266 + 476, 100 + 290);
    EXPECT_NE(opened.getPixelAt(pill.x, pill.y), oqui::col::amber);
    auto* freeze = plugin->getParameters()[25];
    ASSERT_EQ(freeze->getName(32), "Freeze");
    freeze->setValueNotifyingHost(1.0f);
    oqtest::pumpMessages(400);
    const juce::Image frozen = grabber.grab(1100, 790);
    oqtest::savePng(frozen, "editor_in_host_frozen");
    EXPECT_EQ(frozen.getPixelAt(pill.x, pill.y), oqui::col::amber);

    editor.reset();
    oqtest::pumpMessages(100);
    EXPECT_EQ(plugin->getActiveEditor(), nullptr);
    plugin->releaseResources();
    plugin.reset();
    oqtest::pumpMessages(50);
}

} // namespace
