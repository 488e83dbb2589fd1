// Restore records: part of WindowManagerService. What the remembered-size memory should learn
// from a transition, written down when the transition begins and settled by its report.

#include "Core/Windows/WindowManagerService.h"
#include "Features/Animations/WindowDragRestoreDriving.h"

namespace Vorazar {

using Platform::AXElement;

namespace {

// Chooses what a successful transition does to the memory: a fixed layout frame stores the size to
// come back to, while any other action, centring included, drops what was stored.
WindowManagerService::PendingRestoreKind kindFor(WindowAction action)
{
    return WindowRestoreSizeMemory::holdsLayout(action) ? WindowManagerService::PendingRestoreKind::layout
                                                        : WindowManagerService::PendingRestoreKind::forget;
}

} // namespace

// Works out the size to give back by trying sources in order: the replaced transition's record,
// the memory, a drag restore in flight, and last the frame being left. The memory itself is not
// changed until settlePendingRestoreRecord runs. Without a window ID there is no key to remember
// under, so nothing is registered.
void WindowManagerService::registerRestoreRecord(const QUuid &transitionID, std::optional<std::uint32_t> windowID,
                                                 WindowAction action, const Rect &source, const Rect &target,
                                                 std::optional<QUuid> replacing)
{
    if (!windowID)
        return;
    // Transitions whose records are dropped here settle without changing the memory.
    if (m_pendingRestoreRecords.size() > maximumPendingRestoreRecords)
        m_pendingRestoreRecords.clear();

    // A chain of interrupted placements keeps the size from before the first one.
    std::optional<Size> originalSize;
    if (replacing) {
        // The replaced transition may already have settled and lost its record; the memory is then
        // asked without a frame check, since a window caught in motion need not match its placed
        // or source frame.
        if (const auto it = m_pendingRestoreRecords.constFind(*replacing);
            it != m_pendingRestoreRecords.cend() && it->originalSize)
            originalSize = it->originalSize;
        else
            originalSize = m_restoreSizes.originalSize(*windowID);
    }
    if (!originalSize) {
        // The size a drag-away restore is giving back, whether or not it still owns the window.
        for (const DragRestoreInFlight &restore : std::as_const(m_dragRestoresInFlight)) {
            if (restore.windowID == *windowID) {
                originalSize = restore.size;
                break;
            }
        }
    }
    // This overload always yields a size. A window of 800 by 600 put into a 960 by 1080 half and
    // then sent to the other half still stands in its placed frame, so 800 by 600 is kept; had it
    // been moved or resized since, its present size would be taken.
    if (!originalSize)
        originalSize = m_restoreSizes.originalSize(*windowID, source);

    // The sequence is drawn at registration, so news ranks by when transitions began. If number 5
    // reports after number 6 has been stored for the same window, the memory turns number 5 away.
    m_pendingRestoreRecords.insert(
        transitionID,
        PendingRestoreRecord{*windowID, originalSize, target, kindFor(action), m_restoreSizes.nextSequence()});
}

void WindowManagerService::registerDisplayMoveRestoreRecord(const QUuid &transitionID, std::uint32_t windowID,
                                                            const Rect &source, const Rect &target,
                                                            std::optional<QUuid> replacing)
{
    // Unlike a placement, no drag restore and no fallback to the size left: a window that was not
    // in its remembered frame is forgotten once the move settles.
    std::optional<Size> originalSize;
    if (replacing) {
        if (const auto it = m_pendingRestoreRecords.constFind(*replacing);
            it != m_pendingRestoreRecords.cend() && it->originalSize)
            originalSize = it->originalSize;
    }
    if (!originalSize) {
        // A replaced move may have left the window between frames, so the frame check applies only
        // when nothing is being replaced.
        if (const std::optional<WindowRestoreSizeMemory::Entry> entry = m_restoreSizes.entry(windowID);
            entry && (replacing || entry->holds(source)))
            originalSize = entry->originalSize;
    }
    m_pendingRestoreRecords.insert(transitionID,
                                   PendingRestoreRecord{windowID, originalSize, target, PendingRestoreKind::displayMove,
                                                        m_restoreSizes.nextSequence()});
}

// Points a running transition at a new action and target under the same ID. The record keeps its
// sequence and any size it already has, because the source here may be a frame in mid-motion; only
// a missing record is registered anew.
void WindowManagerService::retargetRestoreRecord(const QUuid &transitionID, std::optional<std::uint32_t> windowID,
                                                 WindowAction action, const Rect &source, const Rect &target)
{
    const auto it = m_pendingRestoreRecords.find(transitionID);
    if (it == m_pendingRestoreRecords.end()) {
        registerRestoreRecord(transitionID, windowID, action, source, target, std::nullopt);
        return;
    }
    it->kind = kindFor(action);
    if (!it->originalSize)
        it->originalSize = m_restoreSizes.originalSize(it->windowID, source);
    it->target = target;
}

// Ends the ownership of each drag restore that matches by window ID or by element, as either may
// be absent. The entry stays in the table without its ownership, so registerRestoreRecord can
// still read the size being given back.
void WindowManagerService::takeDragRestore(std::optional<AXElement> element, std::optional<std::uint32_t> windowID)
{
    for (auto it = m_dragRestoresInFlight.begin(); it != m_dragRestoresInFlight.end(); ++it) {
        DragRestoreInFlight &restore = it.value();
        if (!restore.owned)
            continue;
        if ((windowID && restore.windowID == *windowID) || (element && restore.element == *element)) {
            restore.owned = false;
            // The cover goes with the restore that owns it.
            if (m_dragRestoreCoverOwner == it.key())
                m_dragRestoreDriver->cancel();
        }
    }
}

// The record is copied out and removed before the outcome is looked at, so each outcome uses it up
// and a second report for the same transition finds nothing.
void WindowManagerService::settlePendingRestoreRecord(const WindowTransitionReport &report)
{
    const std::optional<PendingRestoreRecord> taken = pendingRestoreRecord(report.transition.id);
    if (!taken)
        return;
    m_pendingRestoreRecords.remove(report.transition.id);
    const PendingRestoreRecord &record = *taken;
    // Failed, unverified and cancelled transitions teach nothing.
    if (report.placement != WindowPlacementOutcome::placed && report.placement != WindowPlacementOutcome::superseded)
        return;
    // The last native placement leaves no size to give back, whatever kind its record has.
    if (m_lastNativePlacementTransitionID == report.transition.id) {
        m_restoreSizes.forget(record.windowID, record.sequence);
        return;
    }
    if (record.kind != PendingRestoreKind::forget && record.originalSize) {
        // The observed frame is preferred because later checks allow only 4 pt: a window asked for
        // 960 wide that settles at 950 would not match its target. A superseded transition, or one
        // without an observed frame, falls back to the target.
        const Rect placed = report.placement == WindowPlacementOutcome::placed && report.observedFrame
            ? *report.observedFrame
            : record.target;
        m_restoreSizes.record(record.windowID, *record.originalSize, placed, std::nullopt, record.sequence);
        return;
    }
    m_restoreSizes.forget(record.windowID, record.sequence);
}

} // namespace Vorazar
