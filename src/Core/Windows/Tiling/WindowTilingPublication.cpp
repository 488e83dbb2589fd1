/*
 * Reads window frames back from the window server and turns them into a yes or no on whether a
 * tiling shows at its destinations. verifyTilingPublication checks the item count, then hands a
 * read closure to the polling sequence; each call of that closure runs readPublishedFrames, which
 * yields one optional frame per item in item order, to be held against the destinations in the
 * same order. The snapshot is built from the same read and serves diagnosis alone: asking for it
 * does not change the frames returned.
 */
#include "Core/Windows/Tiling/WindowTilingPublication.h"

#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/TilingAnimation/WindowTilingInterruptionSequence.h"
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"
#include "Platform/WindowServer.h"

#include <QStringList>

namespace Vorazar::WindowTilingPublication {

namespace {

constexpr std::uint32_t singleWindowOptions =
    Platform::WindowListOption::includingWindow | Platform::WindowListOption::excludeDesktopElements;

QString describe(const std::optional<Rect> &frame)
{
    if (!frame)
        return QStringLiteral("missing");
    return QStringLiteral("x=%1,y=%2,w=%3,h=%4")
        .arg(frame->minX(), 0, 'f', 1)
        .arg(frame->minY(), 0, 'f', 1)
        .arg(frame->width(), 0, 'f', 1)
        .arg(frame->height(), 0, 'f', 1);
}

} // namespace

QList<std::optional<Rect>> readPublishedFrames(Platform::WindowServer &windowServer, const QList<Item> &items,
                                               Snapshot *snapshot)
{
    WindowOwners owners;
    QList<std::optional<Rect>> frames;
    for (const auto &item : items) {
        const auto entries = CGWindowListEntry::copy(windowServer, singleWindowOptions, item.windowID);
        std::optional<Rect> frame;
        // An ID that occurs in two items keeps the owner recorded at its first occurrence.
        bool ownerKnown = owners.contains(item.windowID);
        for (const auto &entry : entries) {
            if (entry.id != item.windowID)
                continue;
            // The owner is taken from the first entry with this ID, whichever process it names,
            // while the frame is taken only from the expected process. A window ID now held by
            // another process therefore leaves an owner but no frame, and that is how a changed
            // owner is told from a missing one.
            if (!ownerKnown) {
                owners.insert(item.windowID, entry.processIdentifier);
                ownerKnown = true;
            }
            if (!frame && entry.processIdentifier == item.ownerProcessIdentifier)
                frame = entry.frame;
        }
        frames << frame;
    }
    if (snapshot) {
        QString reason = QStringLiteral("published");
        QStringList ids;
        QStringList described;
        for (qsizetype i = 0; i < items.size(); ++i) {
            ids << QString::number(items[i].windowID);
            described << describe(frames[i]);
        }
        const auto ownerMissing = std::any_of(items.cbegin(), items.cend(),
                                              [&](const Item &item) { return !owners.contains(item.windowID); });
        const auto ownerChanged = std::any_of(items.cbegin(), items.cend(), [&](const Item &item) {
            return owners.contains(item.windowID) && owners.value(item.windowID) != item.ownerProcessIdentifier;
        });
        bool frameMismatch = false;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // The test for an absent frame must come first, because the comparison dereferences
            // it. An unread window counts as a mismatch.
            if (!frames[i]
                || !WindowProxyAnimationGeometry::framesApproximatelyMatch(*frames[i], items[i].destination, 4))
                frameMismatch = true;
        }
        // The order decides which problem is named. An item without an owner has no frame either,
        // so frameMismatch is true as well; testing it last keeps the more telling reason.
        if (ownerMissing)
            reason = QStringLiteral("published_owner_missing");
        else if (ownerChanged)
            reason = QStringLiteral("published_owner_changed");
        else if (frameMismatch)
            reason = QStringLiteral("published_frame_mismatch");
        *snapshot = {
            {QStringLiteral("publication_reason"), reason},
            {QStringLiteral("publication_window_ids"), ids.join(QLatin1Char(','))},
            {QStringLiteral("published_owners"), WindowTilingSurvivorHandoff::describeOwners(owners)},
            {QStringLiteral("published_frames"), described.join(QLatin1Char(';'))},
        };
    }
    return frames;
}

QCoro::Task<bool> verifyTilingPublication(Scheduler &scheduler, Platform::WindowServer &windowServer, QList<Item> items,
                                          qsizetype expectedCount, std::function<bool()> isCurrent,
                                          std::function<void(Snapshot)> publicationSnapshot, std::stop_token token)
{
    // Ends before the window server is read, with both counts in the snapshot.
    if (items.size() != expectedCount) {
        if (publicationSnapshot) {
            publicationSnapshot({{QStringLiteral("publication_reason"), QStringLiteral("item_count_mismatch")},
                                 {QStringLiteral("expected_count"), QString::number(expectedCount)},
                                 {QStringLiteral("observed_count"), QString::number(items.size())}});
        }
        co_return false;
    }
    QList<Rect> expected;
    for (const auto &item : items)
        expected << item.destination;
    // The closure is moved into the polling sequence and called from there, so it copies the
    // pointer and the items instead of referring to this function's parameters.
    Platform::WindowServer *const server = &windowServer;
    // Named first: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    std::function<QList<std::optional<Rect>>()> read = [server, items, publicationSnapshot] {
        if (!publicationSnapshot)
            return readPublishedFrames(*server, items);
        // A fresh snapshot for each read, so the callback hears of every poll and not just of the
        // last.
        Snapshot snapshot;
        auto frames = readPublishedFrames(*server, items, &snapshot);
        publicationSnapshot(snapshot);
        return frames;
    };
    auto polling = WindowTilingInterruptionSequence::verifyPublication(
        scheduler, std::move(expected), std::move(isCurrent), std::move(read), {}, token);
    co_return co_await std::move(polling);
}

} // namespace Vorazar::WindowTilingPublication
