#pragma once

#include <QSet>

#include <cstdint>
#include <optional>

namespace Vorazar::AppExposeTargetPolicy {

// The application App Exposé shows; times in seconds. A Dock selection counts until its expiry,
// inclusive; then a single thumbnail owner, a fresh application switch, the session's earlier
// answer, the frontmost and the previous frontmost application, in that order.
std::optional<std::int32_t> applicationPID(std::optional<std::int32_t> dockSelectionPID, double dockSelectionExpiresAt,
                                           std::optional<std::int32_t> sessionPID,
                                           const QSet<std::int32_t> &thumbnailPIDs,
                                           std::optional<std::int32_t> frontmostPID,
                                           std::optional<std::int32_t> previousPID, double now);

} // namespace Vorazar::AppExposeTargetPolicy
