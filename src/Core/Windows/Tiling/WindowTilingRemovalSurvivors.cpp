// Proofs that tiling participants were closed or minimized while the rest stayed as they were,
// read from the live system: part of WindowTilingCoordinator. Every failure is an absent answer.

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Tiling/WindowTilingHost.h"
#include "Features/TilingAnimation/WindowTilingRemovalProofSequence.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Platform/Accessibility.h"
#include "Platform/WindowServer.h"

namespace Vorazar {

namespace {

// What a snapshot carries through the proof besides its facts: the windows found and the screen
// they were found on. The survivors are later built from these, without another read that might
// differ from the proved one.
struct RemovalReading {
    QList<WindowDescriptor> windows;
    Platform::Screen screen;
};
namespace Proofs = WindowTilingRemovalProofSequence;

// No stage counts as live, because the proof made during preparation passes nullptr and has
// nothing to retarget.
bool liveStage(const std::shared_ptr<WindowTilingStage> &stage) { return !stage || stage->canBeReservedForRetarget(); }

} // namespace

// Returns the screen as it is now, and only if the display ID, its full frame, its placement frame
// and the frames of the other displays all still match the baseline. The placement frame is
// compared on its own because the work area can change while the full frame stays the same.
// Callers use the returned screen for their next listing.
std::optional<Platform::Screen>
WindowTilingCoordinator::unchangedTilingScreen(const TilingDisplayGeometry &expected) const
{
    const std::optional<Platform::Screen> screen = m_screenGeometry.screen(expected.displayID);
    if (!screen || ScreenGeometry::displayID(*screen) != expected.displayID || screen->frame != expected.frame
        || m_screenGeometry.placementFrame(*screen) != expected.placementFrame)
        return std::nullopt;
    if (!WindowTilingAnimationController::neighboringGeometryMatches(
            expected.otherDisplayFrames, m_screenGeometry.accessibilityFramesOfDisplaysOtherThan(expected.displayID)))
        return std::nullopt;
    return screen;
}

// Builds the baseline that unchangedTilingScreen compares against later. Frames handed in for the
// other displays are kept as the earlier state, so a change since they were taken is noticed;
// without them the baseline starts from the present layout.
std::optional<WindowTilingCoordinator::TilingDisplayGeometry>
WindowTilingCoordinator::tilingDisplayGeometry(const Platform::Screen &screen,
                                               const std::optional<QList<Rect>> &otherDisplayFrames) const
{
    const std::optional<std::uint32_t> displayID = ScreenGeometry::displayID(screen);
    if (!displayID)
        return std::nullopt;
    return TilingDisplayGeometry{
        *displayID, screen.frame, m_screenGeometry.placementFrame(screen),
        otherDisplayFrames ? *otherDisplayFrames : m_screenGeometry.accessibilityFramesOfDisplaysOtherThan(*displayID)};
}

// Asks through the accessibility executor whether one missing window is minimized. Each doubt
// answers false: a coordinator that is gone, a process identifier below 1, no element, an element
// that now belongs to another process, or no reading.
QCoro::Task<bool> WindowTilingCoordinator::confirmTilingMinimized(WeakHandle handle, WindowDescriptor previous,
                                                                  QUuid identifier, std::stop_token token)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator || previous.processIdentifier < 1 || !previous.element
        || coordinator->m_accessibility.processIdentifier(*previous.element)
            != std::optional(previous.processIdentifier))
        co_return false;
    const std::shared_ptr<WindowAccessibilityExecutor> reader = coordinator->m_compositorAccessibility;
    auto reading = reader->tilingEligibility(reader->target(*previous.element, previous.windowID), token);
    const auto live = stillLive(identifier, token);
    const auto [owner, eligibility] = co_await handle.after(reading, live);
    // The coordinator may have been destroyed during the wait, so the pointer fetched at the start
    // is no longer used; only the owner that comes back from the wait tells whether the answer
    // still counts.
    if (!owner)
        co_return false;
    co_return eligibility && eligibility->isMinimized;
}

// Finds which participants remain after others were closed or minimized. It fixes a baseline of
// display geometry, window IDs and owners, then gives the proof sequence two closures: one takes a
// complete snapshot in a single turn, the other asks whether a given window is minimized. The
// result holds the surviving windows and the minimized IDs, or nothing when a step could not be
// confirmed.
QCoro::Task<std::optional<WindowTilingCoordinator::RemovalSurvivors>> WindowTilingCoordinator::tilingRemovalSurvivors(
    WeakHandle handle, QList<WindowDescriptor> participants, std::shared_ptr<WindowTilingStage> stage,
    std::optional<Platform::Screen> preparingOn, std::optional<QList<Rect>> otherDisplayFrames, QUuid identifier,
    std::stop_token token)
{
    WindowTilingCoordinator *coordinator = handle.get();
    // Resolves the handle anew at each call, since the coordinator can vanish between two steps of
    // the proof. A stop request or a newer animation ends the proof in the same way.
    const auto current = [handle, identifier, token] {
        const WindowTilingCoordinator *coordinator = handle.get();
        return coordinator && !token.stop_requested() && coordinator->isLiveAnimation(identifier);
    };
    // current() must be tested first: it proves that the handle still resolves, and the last
    // condition dereferences the coordinator.
    if (!current() || !liveStage(stage) || !coordinator->m_activeTilingParticipants)
        co_return std::nullopt;
    const std::uint32_t displayID = coordinator->m_activeTilingParticipants->first;
    // A run still preparing hands in the screen it began with, and that screen becomes the
    // baseline. Otherwise the screen is looked up from the active display. Either way it must be
    // the display of the active participants.
    const std::optional<Platform::Screen> screen =
        preparingOn ? preparingOn : coordinator->m_screenGeometry.screen(displayID);
    if (!screen || ScreenGeometry::displayID(*screen) != displayID)
        co_return std::nullopt;
    const std::optional<TilingDisplayGeometry> expected =
        coordinator->tilingDisplayGeometry(*screen, otherDisplayFrames);
    if (!expected)
        co_return std::nullopt;

    QList<std::uint32_t> previousIDs;
    QHash<std::uint32_t, WindowDescriptor> previous;
    WindowOwners previousOwners;
    // The proof is keyed by window ID, so a participant without an ID, or an ID seen twice, leaves
    // no answer. With IDs 7, 9, 7 the third window ends the attempt.
    for (const WindowDescriptor &window : std::as_const(participants)) {
        if (!window.windowID || previous.contains(*window.windowID))
            co_return std::nullopt;
        previousIDs << *window.windowID;
        previous.insert(*window.windowID, window);
        previousOwners.insert(*window.windowID, window.processIdentifier);
    }

    // One synchronous reading, so its lists describe nearly the same moment. It repeats the checks
    // made at the start, because the stage, the active display or the geometry may have changed
    // since the previous reading.
    const auto readSnapshot = [handle, current, stage, displayID, expected = *expected, participants,
                               previousIDs]() -> std::optional<Proofs::Snapshot<RemovalReading>> {
        WindowTilingCoordinator *coordinator = handle.get();
        if (!current() || !liveStage(stage) || !coordinator->m_activeTilingParticipants
            || coordinator->m_activeTilingParticipants->first != displayID)
            return std::nullopt;
        const std::optional<Platform::Screen> fresh = coordinator->unchangedTilingScreen(expected);
        if (!fresh)
            return std::nullopt;
        // Both caches are dropped before listing. Otherwise a second reading could repeat the
        // first one's cached lists and show a window that has since closed.
        coordinator->m_host.invalidateCachedCGWindowMetadata();
        coordinator->m_host.invalidateCachedRunningApplications();
        // Limited to the earlier participants, so a window opened in the meantime is not taken for
        // a survivor.
        const QList<WindowDescriptor> windows =
            coordinator->tileableWindows(*fresh, QSet<std::uint32_t>(previousIDs.cbegin(), previousIDs.cend()));
        Proofs::SnapshotFacts facts;
        for (const WindowDescriptor &window : windows) {
            // A window that cannot be told apart by its ID spoils the whole reading instead of
            // being skipped, since skipping it would make it look removed.
            if (!window.windowID || facts.requestedOwners.contains(*window.windowID))
                return std::nullopt;
            facts.windowIDs << *window.windowID;
            facts.requestedOwners.insert(*window.windowID, window.processIdentifier);
        }
        // These lists are taken apart from the tileable windows above, so the facts hold both what
        // can still be tiled and what is still listed at all.
        const TilingWindowList list = coordinator->tilingWindowList();
        facts.liveOwners = list.liveOwners;
        facts.onScreenWindowIDs = list.onScreenWindowIDs;
        facts.matchingAccessibilityIDs = coordinator->matchingAccessibilityIDs(windows, participants, true);
        return Proofs::Snapshot<RemovalReading>{{windows, *fresh}, facts};
    };
    // An ID that is not among the participants yields an empty descriptor here, which
    // confirmTilingMinimized answers with false for want of an element.
    const auto confirm = [handle, previous, identifier, token](std::uint32_t id) -> QCoro::Task<bool> {
        return confirmTilingMinimized(handle, previous.value(id), identifier, token);
    };
    auto proving = Proofs::prove<RemovalReading>(previousIDs, previousOwners, current, readSnapshot, confirm, token);
    const auto live = stillLive(identifier, token);
    const auto [owner, proof] = co_await handle.after(proving, live);
    // From here on the pointer handed back by the wait replaces the one fetched before it.
    coordinator = owner;
    if (!coordinator || !proof)
        co_return std::nullopt;

    RemovalSurvivors survivors;
    survivors.minimizedIDs = proof->minimizedWindowIDs;
    WindowOwners owners;
    // The survivors take the order of the proved IDs, not that of the listing: with proved IDs 5,
    // 3 and windows listed as 3, 5, the result is 5, 3. The break keeps one window per ID.
    for (const std::uint32_t id : proof->survivorWindowIDs)
        for (const WindowDescriptor &window : proof->value.windows)
            if (window.windowID == id) {
                survivors.windows << window;
                owners.insert(id, window.processIdentifier);
                break;
            }
    // The stage may have moved on while the proof waited, so it is asked last whether it can take
    // exactly these windows, owners and display frames. A refusal discards the proof, even though
    // the windows themselves were confirmed.
    if (stage) {
        const Platform::Screen &screenNow = proof->value.screen;
        const QList<std::uint32_t> &ids = proof->survivorWindowIDs;
        if (!stage->canRetargetSurvivors(
                QSet<std::uint32_t>(ids.cbegin(), ids.cend()), displayID, screenNow.frame,
                coordinator->m_screenGeometry.placementFrame(screenNow), owners,
                coordinator->m_screenGeometry.accessibilityFramesOfDisplaysOtherThan(displayID)))
            co_return std::nullopt;
    }
    co_return survivors;
}

// Decides whether a run in preparation has lost participants, and offers the retry sequence two
// ways to explain the loss: windows closed or windows minimized. Members are used only before the
// wait; everything called later goes through the weak handle.
QCoro::Task<std::optional<WindowTilingCoordinator::RemovalProof>>
WindowTilingCoordinator::tilingPreparationRemovalProof(QList<WindowDescriptor> windows, Platform::Screen screen,
                                                       QList<Rect> otherDisplayFrames, QUuid identifier,
                                                       int observedCount, std::stop_token token)
{
    namespace Option = Platform::WindowListOption;
    const QList<std::uint32_t> listed =
        CGWindowListEntry::windowIDs(m_windowServer, Option::onScreenOnly | Option::excludeDesktopElements, 0);
    QList<std::uint32_t> expected;
    for (const WindowDescriptor &window : std::as_const(windows))
        if (window.windowID)
            expected << *window.windowID;
    // A lower count is a loss by itself: two observed of three windows needs no further look. With
    // equal counts, the expected IDs are still checked against those on screen, since a window can
    // leave while the number stays the same.
    const bool loss = observedCount < windows.size()
        || WindowTilingPreparationRetry::needsRemovalValidation(expected, observedCount,
                                                                QSet<std::uint32_t>(listed.cbegin(), listed.cend()));
    const WeakHandle handle = weakHandle();
    auto proving = WindowTilingPreparationRetry::validateRemovalAfterParticipantLoss(
        loss,
        [handle, identifier] {
            const WindowTilingCoordinator *coordinator = handle.get();
            return coordinator && coordinator->isLiveAnimation(identifier);
        },
        [=]() -> QCoro::Task<std::optional<QList<std::uint32_t>>> {
            // The lambda is not a coroutine: it returns the task of another function, to which it
            // passes its arguments, so its captures are needed only for the length of the call.
            WindowTilingCoordinator *coordinator = handle.get();
            return coordinator ? coordinator->tilingPreparationClosureSurvivorWindowIDs(
                       windows, screen, otherDisplayFrames, identifier, token)
                               : absentSurvivors();
        },
        [=]() -> QCoro::Task<std::optional<QList<std::uint32_t>>> {
            WindowTilingCoordinator *coordinator = handle.get();
            return coordinator ? coordinator->tilingPreparationMinimizedSurvivorWindowIDs(
                       windows, screen, otherDisplayFrames, identifier, token)
                               : absentSurvivors();
        },
        token);
    co_return co_await proving;
}

// A ready-made empty answer of the task type, because both branches of the conditional expressions
// above must yield a task.
QCoro::Task<std::optional<QList<std::uint32_t>>> WindowTilingCoordinator::absentSurvivors() { co_return std::nullopt; }

// Looks for survivors on the assumption that the missing windows were closed. The read closure
// gives their IDs in order, and the validate closure then tests the same windows for eligibility.
// The two share the kept list, so validation works on what was last read and not on a new listing.
QCoro::Task<std::optional<QList<std::uint32_t>>> WindowTilingCoordinator::tilingPreparationClosureSurvivorWindowIDs(
    QList<WindowDescriptor> windows, Platform::Screen screen, QList<Rect> otherDisplayFrames, QUuid identifier,
    std::stop_token token)
{
    const std::optional<TilingDisplayGeometry> expected = tilingDisplayGeometry(screen, otherDisplayFrames);
    if (!expected)
        co_return std::nullopt;
    // A window without a usable process identifier cannot be matched to its owner, so a single one
    // rules the proof out.
    for (const WindowDescriptor &window : std::as_const(windows))
        if (window.processIdentifier < 1)
            co_return std::nullopt;
    const WeakHandle handle = weakHandle();
    // The survivors of the latest reading, for the eligibility check.
    const auto kept = std::make_shared<QList<WindowDescriptor>>();
    // The stop token is not tested here; it is passed to the sequence separately.
    const auto current = [handle, identifier] {
        const WindowTilingCoordinator *coordinator = handle.get();
        return coordinator && coordinator->isLiveAnimation(identifier);
    };
    const auto read = [handle, expected = *expected, windows, kept]() -> std::optional<QList<std::uint32_t>> {
        WindowTilingCoordinator *coordinator = handle.get();
        if (!coordinator)
            return std::nullopt;
        const std::optional<Platform::Screen> fresh = coordinator->unchangedTilingScreen(expected);
        if (!fresh)
            return std::nullopt;
        coordinator->m_host.invalidateCachedCGWindowMetadata();
        coordinator->m_host.invalidateCachedRunningApplications();
        QSet<std::uint32_t> ids;
        for (const WindowDescriptor &window : windows)
            if (window.windowID)
                ids.insert(*window.windowID);
        const QList<WindowDescriptor> tileable = coordinator->tileableWindows(*fresh, ids);
        // tilingSurvivorOrder compares the earlier windows with those tileable now. Without an
        // order there is no reading. The null argument leaves out the diagnostic callback that the
        // tiling request passes.
        const std::optional<QList<std::uint32_t>> order = coordinator->tilingSurvivorOrder(windows, tileable, nullptr);
        if (!order)
            return std::nullopt;
        // Replaced only once an order exists, so a failed reading leaves the list as the last
        // successful one filled it.
        kept->clear();
        for (const std::uint32_t id : *order)
            for (const WindowDescriptor &window : tileable)
                if (window.windowID == id) {
                    *kept << window;
                    break;
                }
        return order;
    };
    // The list is read when the sequence calls this, not when the lambda is made, and is copied
    // into the task's parameter. A later reading therefore cannot alter a check already under way.
    const auto validate = [handle, kept, identifier, token]() -> QCoro::Task<std::pair<bool, bool>> {
        return survivorEligibility(handle, *kept, identifier, token);
    };
    auto validating = WindowTilingPreparationRetry::validatedSurvivorWindowIDs(current, read, validate, token);
    co_return co_await validating;
}

// Turns the survivors into accessibility targets and passes on the pair of answers from the
// participant check. Its callers use it differently: the closure proof hands the whole pair to its
// sequence, survivorsPlaceable looks only at the first value.
QCoro::Task<std::pair<bool, bool>> WindowTilingCoordinator::survivorEligibility(WeakHandle handle,
                                                                                QList<WindowDescriptor> survivors,
                                                                                QUuid identifier, std::stop_token token)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return std::pair(false, false);
    QList<WindowAccessibilityTarget> targets;
    // A window without an element gets no target, so targets can be shorter than survivors.
    for (const WindowDescriptor &window : std::as_const(survivors))
        if (window.element)
            targets << coordinator->m_compositorAccessibility->target(*window.element, window.windowID);
    auto checking = tilingParticipantEligibility(handle, survivors, targets, identifier, token);
    co_return co_await checking;
}

// Looks for survivors on the assumption that the missing windows were minimized. The sequence is
// given minimizedRemovalProof to obtain a proof and survivorsPlaceable to test the windows it
// names.
QCoro::Task<std::optional<QList<std::uint32_t>>> WindowTilingCoordinator::tilingPreparationMinimizedSurvivorWindowIDs(
    QList<WindowDescriptor> windows, Platform::Screen screen, QList<Rect> otherDisplayFrames, QUuid identifier,
    std::stop_token token)
{
    using Proof = Proofs::Proof<QList<WindowDescriptor>>;
    // Windows without an ID are passed over here, yet the full list goes to
    // tilingRemovalSurvivors, which refuses it if one of them lacks an ID.
    QList<std::uint32_t> previousIDs;
    for (const WindowDescriptor &window : std::as_const(windows))
        if (window.windowID)
            previousIDs << *window.windowID;
    const WeakHandle handle = weakHandle();
    const auto current = [handle, identifier, token] {
        const WindowTilingCoordinator *coordinator = handle.get();
        return coordinator && !token.stop_requested() && coordinator->isLiveAnimation(identifier);
    };
    const auto readProof = [=]() -> QCoro::Task<std::optional<Proof>> {
        return minimizedRemovalProof(handle, windows, screen, otherDisplayFrames, identifier, token);
    };
    const auto validateSelection = [handle, identifier, token](QList<WindowDescriptor> survivors) -> QCoro::Task<bool> {
        return survivorsPlaceable(handle, survivors, identifier, token);
    };
    auto validating =
        Proofs::validateEligibility<QList<WindowDescriptor>>(previousIDs, current, readProof, validateSelection, token);
    const std::optional<Proof> proof = co_await validating;
    // Currency is tested again because the wait may have outlasted the animation. A proof that
    // names no minimized window gives no answer here: a loss by closing alone belongs to the
    // closure path.
    if (!current() || !proof || proof->minimizedWindowIDs.isEmpty())
        co_return std::nullopt;
    co_return proof->survivorWindowIDs;
}

// Fits tilingRemovalSurvivors to the form the eligibility sequence expects. It passes no stage, so
// neither the liveness test nor the final retarget test applies, and the given screen serves as
// the baseline.
QCoro::Task<std::optional<WindowTilingRemovalProofSequence::Proof<QList<WindowDescriptor>>>>
WindowTilingCoordinator::minimizedRemovalProof(WeakHandle handle, QList<WindowDescriptor> windows,
                                               Platform::Screen screen, QList<Rect> otherDisplayFrames,
                                               QUuid identifier, std::stop_token token)
{
    auto proving = tilingRemovalSurvivors(handle, windows, nullptr, screen, otherDisplayFrames, identifier, token);
    const auto live = stillLive(identifier, token);
    const auto [coordinator, survivors] = co_await handle.after(proving, live);
    if (!survivors || !coordinator)
        co_return std::nullopt;
    // The empty middle value is the list of survivor IDs. The loop fills it in the order of the
    // windows, so the IDs and the descriptors stay in step.
    Proofs::Proof<QList<WindowDescriptor>> proof{survivors->windows, {}, survivors->minimizedIDs};
    for (const WindowDescriptor &window : survivors->windows)
        if (window.windowID)
            proof.survivorWindowIDs << *window.windowID;
    co_return proof;
}

// Reduces the eligibility pair to its first value and answers false if the coordinator is gone or
// the animation was replaced during the check.
QCoro::Task<bool> WindowTilingCoordinator::survivorsPlaceable(WeakHandle handle, QList<WindowDescriptor> survivors,
                                                              QUuid identifier, std::stop_token token)
{
    auto checking = survivorEligibility(handle, survivors, identifier, token);
    const auto live = stillLive(identifier, token);
    const auto [coordinator, eligibility] = co_await handle.after(checking, live);
    co_return coordinator &&eligibility.first;
}

} // namespace Vorazar
