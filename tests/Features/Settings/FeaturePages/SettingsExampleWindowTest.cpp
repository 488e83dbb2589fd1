/*
 * Checks the made-up windows that settings examples draw in place of real ones. Each sample
 * supplies the text for a full-size document image and for a thumbnail, and can also be turned
 * into a window descriptor. The drawing tests read single pixels back, so they depend on the 440
 * by 280 document size and on its half-scale thumbnail.
 */
#include "Features/Settings/FeaturePages/SettingsExampleWindow.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

TEST(SettingsExampleWindow, SamplesInTheirOrder)
{
    const auto &samples = SettingsExampleWindow::samples();
    ASSERT_EQ(samples.size(), 3);
    const struct {
        const char *id;
        const char *title;
        const char *appName;
        const char *symbol;
        const char *heading;
    } expected[] = {
        {"example-notes", "Project notes", "Notes", "note.text", "Weekend project"},
        {"example-list", "Shopping list", "Notes", "note.text", "Shopping list"},
        {"example-files", "Documents", "File Manager", "folder", "Documents"},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(samples[i].id, expected[i].id);
        EXPECT_EQ(samples[i].title, expected[i].title);
        EXPECT_EQ(samples[i].appName, expected[i].appName);
        EXPECT_EQ(samples[i].symbol, expected[i].symbol);
        // Asserted before front() is called, which needs a list that is not empty.
        ASSERT_EQ(samples[i].lines.size(), 4);
        EXPECT_EQ(samples[i].lines.front(), expected[i].heading);
    }
}

TEST(SettingsExampleWindow, DescriptorStandsForTheSample)
{
    // The descriptor belongs to no running window, so the process identifier is 0 and the element
    // and window IDs are unset. Its frame has the size of the rendered document.
    const auto window = SettingsExampleWindow::samples()[2].descriptor();
    EXPECT_EQ(window.id, "example-files");
    EXPECT_EQ(window.processIdentifier, 0);
    EXPECT_EQ(window.appName, "File Manager");
    EXPECT_EQ(window.title, "Documents");
    EXPECT_FALSE(window.bundleIdentifier);
    EXPECT_FALSE(window.icon.isNull());
    EXPECT_EQ(window.frame, Rect(0, 0, 440, 280));
    EXPECT_FALSE(window.isMinimized);
    EXPECT_FALSE(window.element);
    EXPECT_FALSE(window.windowID);
    EXPECT_FALSE(window.appExposeCaptureWindowID);
    EXPECT_FALSE(window.appExposeMatchGroupWindowIDs);
    EXPECT_TRUE(window.appExposeMatchGroupCanRepresent);
    EXPECT_FALSE(window.isOnOtherSpace);
    EXPECT_FALSE(window.spaceName);
}

// True only if every pixel in row y is fully transparent. It works on an image that was cleared
// before painting, where any alpha means that something was drawn.
bool exampleRowIsEmpty(const QImage &image, int y)
{
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, y)) != 0)
            return false;
    }
    return true;
}

TEST(SettingsExampleThumbnail, HalfScaleLeavesTheBottomTwentyPointsEmpty)
{
    QImage image(220, 160, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this fill the empty rows could not be told
    // from painted ones.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        SettingsExampleThumbnail::paint(painter, QRectF(0, 0, 220, 160), SettingsExampleWindow::samples()[0]);
    }
    EXPECT_FALSE(exampleRowIsEmpty(image, 70));
    EXPECT_FALSE(exampleRowIsEmpty(image, 138));
    // Half of 440 by 280 is 220 by 140, which leaves 20 of the 160 rows free at the bottom. The
    // check starts at 141, a row past the edge.
    for (int y = 141; y < 160; ++y)
        ASSERT_TRUE(exampleRowIsEmpty(image, y)) << y;
    // The document reaches the right edge: full width at half scale.
    EXPECT_NE(qAlpha(image.pixel(218, 70)), 0);
}

TEST(SettingsExampleDocument, RendersAtFullSizeInBothAppearances)
{
    const auto &sample = SettingsExampleWindow::samples()[1];
    const QImage light = SettingsExampleDocument::render(sample, false);
    const QImage dark = SettingsExampleDocument::render(sample, true);
    EXPECT_EQ(light.size(), QSize(440, 280));
    EXPECT_NE(light.pixel(220, 270), dark.pixel(220, 270));
}

} // namespace
