#pragma once

#include "Features/Diagnostics/WindowAnimationFailureReason.h"
#include "Platform/Displays.h"
#include "Platform/WindowAccessibilityAttribute.h"
#include "Shared/Geometry.h"
#include "Shared/Lifetime.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QSet>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class WindowTilingStage;
class WindowTilingStaging;

// The stage of one multi-window tiling on one display: the live stage, its preparation, and the
// static rules the tiling run, the stage and the real-frame placement agree on: whether a tiling
// needs a stage, whether its real frames can be written under one, the write order, the display
// re-checks and what a stage can cover. Frames are in accessibility coordinates unless a rule
// says otherwise. Main thread only.
class WindowTilingAnimationController {
public:
    using Stage = WindowTilingStage;
    // One tiling participant.
    struct Item {
        std::uint32_t windowID = 0;
        std::int32_t ownerProcessIdentifier = 0;
        Rect source;
        Rect destination;

        bool operator==(const Item &) const = default;
    };

    using Owners = QHash<std::uint32_t, std::int32_t>;

    // Without staging, the stand-in's: no stage ever.
    explicit WindowTilingAnimationController(std::shared_ptr<WindowTilingStaging> staging = nullptr);
    ~WindowTilingAnimationController();
    WindowTilingAnimationController(const WindowTilingAnimationController &) = delete;
    WindowTilingAnimationController &operator=(const WindowTilingAnimationController &) = delete;

    // Where stages are prepared; none: the stand-in's.
    const WindowTilingStaging *staging() const { return m_staging.get(); }
    // The live stage, if any.
    const std::shared_ptr<Stage> &stage() const { return m_stage; }
    // Why the last preparation gave no stage.
    WindowAnimationFailureReason preparationFailure() const { return m_preparationFailure; }
    // Replaced whenever the current work is abandoned or the stage handed away.
    const QUuid &generation() const { return m_generation; }

    // Captures and builds the stage of the items and makes it the live stage; nothing (with
    // preparationFailure recorded) when it cannot, or when cancel() came meanwhile. The caller's
    // stop does not abandon the preparation: a caller that gave up gets nothing and changes
    // nothing, so the next request for the same windows takes the captures.
    QCoro::Task<std::shared_ptr<Stage>> prepare(QList<Item> items, Platform::Screen screen,
                                                QList<Rect> otherDisplayFrames, std::stop_token caller = {});
    // A preparation running, or left over by a caller that gave up, for the same display, sources
    // and owners.
    bool hasReusablePreparation(const QHash<std::uint32_t, Rect> &sourceFrames, const Owners &owners,
                                std::optional<std::uint32_t> displayID) const;
    // New generation; the preparation is abandoned and the stage closed.
    void cancel();
    // Closes and forgets the stage when it is still the live one.
    void finish(const std::shared_ptr<Stage> &stage);
    // Makes a carried stage the live one again.
    void adopt(std::shared_ptr<Stage> stage);
    // Hands the live stage over, frozen where it is shown, to a request of exactly its windows on
    // its display with the same frames and owners; nothing otherwise.
    std::shared_ptr<Stage> reserveForRetarget(const QSet<std::uint32_t> &windowIDs,
                                              std::optional<std::uint32_t> displayID, const Rect &screenFrame,
                                              const Rect &visibleFrame, const Owners &owners);

    // Hands the live stage, frozen where it is shown, to the survivors of its group (see
    // Stage::canRetargetSurvivors); every answer is described to diagnose. The preparation stays.
    std::shared_ptr<Stage> reserveForSurvivorRetarget(const QSet<std::uint32_t> &windowIDs,
                                                      std::optional<std::uint32_t> displayID, const Rect &screenFrame,
                                                      const Rect &visibleFrame, const Owners &owners,
                                                      const QList<Rect> &otherDisplayFrames,
                                                      const std::function<void(QMap<QString, QString>)> &diagnose);
    // Hands the live stage, frozen where it is shown, to a successor request without any check;
    // the stored preparation is cancelled and forgotten, with or without a stage.
    std::shared_ptr<Stage> reserveForInterruption();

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
                            const std::optional<std::uint32_t> &requestedDisplayID, const Rect &requestedScreenFrame,
                            const Rect &requestedVisibleFrame);
    // Presented and visibly so: an opacity above 0.001 in single precision.
    static bool canReserveForRetarget(bool isPresented, float opacity);
    static bool identitiesMatch(const Owners &expectedOwners, const Owners &currentOwners);
    static bool sameParticipantSet(const QSet<std::uint32_t> &activeWindowIDs,
                                   const QSet<std::uint32_t> &currentEligibleWindowIDs);
    // Whether a stored preparation serves a new request: same display, same non-empty sources,
    // same owners.
    static bool canReusePreparation(std::uint32_t activeDisplayID, const QList<Rect> &activeSourceFrames,
                                    const Owners &activeOwners, const std::optional<std::uint32_t> &requestedDisplayID,
                                    const QList<Rect> &requestedSourceFrames, const Owners &requestedOwners);

private:
    static QList<Rect> frames(const Rect &source, const QList<WindowAccessibilityAttribute> &attributes);

    struct Preparation {
        std::optional<std::uint32_t> displayID;
        QHash<std::uint32_t, Rect> sourceFrames;
        Owners owners;
        std::stop_source task;

        bool hasKeyOf(const Preparation &other) const
        {
            return displayID == other.displayID && sourceFrames == other.sourceFrames && owners == other.owners;
        }
    };

    std::shared_ptr<WindowTilingStaging> m_staging;
    std::shared_ptr<Stage> m_stage;
    WindowAnimationFailureReason m_preparationFailure = WindowAnimationFailureReason::unknown;
    QUuid m_generation = QUuid::createUuid();
    std::optional<Preparation> m_preparation;
    // Expires with the controller, so that a preparation resumed later touches nothing.
    Lifetime m_lifetime;
};

void PrintTo(const WindowTilingAnimationController::Item &item, std::ostream *os);

} // namespace Vorazar
