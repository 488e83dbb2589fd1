/*
 * Keeps the state of one current frame animation in a single optional, so that replacing or
 * resetting it drops everything about the run together. Beside it, a table remembers which run
 * last took each window on and survives the end of the run. Starting a run notes its windows there
 * and hands out a stop token; ending one tells the listeners while the run can still be read, then
 * empties the slot.
 */
#include "Core/Windows/FrameAnimationSlot.h"

#include <utility>

namespace Vorazar {

std::optional<QUuid> FrameAnimationSlot::identifier() const
{
    return m_run ? std::optional(m_run->identifier) : std::nullopt;
}

std::optional<WindowTransitionIdentifier> FrameAnimationSlot::transition() const
{
    return m_run ? m_run->transition : std::nullopt;
}

std::optional<std::stop_source> FrameAnimationSlot::task() const { return m_run ? m_run->task : std::nullopt; }

std::optional<Platform::AXElement> FrameAnimationSlot::element() const { return m_run ? m_run->element : std::nullopt; }

std::optional<std::uint32_t> FrameAnimationSlot::windowID() const { return m_run ? m_run->windowID : std::nullopt; }

std::optional<std::uint32_t> FrameAnimationSlot::destinationDisplayID() const
{
    return m_run ? m_run->destinationDisplayID : std::nullopt;
}

std::optional<Rect> FrameAnimationSlot::destinationFrame() const
{
    return m_run ? m_run->destinationFrame : std::nullopt;
}

std::optional<QUuid> FrameAnimationSlot::lastRunOf(Platform::AXElement element) const
{
    const auto it = m_lastRunOf.constFind(element);
    return it == m_lastRunOf.cend() ? std::nullopt : std::optional(*it);
}

// The current run answers from its own element, so a current tiling run gives nothing, even for
// one window. Other runs are searched for in the table, where a window that a later run took on no
// longer counts.
std::optional<Platform::AXElement> FrameAnimationSlot::windowOf(const QUuid &run) const
{
    if (m_run && m_run->identifier == run)
        return m_run->element;
    std::optional<Platform::AXElement> found;
    for (auto it = m_lastRunOf.cbegin(); it != m_lastRunOf.cend(); ++it) {
        if (*it != run)
            continue;
        if (found)
            return std::nullopt; // a run of several windows
        found = it.key();
    }
    return found;
}

// With 256 windows noted, a new one empties the whole table and is then the only entry; a window
// already listed just has its run overwritten.
void FrameAnimationSlot::noteMoving(Platform::AXElement element, const QUuid &run)
{
    // Bounded: a window forgotten here only loses the guard of a late look at it.
    if (m_lastRunOf.size() >= 256 && !m_lastRunOf.contains(element))
        m_lastRunOf.clear();
    m_lastRunOf.insert(element, run);
}

QList<Rect> FrameAnimationSlot::starts() const { return m_run ? m_run->starts : QList<Rect>{}; }

void FrameAnimationSlot::retarget(const ScreenGeometry &geometry, Rect frame, std::optional<std::uint32_t> displayID)
{
    if (!m_run)
        return;
    m_run->destinationFrame = frame;
    if (displayID)
        m_run->destinationDisplayID = displayID;
    // Checked against the displays watched so far, before they are replaced: refreshing the list
    // after a loss would hide it from later checks.
    if (!lostADisplay(geometry))
        m_run->displays = geometry.displaysUnder(m_run->starts + QList<Rect>{frame});
}

void FrameAnimationSlot::watchDisplaysUnder(const ScreenGeometry &geometry, const QList<Rect> &starts,
                                            const QList<Rect> &targets)
{
    if (!m_run)
        return;
    // Only the starts are kept, because retarget() combines them with its new target.
    m_run->starts = starts;
    m_run->displays = geometry.displaysUnder(starts + targets);
}

void FrameAnimationSlot::watchEveryDisplay(const ScreenGeometry &geometry)
{
    if (m_run)
        m_run->displays = geometry.displayFrames();
}

QList<ScreenGeometry::DisplayFrame> FrameAnimationSlot::displays() const
{
    return m_run ? m_run->displays : QList<ScreenGeometry::DisplayFrame>{};
}

bool FrameAnimationSlot::lostADisplay(const ScreenGeometry &geometry) const
{
    return m_run && geometry.losesADisplay(m_run->displays);
}

std::stop_token FrameAnimationSlot::become(Run run)
{
    // Copies of a stop source share one stop state, so a stop requested through the stored copy
    // reaches the token returned here.
    const std::stop_source task;
    run.task = task;
    m_run = std::move(run);
    return task.get_token();
}

std::stop_token FrameAnimationSlot::becomeCurrent(const WindowTransitionIdentifier &transition,
                                                  Platform::AXElement element, std::optional<std::uint32_t> windowID,
                                                  std::optional<std::uint32_t> displayID, Rect target)
{
    noteMoving(element, transition.id);
    // Starts and watched displays stay empty until one of the watch methods or retarget() fills
    // them.
    return become({transition.id, transition, std::nullopt, element, windowID, displayID, target});
}

std::stop_token FrameAnimationSlot::becomeCurrentTiling(const QUuid &identifier,
                                                        const WindowTransitionIdentifier &transition,
                                                        const QList<Platform::AXElement> &windows)
{
    for (const Platform::AXElement &window : windows)
        noteMoving(window, identifier);
    return become({identifier, transition, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
}

void FrameAnimationSlot::release()
{
    if (!m_run)
        return;
    // Resetting the source requests no stop, and a later cancel() finds no task left to stop.
    m_run->task.reset();
    m_run->transition.reset();
}

void FrameAnimationSlot::clear()
{
    // Called before the reset, so the listener can still read the ending run.
    if (m_runCleared)
        m_runCleared();
    m_run.reset();
}

void FrameAnimationSlot::cancel(bool preservingTilingStage)
{
    if (m_tilingEnded)
        m_tilingEnded(preservingTilingStage ? Ending::cancelledKeepingTilingStage : Ending::cancelled);
    // Copied out first, since clear() destroys the run's own source. The stop comes last because
    // it can resume the task at once, which must then find the slot empty.
    const std::optional<std::stop_source> stopping = task();
    clear();
    if (stopping)
        stopping->request_stop();
}

void FrameAnimationSlot::finish(const QUuid &ifCurrent)
{
    // A run that was replaced may still reach its end; without this check it would clear its
    // successor.
    if (!isCurrent(ifCurrent))
        return;
    if (m_tilingEnded)
        m_tilingEnded(Ending::finished);
    clear();
}

} // namespace Vorazar
