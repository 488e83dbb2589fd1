/*
 * Checks three small policies used while a window proxy is prepared. The first decides whether a
 * failed preparation is retried, carried on or given up, from the kind of failure, the time left
 * and the captured size. The second finds the displays whose colour space differs from that of the
 * captured image and redraws the image for them. The third awaits resources and resolves a target
 * only if the run is still current. The inputs are plain values, tiny images and coroutines that
 * finish at once, so no test waits.
 */
#include "Features/Animations/WindowProxyColorMatching.h"
#include "Features/Animations/WindowProxyPreparationCompletion.h"
#include "Features/Animations/WindowProxyPreparationRecovery.h"
#include "support/AwaitTask.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vorazar;

namespace {

using namespace WindowProxyPreparationRecovery;
using Model = Platform::ColorSpace::Model;

// The limit is inclusive, at 0.03 seconds, and the time has to be finite: infinity fails just as
// NaN does, instead of counting as plenty of time.
TEST(WindowProxyPreparationRecoveryTest, MissingShadowRetriesOnlyWithThirtyMillisecondsLeft)
{
    const auto shadow = Failure::shadowMeasurementFailed();
    EXPECT_EQ(decision(shadow, 0.03, std::nullopt, false), Decision::retry);
    // An empty size would be unusable for a moved source. For a missing shadow it changes nothing.
    EXPECT_EQ(decision(shadow, 0.2, Size{0, 0}, true), Decision::retry); // size and fit not read
    EXPECT_EQ(decision(shadow, 0.0299, std::nullopt, false), Decision::fail);
    EXPECT_EQ(decision(shadow, -1, std::nullopt, false), Decision::fail);
    EXPECT_EQ(decision(shadow, infinite, std::nullopt, false), Decision::fail);
    EXPECT_EQ(decision(shadow, notANumber, std::nullopt, false), Decision::fail);
}

TEST(WindowProxyPreparationRecoveryTest, MovedSourceProceedsWithinFourPointsOfTheCapturedSize)
{
    // The origin is at zero while several observed frames start at 50, 50: only the size counts,
    // although the origin must still be a finite number.
    const Rect requested{0, 0, 1000, 800};
    const Size captured{1000, 800};
    struct Case {
        const char *name;
        Rect observed;
        Rect requested;
        std::optional<Size> size;
        bool scalesToFit;
        Decision expected;
    };
    // The limit is one-sided. A width of 1004 against 1000 passes and 1004.5 fails, but a much
    // smaller window is fine. Scaling to fit lifts the size limit, though it does not excuse an
    // empty, NaN or infinite value. Without a captured size the requested one takes its place, so
    // 1005 is 5 points over and fails.
    const Case cases[] = {
        {"4 points over", {50, 50, 1004, 804}, requested, captured, false, Decision::proceed},
        {"half a point more", {50, 50, 1004.5, 800}, requested, captured, false, Decision::fail},
        {"scaled to fit", {50, 50, 3000, 2000}, requested, captured, true, Decision::proceed},
        {"smaller", {50, 50, 10, 10}, requested, captured, false, Decision::proceed},
        {"requested size by default", {0, 0, 1005, 800}, requested, std::nullopt, false, Decision::fail},
        {"zero-width observed", {0, 0, 0, 800}, requested, captured, true, Decision::fail},
        {"NaN observed origin", {notANumber, 0, 1000, 800}, requested, captured, true, Decision::fail},
        {"infinite requested", {0, 0, 1000, 800}, {0, 0, infinite, 800}, captured, true, Decision::fail},
        {"unusable captured size", {0, 0, 1000, 800}, requested, Size{0, 800}, true, Decision::fail},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The time left is infinite in every row, which fails a missing shadow above; for a moved
        // source it does not stand in the way.
        EXPECT_EQ(decision(Failure::sourceMoved(c.observed, c.requested), infinite, c.size, c.scalesToFit), c.expected);
    }
}

// One colour all over, so any two pixels of a result can be compared. Setting the colour space
// only labels the pixels and does not convert them.
QImage image(QImage::Format format, QColorSpace space)
{
    QImage made(4, 3, format);
    made.fill(QColor(200, 40, 90));
    made.setColorSpace(space);
    return made;
}

Platform::ColorSpace rgb(QColorSpace::NamedColorSpace named) { return {Model::rgb, QColorSpace(named)}; }

TEST(WindowProxyColorMatchingTest, OnlyRgbToAnotherRgbSpaceNeedsMatching)
{
    const QImage srgb = image(QImage::Format_ARGB32, QColorSpace(QColorSpace::SRgb));
    struct Case {
        const char *name;
        QImage image;
        std::optional<Platform::ColorSpace> space;
        bool expected;
    };
    // The grey and CMYK displays carry the same Display P3 space that needs matching in the second
    // row, so the model alone turns them down. An image without a space has nothing to convert
    // from, and a missing display space nothing to convert to.
    const Case cases[] = {
        {"same space", srgb, rgb(QColorSpace::SRgb), false},
        {"other RGB space", srgb, rgb(QColorSpace::DisplayP3), true},
        {"no space given", srgb, std::nullopt, false},
        {"image without a space", image(QImage::Format_ARGB32, QColorSpace()), rgb(QColorSpace::DisplayP3), false},
        {"grey image", image(QImage::Format_Grayscale8, QColorSpace(QColorSpace::SRgb)), rgb(QColorSpace::DisplayP3),
         false},
        {"grey display", srgb, Platform::ColorSpace{Model::grey, QColorSpace(QColorSpace::DisplayP3)}, false},
        {"CMYK display", srgb, Platform::ColorSpace{Model::cmyk, QColorSpace(QColorSpace::DisplayP3)}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowProxyColorMatching::needsMatching(c.image, c.space), c.expected);
    }
}

TEST(WindowProxyColorMatchingTest, MatchingRedrawsPixelForPixelAsPremultipliedBgra)
{
    const QImage srgb = image(QImage::Format_ARGB32, QColorSpace(QColorSpace::SRgb));
    const QImage same = WindowProxyColorMatching::matched(srgb, rgb(QColorSpace::SRgb));
    // Copies of a QImage share their cache key until one is modified, so an equal key proves more
    // than equal pixels would: no new image was made.
    EXPECT_EQ(same.cacheKey(), srgb.cacheKey()); // the image itself, nothing drawn

    const QImage p3 = WindowProxyColorMatching::matched(srgb, rgb(QColorSpace::DisplayP3));
    EXPECT_EQ(p3.size(), srgb.size());
    EXPECT_EQ(p3.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(p3.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_NE(p3.pixel(0, 0), srgb.pixel(0, 0)); // the colour was converted
    // The opposite corner of the 4 by 3 image. Blending at the edges would make it differ from the
    // first pixel.
    EXPECT_EQ(p3.pixel(3, 2), p3.pixel(0, 0)); // uniformly, with no interpolation
}

TEST(WindowProxyColorMatchingTest, MapHoldsTheStageDisplaysThatNeedMatching)
{
    const QImage srgb = image(QImage::Format_ARGB32, QColorSpace(QColorSpace::SRgb));
    // Fills in just the id and the colour space, and leaves the other fields at their defaults.
    const auto screen = [](std::uint32_t id, std::optional<Platform::ColorSpace> space) {
        Platform::Screen made;
        made.displayID = id;
        made.colorSpace = std::move(space);
        return made;
    };
    const QList<Platform::Screen> screens{screen(1, rgb(QColorSpace::SRgb)), screen(2, rgb(QColorSpace::DisplayP3)),
                                          screen(3, rgb(QColorSpace::AdobeRgb)), screen(4, std::nullopt)};
    // 1 matches the image, 4 has no colour space, 9 is disconnected.
    const auto spaces = WindowProxyColorMatching::colorSpaces(srgb, {1, 2, 3, 4, 9}, screens);
    // Two of the five requested displays remain. The others drop out without an error.
    EXPECT_EQ(spaces.keys(), (QList<std::uint32_t>{2, 3}));

    const auto matched = WindowProxyColorMatching::matched(srgb, spaces);
    // ASSERT, because the lookups below need both entries.
    ASSERT_EQ(matched.keys(), (QList<std::uint32_t>{2, 3}));
    EXPECT_EQ(matched[2].colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(matched[3].colorSpace(), QColorSpace(QColorSpace::AdobeRgb));

    // A renderer that cannot draw still leaves an image for its display.
    const auto fallback = WindowProxyColorMatching::matched(
        srgb, spaces, [](const QImage &source, const Platform::ColorSpace &) { return source; });
    EXPECT_EQ(fallback.size(), 2);

    // Counts the renderer calls, to show that an empty map causes no drawing, not merely an empty
    // result.
    int rendered = 0;
    const auto none = WindowProxyColorMatching::matched(srgb, {}, [&](const QImage &source, const auto &) {
        ++rendered;
        return source;
    });
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(rendered, 0);
}

// Completes without suspending, so the tests can read its outcome straight away.
QCoro::Task<int> ready(int value) { co_return value; }

TEST(WindowProxyPreparationCompletionTest, TargetIsResolvedOnceAndOnlyWhileCurrent)
{
    using Result = std::optional<WindowProxyPreparationCompletion::Prepared<int, int>>;
    int resolved = 0;
    // The same steps run once as the current owner and once not. The resources load in both
    // rounds; only the target depends on it.
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current);
        resolved = 0;
        // The outer optional is filled when the task ends. The inner one stays empty if the run
        // was no longer current.
        std::optional<Result> out;
        into(WindowProxyPreparationCompletion::prepare<int, int>([] { return ready(7); }, [current] { return current; },
                                                                 [&] { return ++resolved; }),
             &out);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->has_value(), current);
        if (current) {
            EXPECT_EQ((*out)->resources, 7);
            // The resolver returns its own call count, so a 1 here means that the target comes
            // from the first call.
            EXPECT_EQ((*out)->target, 1);
        }
        // A run that is no longer current must not even ask for a target, so the count stays 0.
        EXPECT_EQ(resolved, current ? 1 : 0);
    }
}

} // namespace
