/*
 * Tests how the activation slider turns a stored number into a shown one and when it writes back.
 * The fixture plays the store: the binding reads one variable, and each write is also logged.
 * While the knob is held, the value lives in a draft; release, reset or hiding ends the draft with
 * one write, and a change from elsewhere drops it with none.
 */
#include "Features/SnapIsland/Settings/SnapIslandActivationSlider.h"

#include "Features/Settings/Views/SettingsAnchors.h"

#include <QApplication>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace Vorazar {
namespace {

class ActivationSliderFixture : public ::testing::Test {
protected:
    // Replaces the slider with one bound to the stored value. The write log is not cleared, so a
    // test that calls this twice sees the writes of both sliders in order.
    void make(const QString &title, double initial, double step)
    {
        stored = initial;
        slider = std::make_unique<SnapIslandActivationSlider>(
            title,
            SettingsBinding<double>{[this] { return stored; },
                                    [this](const double &v) {
                                        stored = v;
                                        writes.push_back(v);
                                    }},
            step, SettingsEnvironment{InterfaceTypography(QApplication::font()), {}});
    }

    // Positions are slider steps, not pixels. An empty list is a press without movement, and with
    // release false the knob stays held when this returns.
    void drag(std::initializer_list<int> positions, bool release = true)
    {
        slider->slider().setSliderDown(true);
        for (const int position : positions)
            slider->slider().setSliderPosition(position);
        if (release)
            slider->slider().setSliderDown(false);
    }

    // The slider's binding reaches the two members above it. Members are destroyed in reverse
    // order, so the slider goes while both still exist.
    double stored = 0;
    std::vector<double> writes;
    std::unique_ptr<SnapIslandActivationSlider> slider;
};

struct ShownValueCase {
    const char *title;
    double stored;
    const char *header;
    const char *accessibilityValue;
    bool resetEnabled;
};

TEST_F(ActivationSliderFixture, StoredValuesAreShownClampedWithoutBeingWritten)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values are limited to a range and cut to whole pixels for display: 1000 shows 600, 10 shows
    // 40 and 199.9 shows 199. NaN shows the default. Reset is enabled by the stored value, so it
    // stays available for NaN although the default is what is shown.
    const ShownValueCase cases[] = {
        {"Width", 1000, "600 px", "600 pixels", true}, {"Width", 199.9, "199 px", "199 pixels", true},
        {"Width", 200, "200 px", "200 pixels", false}, {"Width", nan, "200 px", "200 pixels", true},
        {"Depth", nan, "96 px", "96 pixels", true},    {"Depth", 10, "40 px", "40 pixels", true},
    };
    for (const ShownValueCase &c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.stored));
        make(QString::fromLatin1(c.title), c.stored, QString::fromLatin1(c.title) == "Width" ? 20 : 4);
        EXPECT_EQ(slider->headerValue(), c.header);
        EXPECT_EQ(slider->slider().accessibleDescription(), c.accessibilityValue);
        EXPECT_EQ(slider->resetButton().isEnabled(), c.resetEnabled);
        EXPECT_TRUE(writes.empty());
    }
    // The loop ended on a Depth case, so these are the depth slider's names.
    EXPECT_EQ(slider->slider().accessibleName(), "Activation area depth");
    EXPECT_EQ(slider->resetButton().accessibleName(), "Restore default activation depth");
    EXPECT_EQ(settingsAnchorTitle(*slider), "Activation depth");
}

TEST_F(ActivationSliderFixture, PressAndReleaseWithoutMovingWritesTheShownValue)
{
    make(QStringLiteral("Width"), std::numeric_limits<double>::quiet_NaN(), 20);
    drag({});
    EXPECT_EQ(writes, std::vector<double>{200});
    make(QStringLiteral("Width"), 1000, 20);
    drag({});
    EXPECT_EQ(writes, (std::vector<double>{200, 600}));
}

TEST_F(ActivationSliderFixture, ADragIsStoredOnceOnRelease)
{
    make(QStringLiteral("Width"), 200, 20);
    // Width starts at 120 and each step adds 20, so the drag passes 220 and 280 and ends at 120 +
    // 10 * 20 = 320. Only that last value is written, and only on release.
    drag({5, 8, 10}, false);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(slider->headerValue(), "320 px");
    EXPECT_TRUE(slider->resetButton().isEnabled());
    slider->slider().setSliderDown(false);
    EXPECT_EQ(writes, std::vector<double>{320});
    EXPECT_FALSE(slider->draft().draft);
}

TEST_F(ActivationSliderFixture, ResetIsEnabledDuringADragFromTheDefault)
{
    make(QStringLiteral("Depth"), 96, 4);
    EXPECT_FALSE(slider->resetButton().isEnabled());
    // The press alone opens a draft, so reset is enabled even though the stored value is still the
    // default.
    drag({}, false);
    EXPECT_TRUE(slider->resetButton().isEnabled());
    slider->resetButton().click();
    EXPECT_EQ(writes, std::vector<double>{96});
    EXPECT_FALSE(slider->draft().draft);
}

TEST_F(ActivationSliderFixture, AChangeElsewhereDropsTheDraftAndMovesTheHeldKnob)
{
    make(QStringLiteral("Width"), 200, 20);
    drag({10}, false);
    // Changes the store behind the slider's back, as another part of the program would. The
    // refresh must prefer 400 to the draft of 320, and the later release must not write the old
    // draft over it.
    stored = 400;
    slider->refresh();
    EXPECT_EQ(slider->headerValue(), "400 px");
    EXPECT_EQ(slider->slider().value(), (400 - 120) / 20) << "the knob shows the stored value";
    slider->slider().setSliderDown(false);
    EXPECT_TRUE(writes.empty());
}

TEST_F(ActivationSliderFixture, HidingMidDragStoresTheDraft)
{
    make(QStringLiteral("Width"), 200, 20);
    // The widget has to be shown first, since hiding one that was never shown sends no hide event.
    // Step 2 is 120 + 2 * 20 = 160.
    slider->show();
    drag({2}, false);
    slider->hide();
    EXPECT_EQ(writes, std::vector<double>{160});
}

} // namespace
} // namespace Vorazar
