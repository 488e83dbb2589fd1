#pragma once

#include "Features/Diagnostics/WindowAnimationFailureReason.h"
#include "Platform/WindowAccessibilityAttribute.h"
#include "Shared/Geometry.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// The stage of one multi-window tiling on one display. For now it holds the participant value
// and the static rules the tiling run, the stage and the real-frame placement agree on: whether
// a tiling needs a stage, whether its real frames can be written under one, the write order,
// the display re-checks and what a stage can cover. Frames are in accessibility coordinates
// unless a rule says otherwise.
class WindowTilingAnimationController {
public:
    // One tiling participant.
    struct Item {
        std::uint32_t windowID = 0;
        std::int32_t ownerProcessIdentifier = 0;
        Rect source;
        Rect destination;

        bool operator==(const Item &) const = default;
    };

    using Owners = QHash<std::uint32_t, std::int32_t>;

    // True when there is no active stage and every source is present and within 4 points of
    // its destination (two empty lists included).
    static bool isNoOp(const QList<std::optional<Rect>> &sourceFrames, const QList<Rect> &destinationFrames,
                       bool hasActiveStage);

    // The ordered position and size writes from source to destination: the immediate order,
    // or the other order when only that one keeps every frame on the way off the other displays.
    static QList<WindowAccessibilityAttribute> commitAttributes(const Rect &source, const Rect &destination,
                                                                const Rect &displayFrame,
                                                                const QList<Rect> &otherDisplayFrames);
    // The source followed by the frame after each write of commitAttributes.
    static QList<Rect> commitFrames(const Rect &source, const Rect &destination, const Rect &displayFrame,
                                    const QList<Rect> &otherDisplayFrames);
    // Everything the window passes through while its frame is written.
    static Rect commitCoverage(const Rect &source, const Rect &destination, const Rect &displayFrame,
                               const QList<Rect> &otherDisplayFrames);

    static bool canStage(const QList<Rect> &sourceFrames, const Rect &on, const QList<Rect> &otherDisplayFrames);
    static std::optional<WindowAnimationFailureReason>
    commitStagingFailure(const QList<std::optional<Rect>> &sourceFrames, const QList<Rect> &destinationFrames,
                         const Rect &on, const QList<Rect> &otherDisplayFrames);

    // Exact comparisons; an absent current value never matches.
    static bool displayGeometryMatches(std::uint32_t expectedDisplayID, const Rect &expectedFrame,
                                       const Rect &expectedVisibleFrame,
                                       const std::optional<std::uint32_t> &currentDisplayID,
                                       const std::optional<Rect> &currentFrame,
                                       const std::optional<Rect> &currentVisibleFrame);
    static bool neighboringGeometryMatches(const QList<Rect> &expected, const QList<Rect> &current);

    static bool needsVisualCorrection(const QList<Rect> &resolvedFrames, const QList<Rect> &destinationFrames);
    static bool canCoverCommitFrame(const Rect &frame, const QList<Rect> &otherDisplayFrames);
    static bool canCoverCorrection(const Rect &source, const Rect &destination, const Rect &displayFrame,
                                   const QList<Rect> &otherDisplayFrames);

    // Carrying a live stage to a new request of the same windows on the same display.
    static bool canRetarget(const QSet<std::uint32_t> &activeWindowIDs,
                            const std::optional<std::uint32_t> &activeDisplayID, const Rect &activeScreenFrame,
                            const Rect &activeVisibleFrame, const QSet<std::uint32_t> &requestedWindowIDs,
                            const std::optional<std::uint32_t> &requestedDisplayID,
                            const Rect &requestedScreenFrame, const Rect &requestedVisibleFrame);
    // Presented and visibly so: an opacity above 0.001 in single precision.
    static bool canReserveForRetarget(bool isPresented, float opacity);
    static bool identitiesMatch(const Owners &expectedOwners, const Owners &currentOwners);
    static bool sameParticipantSet(const QSet<std::uint32_t> &activeWindowIDs,
                                   const QSet<std::uint32_t> &currentEligibleWindowIDs);
    // Whether a stored preparation serves a new request: same display, same non-empty sources,
    // same owners.
    static bool canReusePreparation(std::uint32_t activeDisplayID, const QList<Rect> &activeSourceFrames,
                                    const Owners &activeOwners,
                                    const std::optional<std::uint32_t> &requestedDisplayID,
                                    const QList<Rect> &requestedSourceFrames, const Owners &requestedOwners);

private:
    static QList<Rect> frames(const Rect &source, const QList<WindowAccessibilityAttribute> &attributes);
};

void PrintTo(const WindowTilingAnimationController::Item &item, std::ostream *os);

} // namespace Vorazar
