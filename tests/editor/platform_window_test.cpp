// A real window on the display: its refresh timer rests while nothing is to
// be painted (our JUCE patch), and a repaint still reaches the screen after
// it has rested.
#include "editor_helpers.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace {

struct CountsPaints : juce::Component {
    int paints = 0;
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::black);
    }
};

TEST(PlatformWindow, PaintsARepaintAfterResting)
{
    oqtest::tolerateXErrors();
    CountsPaints c;
    c.setSize(120, 80);
    c.addToDesktop(0);
    c.setVisible(true);
    // The first frame, then past the 3 s after which an idle window lets go
    // of its image and its timer rests.
    oqtest::pumpMessages(3600);
    ASSERT_GT(c.paints, 0);

    const int before = c.paints;
    c.repaint();
    oqtest::pumpMessages(250);
    EXPECT_GT(c.paints, before);
    c.removeFromDesktop();
}

} // namespace
