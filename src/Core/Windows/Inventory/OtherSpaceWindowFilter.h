#pragma once

#include "Core/Windows/WindowSpace.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace Vorazar {

// A window-server window that may be a window on another Space.
struct OtherSpaceWindowCandidate {
    std::uint32_t id = 0;
    std::int32_t processIdentifier = 0;
    QString title;
    Rect frame; // accessibility space
    bool isOnScreen = false;
    double alpha = 1.0;
    std::int64_t layer = 0;

    bool operator==(const OtherSpaceWindowCandidate &) const = default;
};

// Which window-server windows the inventory shows as windows on other Spaces.
namespace OtherSpaceWindowFilter {

using Placement = std::function<WindowSpacePlacement(std::uint32_t window)>;
using OrderedIn = std::function<std::optional<bool>(std::uint32_t window)>;

// The candidates kept, in input order. A candidate is dropped, tested in this order, when: it
// is excluded; it is on screen; its alpha is 0 or less; its frame is not valid; it is smaller
// than 80 x 50; its title is blank; it is off the normal layer and does not cover a whole
// display (within 2 points); the window server places it on no Space; or it is on layer 0 or
// below and the window server says it is not ordered in (no answer keeps it). Windows above
// layer 0 are never asked about ordering.
QList<OtherSpaceWindowCandidate> candidates(const QList<OtherSpaceWindowCandidate> &candidates,
                                            const QSet<std::uint32_t> &excluding, const QList<Rect> &displayBounds,
                                            const Placement &placement, const OrderedIn &isOrderedIn);

// The frame grown by 2 points on every side contains one of the displays entirely.
bool coversWholeDisplay(const Rect &frame, const QList<Rect> &displayBounds);

} // namespace OtherSpaceWindowFilter

} // namespace Vorazar
