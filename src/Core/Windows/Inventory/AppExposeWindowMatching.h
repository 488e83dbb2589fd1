#pragma once

#include "Core/Windows/Inventory/WindowMetadataMatcher.h"

#include <QList>
#include <QSet>

#include <cstdint>
#include <optional>

namespace Vorazar::AppExposeWindowPolicy {

// How surely an accessibility window is known as window-server windows.
struct MetadataMatchEvidence {
    // The group's windows when the group can be represented, else the window's own candidates.
    QSet<std::uint32_t> windowIDs;
    // Every accessibility window of the group can have its own window-server window.
    bool canRepresent = false;
    // The one window-server window that certainly is this window.
    std::optional<std::uint32_t> captureWindowID;

    bool operator==(const MetadataMatchEvidence &) const = default;
};

// The numbers of the request's eligible candidates (same process, a close frame).
QSet<std::uint32_t> matchGroupWindowIDs(const WindowMetadataMatchRequest &request,
                                        const QList<WindowMetadataMatchCandidate> &candidates);
// One evidence per request, in request order. Requests linked by shared candidates form a group;
// a group can be represented when a matching gives each of its requests its own window.
QList<MetadataMatchEvidence> metadataMatchEvidence(const QList<WindowMetadataMatchRequest> &requests,
                                                   const QList<WindowMetadataMatchCandidate> &candidates);
// An exact window number overrides any grouping; without one the evidence stays as it is.
std::optional<MetadataMatchEvidence> resolvedMatchEvidence(std::optional<MetadataMatchEvidence> evidence,
                                                           std::optional<std::uint32_t> exactWindowID);

} // namespace Vorazar::AppExposeWindowPolicy
