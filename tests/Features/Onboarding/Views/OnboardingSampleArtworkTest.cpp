/*
 * Checks how the onboarding samples' artwork is rendered, kept and handed out. Two tests give the
 * artwork a counting renderer that wraps the real static render functions and can return null
 * images first, which shows when a render runs and that a failed one is tried again. The others
 * use the default renderers and look at sizes, single pixels and the window descriptors. Icon
 * pixels are at twice the point positions, as the icon is drawn at 2x.
 */
#include "Features/Onboarding/Views/OnboardingSampleArtwork.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// Counts the renders and fails the first `failures` of each kind.
struct CountingArtworkRenderer {
    int iconRenders = 0;
    int thumbnailRenders = 0;
    // Compared with each counter on its own, so 1 fails the first icon and the first thumbnail.
    // The lambdas read it when they run, which lets a test raise it between renders.
    int failures = 0;

    // The lambdas hold this, so the counter has to outlive the artwork built from them.
    OnboardingSampleArtwork::Renderers renderers()
    {
        return {[this](OnboardingSampleApp app) {
                    return ++iconRenders <= failures ? QImage() : OnboardingSampleArtwork::renderIcon(app);
                },
                [this](OnboardingSampleApp app) {
                    return ++thumbnailRenders <= failures ? QImage() : OnboardingSampleArtwork::renderThumbnail(app);
                }};
    }
};

double meanLightness(const QImage &image)
{
    double sum = 0;
    int count = 0;
    // Samples every seventh pixel both ways: 720 × 490 gives 103 × 70 = 7210 samples. The image
    // must not be empty, as the sum is divided by the count.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            sum += image.pixelColor(x, y).lightnessF();
            ++count;
        }
    }
    return sum / count;
}

} // namespace

TEST(OnboardingSampleArtworkTest, ImagesRenderOnceAndAreKept)
{
    CountingArtworkRenderer counter;
    OnboardingSampleArtwork artwork(counter.renderers());
    const auto first = artwork.icon(OnboardingSampleApp::notes);
    const auto second = artwork.icon(OnboardingSampleApp::notes);
    ASSERT_TRUE(first && second);
    // Equal cache keys mean shared image data, so a second, identical render would not pass.
    EXPECT_EQ(first->cacheKey(), second->cacheKey());
    EXPECT_EQ(counter.iconRenders, 1);
    ASSERT_TRUE(artwork.thumbnail(OnboardingSampleApp::notes));
    ASSERT_TRUE(artwork.thumbnail(OnboardingSampleApp::notes));
    EXPECT_EQ(counter.thumbnailRenders, 1);
    ASSERT_TRUE(artwork.icon(OnboardingSampleApp::mail));
    EXPECT_EQ(counter.iconRenders, 2) << "one per app";
}

TEST(OnboardingSampleArtworkTest, TheIconIs128PointsAt2x)
{
    const auto geometry = OnboardingSampleIcon::geometry(QSizeF(128, 128));
    // The inset is 6 % of 128 on each side, which leaves 128 - 2 × 7.68 = 112.64 for the tile.
    EXPECT_NEAR(geometry.tile.left(), 7.68, 1e-9);
    EXPECT_NEAR(geometry.tile.top(), 7.68, 1e-9);
    EXPECT_NEAR(geometry.tile.width(), 112.64, 1e-9);
    EXPECT_NEAR(geometry.cornerRadius, 28.8, 1e-9);
    EXPECT_NEAR(geometry.symbolSize, 61.44, 1e-9);

    OnboardingSampleArtwork artwork;
    const auto icon = artwork.icon(OnboardingSampleApp::browser);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSize(256, 256));
    EXPECT_EQ(icon->devicePixelRatio(), 2);
    EXPECT_EQ(icon->pixelColor(4, 4).alpha(), 0) << "outside the tile";
    // Pixel 14 is point 7, just outside the tile's left edge at 7.68 points, or pixel 15.36.
    EXPECT_EQ(icon->pixelColor(14, 128).alpha(), 0) << "inside the 7.68-point inset";
    const QColor top = icon->pixelColor(128, 26);
    const QColor expected = iconColors(OnboardingSampleApp::browser)[0];
    EXPECT_NEAR(top.redF(), expected.redF(), 0.08);
    EXPECT_NEAR(top.blueF(), expected.blueF(), 0.08);
}

TEST(OnboardingSampleArtworkTest, TheThumbnailIsDarkUnderALightPalette)
{
    // The palette belongs to the whole application; without putting it back, later tests would run
    // under the light one.
    const QPalette saved = QApplication::palette();
    QPalette light = saved;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(light);

    OnboardingSampleArtwork artwork;
    for (OnboardingSampleApp app : allOnboardingSampleApps) {
        SCOPED_TRACE(rawValue(app).toStdString());
        const auto thumbnail = artwork.thumbnail(app);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->size(), QSize(720, 490));
        EXPECT_EQ(thumbnail->devicePixelRatio(), 1);
        EXPECT_LT(meanLightness(*thumbnail), 0.3);
        const QColor firstDot = thumbnail->pixelColor(20, 19);
        EXPECT_GT(firstDot.red(), 200) << "full-strength red";
    }
    QApplication::setPalette(saved);
}

TEST(OnboardingSampleArtworkTest, DescriptorsPresentTheSampleWindows)
{
    OnboardingSampleArtwork artwork;
    const WindowDescriptor mail = artwork.descriptor(OnboardingSampleApp::mail);
    EXPECT_EQ(mail.id, QStringLiteral("mail"));
    EXPECT_EQ(mail.appName, QStringLiteral("Mail"));
    EXPECT_EQ(mail.title, QStringLiteral("Inbox"));
    EXPECT_EQ(mail.processIdentifier, 0);
    EXPECT_EQ(mail.bundleIdentifier, std::nullopt);
    EXPECT_EQ(mail.windowID, std::nullopt);
    EXPECT_FALSE(mail.element.has_value());
    EXPECT_FALSE(mail.isMinimized);
    EXPECT_EQ(mail.frame, Rect(0, 0, 0, 0));
    // The descriptor hands out the same kept image as icon(), not a render of its own.
    EXPECT_EQ(mail.icon.cacheKey(), artwork.icon(OnboardingSampleApp::mail)->cacheKey());
    EXPECT_EQ(artwork.descriptor(OnboardingSampleApp::browser).title, QStringLiteral("Project board"));
}

TEST(OnboardingSampleArtworkTest, AFailedRenderIsNotKept)
{
    CountingArtworkRenderer counter;
    counter.failures = 1;
    OnboardingSampleArtwork artwork(counter.renderers());
    EXPECT_EQ(artwork.icon(OnboardingSampleApp::music), std::nullopt);
    EXPECT_TRUE(artwork.icon(OnboardingSampleApp::music).has_value());
    EXPECT_EQ(counter.iconRenders, 2);

    counter.failures = 3; // the next icon render fails too
    // The counter carries over: two icon renders have run, so the third fails (3 <= 3) and the
    // fourth succeeds. No thumbnail has been rendered yet, so the first one fails too.
    OnboardingSampleArtwork failing(counter.renderers());
    EXPECT_TRUE(failing.descriptor(OnboardingSampleApp::notes).icon.isNull());
    EXPECT_FALSE(failing.descriptor(OnboardingSampleApp::notes).icon.isNull());
    EXPECT_EQ(failing.thumbnail(OnboardingSampleApp::notes), std::nullopt);
}
