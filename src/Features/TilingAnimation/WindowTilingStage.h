#pragma once

#include "Features/TilingAnimation/WindowTilingAnimationController.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <stop_token>
#include <optional>

namespace Vorazar {

// The stage of one tiling: a panel over the display that shows a proxy of every participant
// moving to its tile while the real windows are written underneath, then fades out over them.
// Frames are in accessibility coordinates. Main thread only.
class WindowTilingStage {
public:
    using Item = WindowTilingAnimationController::Item;
    using Owners = WindowTilingAnimationController::Owners;
    using Details = QMap<QString, QString>;
    using Diagnose = std::function<void(Details)>;

    virtual ~WindowTilingStage() = default;

    // --- What the stage shows and where -----------------------------------------------------
    virtual bool isRevealRetired() const = 0;
    virtual std::optional<std::uint32_t> displayID() const = 0;
    virtual Rect screenFrame() const = 0;
    virtual Rect visibleFrame() const = 0;
    virtual Owners owners() const = 0;
    virtual QList<Rect> otherDisplayFrames() const = 0;
    virtual bool isPresented() const = 0;
    virtual QUuid diagnosticIdentifier() const = 0;
    // The windows with proxies.
    virtual QSet<std::uint32_t> windowIDs() const = 0;
    // Whether the panel is on screen, and its presentation opacity.
    virtual std::pair<bool, float> retargetPresentation() const = 0;
    // The proxy frame each window shows now.
    virtual QHash<std::uint32_t, Rect> visibleAccessibilityFrames() const = 0;

    // Presented and visibly so.
    bool canBeReservedForRetarget() const;
    // Not retired, the same windows, display and frames, and the same owners.
    bool canRetarget(const QSet<std::uint32_t> &requestedWindowIDs, std::optional<std::uint32_t> requestedDisplayID,
                     const Rect &requestedScreenFrame, const Rect &requestedVisibleFrame,
                     const Owners &requestedOwners) const;

    // Whether the stage may be carried to a strictly smaller group of its own windows on the same
    // display and neighbours with the same owners; every answer is described to diagnose, with a
    // "reason" ("eligible" when carried).
    bool canRetargetSurvivors(const QSet<std::uint32_t> &requestedWindowIDs,
                              std::optional<std::uint32_t> requestedDisplayID, const Rect &requestedScreenFrame,
                              const Rect &requestedVisibleFrame, const Owners &requestedOwners,
                              const QList<Rect> &requestedOtherDisplayFrames, const Diagnose &diagnose = {}) const;

    // --- Motion -----------------------------------------------------------------------------
    // The panel and the input shields come to the front over the real windows.
    virtual void show() = 0;
    virtual void startAnimation(double duration) = 0;
    // False when not current, when the token stops (at once, not at the next display frame) or
    // when the panel did not come on screen in time.
    virtual QCoro::Task<bool> waitForPresentation(std::function<bool()> isCurrent, std::stop_token token = {}) = 0;
    // False when stopped or without a motion, else whether the motion finished.
    virtual QCoro::Task<bool> waitForMotion() = 0;
    // Moves the proxies to the items' destinations; false (diagnosed) when the stage refuses.
    // Other display frames given (an empty list: there are none) replace the stage's.
    virtual bool retarget(QList<Item> items, double duration, std::optional<QList<Rect>> otherDisplayFrames,
                          bool canRetireSettledCoverage, std::optional<Owners> survivorOwners,
                          Diagnose diagnoseSurvivors) = 0;
    // The proxies stop where they are shown and keep the real windows covered there.
    virtual void freezeForRetarget() = 0;
    // Frozen where shown, the stage keeps only a smaller group of at least two of its windows,
    // with their recorded owners; false, and nothing changed, when it cannot be carried to them.
    virtual bool retainVerifiedSurvivors(const QSet<std::uint32_t> &windowIDs, const Owners &owners) = 0;

    // --- Coverage and live renders while the real frames are written ----------------------
    virtual void trackTargetRender(std::uint32_t windowID, Rect frame, std::function<bool()> isCurrent,
                                   Diagnose diagnose) = 0;
    virtual void invalidateTargetRender(std::uint32_t windowID) = 0;
    virtual void includeObservedFrame(Rect frame, std::uint32_t windowID) = 0;
    virtual void includeCommitCoverage(Rect from, Rect to, std::uint32_t windowID) = 0;

    // Fades the stage out so that the real windows show.
    virtual QCoro::Task<> reveal() = 0;
    // Closes the stage once.
    virtual void close() = 0;

    // The shortest text that reads back as the same single-precision value ("1.0" for one).
    static QString opacityText(float opacity);
    // "3,7,12".
    static QString ascendingText(const QSet<std::uint32_t> &windowIDs);

protected:
    // Why a group cannot be the stage's survivors: fewer than two, not smaller than the stage,
    // not among its windows, or other owners than recorded; none when it can.
    const char *survivorGroupRefusal(const QSet<std::uint32_t> &windowIDs, const Owners &owners) const;
};

} // namespace Vorazar
