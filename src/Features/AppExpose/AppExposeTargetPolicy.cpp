/*
 * Goes through the evidence for the target application from strongest to weakest and returns at
 * the first piece that decides. It keeps no state: the clock and the session's answer come from
 * the caller.
 */
#include "Features/AppExpose/AppExposeTargetPolicy.h"

namespace Vorazar::AppExposeTargetPolicy {

std::optional<std::int32_t> applicationPID(std::optional<std::int32_t> dockSelectionPID, double dockSelectionExpiresAt,
                                           std::optional<std::int32_t> sessionPID,
                                           const QSet<std::int32_t> &thumbnailPIDs,
                                           std::optional<std::int32_t> frontmostPID,
                                           std::optional<std::int32_t> previousPID, double now)
{
    if (dockSelectionPID && now <= dockSelectionExpiresAt)
        return dockSelectionPID;
    if (thumbnailPIDs.size() == 1)
        return *thumbnailPIDs.cbegin();
    // With session 10 and previous 10, a frontmost 20 wins here; a frontmost 10 falls through to
    // the session.
    if (frontmostPID && previousPID && *frontmostPID != *previousPID)
        return frontmostPID;
    if (sessionPID)
        return sessionPID;
    if (frontmostPID)
        return frontmostPID;
    return previousPID;
}

} // namespace Vorazar::AppExposeTargetPolicy
