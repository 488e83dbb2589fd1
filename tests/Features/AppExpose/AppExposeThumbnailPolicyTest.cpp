/*
 * Checks which window cards are chosen for capture and which thumbnails carry over when the card
 * list changes. The cards are built by hand in thumbnailCard, passed through the static functions
 * of AppExposeThumbnailPolicy and compared by id, so no window system takes part. A card qualifies
 * when its own number, its capture window and a match group holding just that number agree.
 */
#include "Features/AppExpose/AppExposeThumbnailPolicy.h"

#include "Core/Windows/WindowDescriptor.h"

#include "Features/AppExpose/AppExposeTestSupport.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// A card whose match group, capture window and own number are given.
WindowDescriptor thumbnailCard(const QString &id, std::optional<std::uint32_t> windowID,
                               std::optional<std::uint32_t> capture, std::optional<QSet<std::uint32_t>> group)
{
    WindowDescriptor window;
    window.id = id;
    window.processIdentifier = 7;
    window.windowID = windowID;
    window.appExposeCaptureWindowID = capture;
    window.appExposeMatchGroupWindowIDs = group;
    return window;
}

} // namespace

TEST(AppExposeThumbnailPolicyTest, OnlyCertainWindowsAreCaptured)
{
    const QList windows{
        thumbnailCard("certain", 5, 5, QSet<std::uint32_t>{5}),
        thumbnailCard("second number", 5, 5, QSet<std::uint32_t>{5, 6}),
        thumbnailCard("other capture", 5, 6, QSet<std::uint32_t>{6}),
        thumbnailCard("no number", std::nullopt, 5, QSet<std::uint32_t>{5}),
        thumbnailCard("no group", 5, 5, std::nullopt),
        thumbnailCard("no capture", 5, std::nullopt, QSet<std::uint32_t>{5}),
    };
    // Five of the six cards drop out. For example, "second number" captures window 5, but its
    // group {5, 6} holds more than that window.
    EXPECT_EQ(Testing::appExposeDescriptorIDs(AppExposeThumbnailPolicy::captureRequests(windows)),
              QStringList{"certain"});
}

TEST(AppExposeThumbnailPolicyTest, ThumbnailsSurviveOnlyUnchangedCapturableCards)
{
    const QList before{
        thumbnailCard("kept", 1, 1, QSet<std::uint32_t>{1}),
        thumbnailCard("regrouped", 2, 2, QSet<std::uint32_t>{2}),
        thumbnailCard("gone", 3, 3, QSet<std::uint32_t>{3}),
        thumbnailCard("uncertain", 4, std::nullopt, QSet<std::uint32_t>{4, 9}),
    };
    const QList after{
        thumbnailCard("uncertain", 4, std::nullopt, QSet<std::uint32_t>{4, 9}),
        thumbnailCard("regrouped", 2, std::nullopt, QSet<std::uint32_t>{2, 8}),
        thumbnailCard("kept", 1, 1, QSet<std::uint32_t>{1}),
    };
    // "kept" has the same values in both lists. "regrouped" went from group {2} to {2, 8} and lost
    // its capture window, "gone" is missing from the second list, and "uncertain" has no capture
    // window in either.
    EXPECT_EQ(AppExposeThumbnailPolicy::retainedThumbnailIDs(before, after), QSet<QString>{"kept"});
    EXPECT_EQ(Testing::appExposeDescriptorIDs(AppExposeThumbnailPolicy::currentCaptureRequests(before, after)),
              QStringList{"kept"});

    // Same identities in another order: a different fingerprint, the same thumbnails kept.
    EXPECT_NE(AppExposeThumbnailPolicy::fingerprint(before), AppExposeThumbnailPolicy::fingerprint(after));
    QList reordered{before[1], before[0], before[2], before[3]};
    // "uncertain" stays out although it did not change, because a card must also be capturable to
    // keep a thumbnail.
    EXPECT_EQ(AppExposeThumbnailPolicy::retainedThumbnailIDs(before, reordered),
              (QSet<QString>{"kept", "regrouped", "gone"}));
    EXPECT_EQ(AppExposeThumbnailPolicy::fingerprint(before), AppExposeThumbnailPolicy::fingerprint(QList(before)));
}
