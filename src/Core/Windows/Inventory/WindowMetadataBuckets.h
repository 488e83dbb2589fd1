#pragma once

#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/Inventory/OtherSpaceWindowFilter.h"
#include "Core/Windows/Inventory/WindowMetadataMatcher.h"

#include <QHash>
#include <QList>

#include <cstdint>

namespace Vorazar {

// The window-server list prepared for matching, built once per read of the list.
struct WindowMetadataBuckets {
    // Uptime of the list it was built from; 0 for the empty buckets.
    double timestamp = 0;
    // Per owner process, every listed window as a match candidate, in list order.
    QHash<std::int32_t, QList<WindowMetadataMatchCandidate>> candidatesByPID;
    // Per owner process, the same windows with all their list fields, in list order.
    QHash<std::int32_t, QList<OtherSpaceWindowCandidate>> otherSpaceCandidatesByPID;
    // Position in the front-to-back list (0 = frontmost); a number listed twice keeps its
    // last position.
    QHash<std::uint32_t, qsizetype> windowOrder;

    static WindowMetadataBuckets make(const QList<CGWindowListEntry> &windows, double timestamp);
};

} // namespace Vorazar
