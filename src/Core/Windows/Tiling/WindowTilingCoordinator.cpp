// The tiling coordinator's construction and what it does when the frame-animation slot's run ends.

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Tiling/WindowTilingHost.h"
#include "Core/Windows/Tiling/WindowTilingReport.h"
#include "Features/Animations/WindowFrameWrite.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Features/TilingAnimation/WindowTilingStaging.h"
#include "Shared/Format.h"

namespace Vorazar {

WindowTilingCoordinator::WindowTilingCoordinator(WindowTilingHost &host, FrameAnimationSlot &frameAnimation,
                                                 System system, Lifetime::Token lifetime,
                                                 std::shared_ptr<WindowTilingStaging> staging)
    : m_host(host)
    , m_frameAnimation(frameAnimation)
    , m_lifetime(std::move(lifetime))
    , m_accessibility(system.accessibility)
    , m_workspace(system.workspace)
    , m_windowServer(system.windowServer)
    , m_scheduler(system.scheduler)
    , m_screenGeometry(system.screenGeometry)
    , m_preferences(system.preferences)
    , m_interactionBackend(system.interactionBackend)
    , m_compositorAccessibility(std::move(system.compositorAccessibility))
    , m_frameTransactions(std::move(system.frameTransactions))
    , m_pointerLocation(std::move(system.pointerLocation))
    , m_tilingAnimation(std::make_shared<WindowTilingAnimationController>(std::move(staging)))
{
    // The callback holds a bare `this`, not a weak handle, so it must not stay registered beyond
    // the coordinator's life; the destructor takes it back.
    m_frameAnimation.setTilingEndListener([this](FrameAnimationSlot::Ending ending) {
        using Ending = FrameAnimationSlot::Ending;
        // A finished run leaves the reservation alone; with every other ending the reserved stage
        // is closed here, before the live state is cleared.
        if (ending != Ending::finished)
            releaseInterruptionReservation();
        endLiveTiling(ending != Ending::cancelledKeepingTilingStage);
    });
}

// The slot outlives the coordinator, so a run ending later would otherwise call into a destroyed
// object.
WindowTilingCoordinator::~WindowTilingCoordinator() { m_frameAnimation.setTilingEndListener({}); }

void WindowTilingCoordinator::logWaitDeadline(WindowAnimationFailureReason reason, double deadline,
                                              const WindowTransitionIdentifier &transition) const
{
    m_host.logWindowing(LogLevel::error,
                        QStringLiteral("Tiling gave up waiting reason=%1 deadline_ms=%2 transition=%3")
                            .arg(rawValue(reason))
                            .arg(qRound(deadline * 1000))
                            .arg(uuidText(transition.id)));
}

// The four lists grow together, one entry per window with an element, so the same index means the
// same window in each of them. `i` still counts the skipped windows, because `starts` and `tiles`
// are indexed like `windows`.
QList<WindowReportedFrame> WindowTilingCoordinator::readWindows(const QUuid &move,
                                                                const QList<WindowDescriptor> &windows,
                                                                const QList<std::optional<Rect>> &starts,
                                                                const QList<Rect> &tiles)
{
    QList<Platform::AXElement> elements;
    QList<std::optional<Rect>> started;
    QList<Rect> tiled;
    QList<std::optional<Rect>> observed;
    const std::shared_ptr<WindowFrameWriteLedger> ledger = m_frameAnimation.ledger();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const WindowDescriptor &window = windows[i];
        if (!window.element)
            continue;
        // Past the end of `starts`, value() gives an empty optional, so an empty or shorter list
        // falls back to the window's own frame. The start therefore always holds a value.
        const std::optional<Rect> start = starts.value(i).value_or(window.frame);
        const std::optional<Rect> read = m_host.windowFrame(*window.element);
        const QList<Rect> asked = ledger->asked(move, *window.element).frames;
        // With two tiles and three windows, the third (i = 2) takes the last frame the move asked
        // of it, else the frame just read, else its start. As the start is never empty, the
        // dereference of `tile` below always finds a value.
        const std::optional<Rect> tile = i < tiles.size() ? std::optional(tiles[i])
            : !asked.isEmpty()                            ? std::optional(asked.last())
            : read                                        ? read
                                                          : start;
        elements << *window.element;
        started << start;
        tiled << *tile;
        observed << read;
    }
    return WindowTilingReport::reportedFrames(elements, started, tiled, observed);
}

bool WindowTilingCoordinator::isLiveAnimation(const QUuid &id) const
{
    return m_frameAnimation.isCurrent(id) && m_host.masterEnabled();
}

WindowTilingCoordinator::ScreenChangeAnswer WindowTilingCoordinator::answerScreenChange()
{
    // Both are tested because interruptLiveTiling() drops only the flag and leaves the request
    // behind.
    if (!m_isTilingAnimation || !m_liveTilingRequest)
        return ScreenChangeAnswer::end;
    const LiveTilingRequest &live = *m_liveTilingRequest;
    // This comes before the work-area comparison: a vanished display has no work area, which would
    // differ from the recorded one and ask for a new tiling instead of ending the run.
    if (m_frameAnimation.lostADisplay(m_screenGeometry)) {
        m_tilingAnimation->cancel();
        return ScreenChangeAnswer::leftToTheRun;
    }
    // Two absent areas compare equal too.
    if (tilingWorkArea(live.displayID) == live.workArea)
        return ScreenChangeAnswer::unaffected;
    // Copied out because `live` refers into m_liveTilingRequest, which endLiveTiling() resets.
    const WindowAction action = live.action;
    const double requestedAt = live.requestedAt;
    // The live run still owns its transition and reports it superseded; the successor's is new.
    const bool retiled = deferTilingSuccessor(
        requestedAt, std::nullopt, action, std::nullopt, std::nullopt, QStringLiteral("screens_changed"), [] {},
        retileOperation(weakHandle(), action, requestedAt));
    return retiled ? ScreenChangeAnswer::retiled : ScreenChangeAnswer::end;
}

std::optional<Rect> WindowTilingCoordinator::tilingWorkArea(std::optional<std::uint32_t> displayID) const
{
    const std::optional<Platform::Screen> screen = displayID ? m_screenGeometry.screen(*displayID) : std::nullopt;
    if (!screen)
        return std::nullopt;
    // Compared in accessibility space, where a new primary height alone does not shift other
    // displays. With a primary height of 1000, a Cocoa frame with y 80 and height 890 has its maxY
    // at 970 and so gets y 30.
    return m_screenGeometry.accessibilityRect(m_screenGeometry.placementFrame(*screen));
}

std::function<void()> WindowTilingCoordinator::retileOperation(WeakHandle handle, WindowAction action,
                                                               double requestedAt)
{
    return [handle, action, requestedAt] {
        // The handle is resolved when the operation runs, not when it is made; once the host is
        // going away it gives null and nothing is tiled.
        if (WindowTilingCoordinator *coordinator = handle.get())
            coordinator->tileWindows(action, requestedAt, std::nullopt, TilingDisplayBinding::focused());
    };
}

// The state is cleared before the stage is cancelled, so code reached from the cancellation
// already finds no live tiling. The remembered window order stays.
void WindowTilingCoordinator::endLiveTiling(bool closingStage)
{
    m_isTilingAnimation = false;
    m_liveTilingRequest.reset();
    m_activeTilingParticipants.reset();
    if (closingStage)
        m_tilingAnimation->cancel();
}

void WindowTilingCoordinator::releaseInterruptionReservation()
{
    // Taken out of the member first, so a repeated call finds nothing left to close.
    if (const std::shared_ptr<TilingInterruptionReservation> reservation =
            std::exchange(m_tilingInterruptionReservation, nullptr)) {
        // A successor may still share this reservation; a fresh owner matches no successor's
        // identifier, so only this call closes the stage.
        reservation->owner = QUuid::createUuid();
        if (reservation->stage)
            reservation->stage->close();
    }
}

// The request and participants remain until endLiveTiling(). A second call in a row answers false.
bool WindowTilingCoordinator::interruptLiveTiling() { return std::exchange(m_isTilingAnimation, false); }

} // namespace Vorazar
