/*
 * Owns the current tiling stage and the stored preparation, and decides with pure geometry checks
 * whether windows can be staged, retargeted or corrected. prepare awaits the staging and
 * afterwards checks the lifetime, the stop tokens and the generation, because the controller may
 * have moved on during the wait. cancel and the reserve methods change the generation, which makes
 * results still on their way outdated. Reserving hands the frozen stage to the caller and leaves
 * the controller without one. The static checks share the frames a window passes through while its
 * position and size are written one after the other.
 */
#include "Features/TilingAnimation/WindowTilingAnimationController.h"

#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowFrameWriteOrderPolicy.h"
#include "Features/Animations/WindowProxySourceCoveragePolicy.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Features/TilingAnimation/WindowTilingStaging.h"

#include "Features/Diagnostics/WindowTransitionIdentifier.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace Vorazar {

namespace {

bool meetsAny(const Rect &frame, const QList<Rect> &others)
{
    return std::any_of(others.cbegin(), others.cend(), [&](const Rect &other) { return other.intersects(frame); });
}

WindowFrameWriteOrder otherOrder(WindowFrameWriteOrder order)
{
    return order == WindowFrameWriteOrder::positionFirst ? WindowFrameWriteOrder::sizeFirst
                                                         : WindowFrameWriteOrder::positionFirst;
}

// The far edges are checked too, since finite parts can add up to infinity: an origin of 1e308
// with a width of 1e308 overflows in maxX.
bool isFiniteFrame(const Rect &frame)
{
    return !frame.isNull() && !frame.isInfinite() && std::isfinite(frame.minX()) && std::isfinite(frame.minY())
        && std::isfinite(frame.maxX()) && std::isfinite(frame.maxY()) && std::isfinite(frame.width())
        && std::isfinite(frame.height());
}

} // namespace

// A null staging is replaced by a default-built one, so prepare can call m_staging without a
// check.
WindowTilingAnimationController::WindowTilingAnimationController(std::shared_ptr<WindowTilingStaging> staging)
    : m_staging(staging ? std::move(staging) : std::make_shared<WindowTilingStagingStandIn>())
{
}

WindowTilingAnimationController::~WindowTilingAnimationController()
{
    // Ended first: stopping the preparation can wake a waiting prepare, which must then find the
    // lifetime expired and leave the members alone.
    m_lifetime.end();
    if (m_preparation)
        m_preparation->task.request_stop();
    if (m_stage)
        m_stage->close();
}

// Gives the caller a stage for the items, or null when the work failed, was stopped or was
// overtaken. A stage that arrives too late is closed here, so the caller has nothing to clean up
// after a null.
QCoro::Task<std::shared_ptr<WindowTilingStage>> WindowTilingAnimationController::prepare(QList<Item> items,
                                                                                         Platform::Screen screen,
                                                                                         QList<Rect> otherDisplayFrames,
                                                                                         std::stop_token caller)
{
    Preparation preparation;
    preparation.displayID = screen.displayID;
    for (const Item &item : std::as_const(items)) {
        preparation.sourceFrames.insert(item.windowID, item.source);
        preparation.owners.insert(item.windowID, item.ownerProcessIdentifier);
    }
    // A request for the same display, sources and owners joins the stored preparation.
    const bool joins = m_preparation && m_preparation->hasKeyOf(preparation);
    // A request with another key stops the stored preparation and takes its place. One that joins
    // shares the stored stop source, so a cancel reaches both requests.
    if (!joins) {
        if (m_preparation)
            m_preparation->task.request_stop();
        m_preparation = preparation;
    }
    // Taken before the wait: during it the members can change or the controller can be destroyed,
    // and these copies show afterwards which happened.
    const std::stop_token token = m_preparation->task.get_token();
    const QUuid generation = m_generation;
    const Lifetime::Token alive = m_lifetime;
    const std::shared_ptr<WindowTilingStaging> staging = m_staging;

    auto preparing =
        staging->prepare(std::move(items), std::move(screen), std::move(otherDisplayFrames), token, caller);
    const WindowTilingStaging::Result result = co_await preparing;
    const std::shared_ptr<Stage> none;
    // The lifetime is tested before any member is read, as the controller may be gone by now. A
    // caller that stopped gets null, and no failure is recorded.
    if (alive.expired() || caller.stop_requested()) {
        if (result.stage)
            result.stage->close();
        co_return none;
    }
    // The generation differs after a cancel or a reservation, and the token is stopped when a
    // request with another key took over. Either one makes the result outdated, even if a stage
    // was built.
    const bool current = generation == m_generation && !token.stop_requested();
    if (!current || !result.stage) {
        if (result.stage)
            result.stage->close(); // built for work that was abandoned meanwhile
        if (current) {
            m_preparationFailure = result.failure;
            m_preparation.reset();
        } else if (token.stop_requested()) {
            // Cancelled or replaced while this request still waited.
            m_preparationFailure = WindowAnimationFailureReason::screenshotTimeout;
        }
        co_return none;
    }
    // A result is handed out once: a later request of the same windows captures afresh.
    if (m_preparation && m_preparation->hasKeyOf(preparation))
        m_preparation.reset();
    // The stage shown before is closed when a new one replaces it. The comparison spares a stage
    // that is already the current one.
    if (m_stage && m_stage != result.stage)
        m_stage->close();
    m_stage = result.stage;
    // A copy: QCoro moves from what co_return is given, a member included.
    std::shared_ptr<Stage> prepared = m_stage;
    co_return prepared;
}

// Compares with the same kind of key that prepare uses to join. Once a stage has been handed out
// the stored preparation is gone, so this is false until the next prepare. Empty sources do not
// match.
bool WindowTilingAnimationController::hasReusablePreparation(const QHash<std::uint32_t, Rect> &sourceFrames,
                                                             const Owners &owners,
                                                             std::optional<std::uint32_t> displayID) const
{
    return m_preparation && !sourceFrames.isEmpty() && m_preparation->displayID == displayID
        && m_preparation->sourceFrames == sourceFrames && m_preparation->owners == owners;
}

void WindowTilingAnimationController::cancel()
{
    // Changed first, so a prepare that wakes up during the stops below already sees itself as
    // outdated.
    m_generation = QUuid::createUuid();
    if (m_preparation) {
        m_preparation->task.request_stop();
        m_preparation.reset();
    }
    // The member is emptied before the close, so anything that reads m_stage while the stage
    // closes finds none.
    if (const std::shared_ptr<Stage> stage = std::exchange(m_stage, nullptr))
        stage->close();
}

void WindowTilingAnimationController::finish(const std::shared_ptr<Stage> &stage)
{
    // A late call for a stage that has since been replaced is ignored and leaves the current one
    // running.
    if (!stage || stage != m_stage)
        return;
    m_stage.reset();
    m_preparation.reset();
    stage->close();
}

// Makes the given stage the current one, so that finish, cancel and the reserve methods act on it.
void WindowTilingAnimationController::adopt(std::shared_ptr<Stage> stage) { m_stage = std::move(stage); }

std::shared_ptr<WindowTilingStage>
WindowTilingAnimationController::reserveForRetarget(const QSet<std::uint32_t> &windowIDs,
                                                    std::optional<std::uint32_t> displayID, const Rect &screenFrame,
                                                    const Rect &visibleFrame, const Owners &owners)
{
    // Refusing changes nothing: the stage stays current and a running preparation goes on. Past
    // this point the stage is frozen, the preparation is stopped and ownership moves to the
    // caller.
    if (!m_stage || !m_stage->canBeReservedForRetarget()
        || !m_stage->canRetarget(windowIDs, displayID, screenFrame, visibleFrame, owners))
        return nullptr;
    m_stage->freezeForRetarget();
    m_generation = QUuid::createUuid();
    if (m_preparation) {
        m_preparation->task.request_stop();
        m_preparation.reset();
    }
    return std::exchange(m_stage, nullptr);
}

// Takes the stage over for a changed set of windows and reports the decision once through
// diagnose, whether it is accepted or refused. A null result leaves the stage with the controller,
// not frozen.
std::shared_ptr<WindowTilingStage> WindowTilingAnimationController::reserveForSurvivorRetarget(
    const QSet<std::uint32_t> &windowIDs, std::optional<std::uint32_t> displayID, const Rect &screenFrame,
    const Rect &visibleFrame, const Owners &owners, const QList<Rect> &otherDisplayFrames,
    const std::function<void(QMap<QString, QString>)> &diagnose)
{
    const auto report = [&](QMap<QString, QString> details) {
        if (diagnose)
            diagnose(std::move(details));
    };
    if (!m_stage) {
        report({{QStringLiteral("reason"), QStringLiteral("stage_missing")},
                {QStringLiteral("stage_present"), QStringLiteral("false")}});
        return nullptr;
    }
    const auto [presented, opacity] = m_stage->retargetPresentation();
    QMap<QString, QString> details{
        {QStringLiteral("stage_id"), uuidText(m_stage->diagnosticIdentifier())},
        {QStringLiteral("stage_present"), QStringLiteral("true")},
        {QStringLiteral("stage_presented"), presented ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("stage_opacity"), WindowTilingStage::opacityText(opacity)},
    };
    // A stage that is not presented is reported as such, whatever its opacity; the opacity is
    // named as the reason only for a presented one.
    if (!presented || !canReserveForRetarget(presented, opacity)) {
        details.insert(QStringLiteral("reason"),
                       presented ? QStringLiteral("stage_opacity_too_low") : QStringLiteral("stage_not_presented"));
        report(details);
        return nullptr;
    }
    const bool accepted =
        m_stage->canRetargetSurvivors(windowIDs, displayID, screenFrame, visibleFrame, owners, otherDisplayFrames,
                                      [&](const QMap<QString, QString> &more) { details.insert(more); });
    // Reported before the result is acted on, so that a refusal also carries the details
    // canRetargetSurvivors added.
    report(details);
    if (!accepted)
        return nullptr;
    m_stage->freezeForRetarget();
    m_generation = QUuid::createUuid();
    return std::exchange(m_stage, nullptr);
}

std::shared_ptr<WindowTilingStage> WindowTilingAnimationController::reserveForInterruption()
{
    // Unlike the retarget variants this asks no conditions of the stage. The generation and the
    // preparation are given up even when there is no stage to return.
    m_generation = QUuid::createUuid();
    if (m_preparation) {
        m_preparation->task.request_stop();
        m_preparation.reset();
    }
    if (!m_stage)
        return nullptr;
    m_stage->freezeForRetarget();
    return std::exchange(m_stage, nullptr);
}

bool WindowTilingAnimationController::isNoOp(const QList<std::optional<Rect>> &sourceFrames,
                                             const QList<Rect> &destinationFrames, bool hasActiveStage)
{
    // A stage still on screen has to be dealt with, so matching frames do not count as nothing to
    // do. Two empty lists without a stage do.
    if (hasActiveStage || sourceFrames.size() != destinationFrames.size())
        return false;
    for (qsizetype i = 0; i < sourceFrames.size(); ++i) {
        // One unknown source is enough to say no, since it cannot be shown to be in place already.
        if (!sourceFrames[i] || !WindowAnimationCommitFrames::accepts(*sourceFrames[i], destinationFrames[i], {}))
            return false;
    }
    return true;
}

// Replays the writes one by one and lists the frame after each, beginning with the source, so two
// writes give three frames. Moving (0, 0, 800, 600) to (800, 0, 400, 600) position first passes
// through (800, 0, 800, 600); size first passes through (0, 0, 400, 600).
QList<Rect> WindowTilingAnimationController::frames(const Rect &source,
                                                    const QList<WindowAccessibilityAttribute> &attributes)
{
    QList<Rect> result{source};
    Rect current = source;
    for (const auto &attribute : attributes) {
        if (attribute.kind == WindowAccessibilityAttribute::Kind::position)
            current.origin = attribute.position;
        else
            current.size = attribute.size;
        result << current;
    }
    return result;
}

// Picks the write order whose in-between frames stay off the other displays. For the move from x
// 0, width 800 to x 800, width 400, with a neighbour starting at x = 1200, position first would
// reach 1600 and cross over, while size first stays within 1200.
QList<WindowAccessibilityAttribute>
WindowTilingAnimationController::commitAttributes(const Rect &source, const Rect &destination, const Rect &displayFrame,
                                                  const QList<Rect> &otherDisplayFrames)
{
    const auto avoidsOthers = [&](const QList<WindowAccessibilityAttribute> &list) {
        const auto passed = frames(source, list);
        return std::none_of(passed.cbegin(), passed.cend(),
                            [&](const Rect &frame) { return meetsAny(frame, otherDisplayFrames); });
    };
    const auto first = WindowFrameWriteOrderPolicy::immediateOrder(source, destination, displayFrame);
    const auto firstList = WindowFrameWriteOrderPolicy::attributes(source, destination, first, true, true);
    if (avoidsOthers(firstList))
        return firstList;
    const auto secondList = WindowFrameWriteOrderPolicy::attributes(source, destination, otherOrder(first), true, true);
    // If both orders touch another display, the policy's own order is returned. Callers that
    // cannot accept that must test the frames themselves, as commitStagingFailure does.
    return avoidsOthers(secondList) ? secondList : firstList;
}

QList<Rect> WindowTilingAnimationController::commitFrames(const Rect &source, const Rect &destination,
                                                          const Rect &displayFrame,
                                                          const QList<Rect> &otherDisplayFrames)
{
    return frames(source, commitAttributes(source, destination, displayFrame, otherDisplayFrames));
}

// The area a cover has to span while the frames are written. It can be larger than source and
// destination together, because an in-between frame may pair the new position with the old size.
Rect WindowTilingAnimationController::commitCoverage(const Rect &source, const Rect &destination,
                                                     const Rect &displayFrame, const QList<Rect> &otherDisplayFrames)
{
    Rect coverage = source;
    for (const auto &frame : commitFrames(source, destination, displayFrame, otherDisplayFrames))
        coverage = coverage.united(frame);
    return coverage;
}

bool WindowTilingAnimationController::canStage(const QList<Rect> &sourceFrames, const Rect &on,
                                               const QList<Rect> &otherDisplayFrames)
{
    // all_of is true for an empty list, so having nothing to stage has to be refused explicitly.
    if (sourceFrames.isEmpty())
        return false;
    return std::all_of(sourceFrames.cbegin(), sourceFrames.cend(), [&](const Rect &frame) {
        return WindowProxySourceCoveragePolicy::canStage(frame, on, otherDisplayFrames);
    });
}

// Returns the first reason against staging, or nothing when the commit can go ahead. Missing
// geometry is tested first, then frames that cross to another display, and last whether sources
// and destinations can be staged on this one.
std::optional<WindowAnimationFailureReason>
WindowTilingAnimationController::commitStagingFailure(const QList<std::optional<Rect>> &sourceFrames,
                                                      const QList<Rect> &destinationFrames, const Rect &on,
                                                      const QList<Rect> &otherDisplayFrames)
{
    if (sourceFrames.isEmpty() || sourceFrames.size() != destinationFrames.size())
        return WindowAnimationFailureReason::geometryUnavailable;
    QList<Rect> sources;
    for (const auto &source : sourceFrames) {
        if (!source)
            return WindowAnimationFailureReason::geometryUnavailable;
        sources << *source;
    }
    for (qsizetype i = 0; i < sources.size(); ++i) {
        for (const auto &frame : commitFrames(sources[i], destinationFrames[i], on, otherDisplayFrames)) {
            if (meetsAny(frame, otherDisplayFrames))
                return WindowAnimationFailureReason::crossDisplay;
        }
    }
    if (!canStage(sources + destinationFrames, on, otherDisplayFrames))
        return WindowAnimationFailureReason::sourceOffDisplay;
    return std::nullopt;
}

bool WindowTilingAnimationController::displayGeometryMatches(std::uint32_t expectedDisplayID, const Rect &expectedFrame,
                                                             const Rect &expectedVisibleFrame,
                                                             const std::optional<std::uint32_t> &currentDisplayID,
                                                             const std::optional<Rect> &currentFrame,
                                                             const std::optional<Rect> &currentVisibleFrame)
{
    // An empty current value is not equal to an expected one, so a display that can no longer be
    // read counts as changed.
    return currentDisplayID == expectedDisplayID && currentFrame == expectedFrame
        && currentVisibleFrame == expectedVisibleFrame;
}

// The order of the displays does not matter: [A, B] matches [B, A].
bool WindowTilingAnimationController::neighboringGeometryMatches(const QList<Rect> &expected,
                                                                 const QList<Rect> &current)
{
    if (expected.size() != current.size())
        return false;
    return std::all_of(expected.cbegin(), expected.cend(), [&](const Rect &frame) { return current.contains(frame); });
}

bool WindowTilingAnimationController::needsVisualCorrection(const QList<Rect> &resolvedFrames,
                                                            const QList<Rect> &destinationFrames)
{
    // Lists of different length cannot be compared pair by pair, so a correction is assumed to be
    // needed.
    if (resolvedFrames.size() != destinationFrames.size())
        return true;
    for (qsizetype i = 0; i < resolvedFrames.size(); ++i) {
        if (!WindowAnimationCommitFrames::accepts(resolvedFrames[i], destinationFrames[i], {}))
            return true;
    }
    return false;
}

bool WindowTilingAnimationController::canCoverCommitFrame(const Rect &frame, const QList<Rect> &otherDisplayFrames)
{
    // An empty frame is refused although it meets no other display, as there is no area to cover.
    if (!isFiniteFrame(frame) || !(frame.width() > 0) || !(frame.height() > 0))
        return false;
    return !meetsAny(frame, otherDisplayFrames);
}

// The destination must be fit for staging, and each frame on the way, the source included, must be
// coverable. A correction that crosses another display halfway is therefore refused even if it
// ends in the right place.
bool WindowTilingAnimationController::canCoverCorrection(const Rect &source, const Rect &destination,
                                                         const Rect &displayFrame,
                                                         const QList<Rect> &otherDisplayFrames)
{
    if (!canStage({destination}, displayFrame, otherDisplayFrames))
        return false;
    const auto passed = commitFrames(source, destination, displayFrame, otherDisplayFrames);
    return std::all_of(passed.cbegin(), passed.cend(),
                       [&](const Rect &frame) { return canCoverCommitFrame(frame, otherDisplayFrames); });
}

bool WindowTilingAnimationController::canRetarget(const QSet<std::uint32_t> &activeWindowIDs,
                                                  const std::optional<std::uint32_t> &activeDisplayID,
                                                  const Rect &activeScreenFrame, const Rect &activeVisibleFrame,
                                                  const QSet<std::uint32_t> &requestedWindowIDs,
                                                  const std::optional<std::uint32_t> &requestedDisplayID,
                                                  const Rect &requestedScreenFrame, const Rect &requestedVisibleFrame)
{
    // Two unknown displays would compare equal, so the active id must also be present.
    return !activeWindowIDs.isEmpty() && activeWindowIDs == requestedWindowIDs && activeDisplayID
        && requestedDisplayID == activeDisplayID && activeScreenFrame == requestedScreenFrame
        && activeVisibleFrame == requestedVisibleFrame;
}

// The limit itself is excluded: 0.001 is refused and 0.01 passes.
bool WindowTilingAnimationController::canReserveForRetarget(bool isPresented, float opacity)
{
    // A NaN opacity fails the comparison.
    return isPresented && opacity > 0.001f;
}

bool WindowTilingAnimationController::identitiesMatch(const Owners &expectedOwners, const Owners &currentOwners)
{
    // Two empty sets of owners would be equal but prove nothing, so they do not match. A window id
    // that now belongs to another process makes the sets differ.
    return !expectedOwners.isEmpty() && expectedOwners == currentOwners;
}

bool WindowTilingAnimationController::sameParticipantSet(const QSet<std::uint32_t> &activeWindowIDs,
                                                         const QSet<std::uint32_t> &currentEligibleWindowIDs)
{
    return !activeWindowIDs.isEmpty() && activeWindowIDs == currentEligibleWindowIDs;
}

// The source frames are compared in order, unlike the neighbouring displays, so the same frames in
// another sequence do not match.
bool WindowTilingAnimationController::canReusePreparation(std::uint32_t activeDisplayID,
                                                          const QList<Rect> &activeSourceFrames,
                                                          const Owners &activeOwners,
                                                          const std::optional<std::uint32_t> &requestedDisplayID,
                                                          const QList<Rect> &requestedSourceFrames,
                                                          const Owners &requestedOwners)
{
    return requestedDisplayID == activeDisplayID && !activeSourceFrames.isEmpty()
        && activeSourceFrames == requestedSourceFrames && activeOwners == requestedOwners;
}

// GoogleTest finds this overload by argument-dependent lookup and uses it to print an item in a
// failed expectation.
void PrintTo(const WindowTilingAnimationController::Item &item, std::ostream *os)
{
    *os << "Item(" << item.windowID << ", pid " << item.ownerProcessIdentifier << ", "
        << toString(item.source).toStdString() << " -> " << toString(item.destination).toStdString() << ")";
}

} // namespace Vorazar
