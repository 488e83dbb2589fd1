#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

struct WindowDescriptor;

// Which App Exposé cards may be captured, and which thumbnails survive a new card list.
namespace AppExposeThumbnailPolicy {

// What a card is, as far as its thumbnail goes.
struct Identity {
    QString id;
    std::int32_t processIdentifier = 0;
    std::optional<std::uint32_t> windowID;
    std::optional<std::uint32_t> captureWindowID;
    std::optional<QSet<std::uint32_t>> matchingWindowIDs;

    bool operator==(const Identity &) const = default;
};

QList<Identity> fingerprint(const QList<WindowDescriptor> &windows);
// The windows certainly known as one window-server window: only these are captured.
QList<WindowDescriptor> captureRequests(const QList<WindowDescriptor> &windows);
// The capturable windows of `from` whose identity occurs unchanged in `in`.
QList<WindowDescriptor> currentCaptureRequests(const QList<WindowDescriptor> &from, const QList<WindowDescriptor> &in);
QSet<QString> retainedThumbnailIDs(const QList<WindowDescriptor> &from, const QList<WindowDescriptor> &in);

} // namespace AppExposeThumbnailPolicy

} // namespace Vorazar
