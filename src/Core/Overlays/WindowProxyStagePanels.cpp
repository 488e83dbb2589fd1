/*
 * Hands out stage panels by display and role, from spares where there are any. While enabled,
 * panel() draws on a pool that prefill() fills step by step and recycle() gives back to; while
 * disabled, reserve() can hold one pair for a single display. Panels made ahead are ordered once
 * at alpha 0, and panel() configures whatever it found or made before handing it out. A
 * generation, a stop source and a running flag track the prefill and are changed together by
 * cancelPrefill().
 */
#include "Core/Overlays/WindowProxyStagePanels.h"

#include "Core/Overlays/LayerPaintSpares.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Platform/Displays.h"
#include "Shared/Scheduler.h"

#include <algorithm>
#include <map>
#include <utility>

namespace Vorazar {

WindowProxyStagePanels::WindowProxyStagePanels(Platform::OverlayWindows &windows, const Platform::Displays &displays,
                                               Scheduler &scheduler, bool isEnabled)
    : m_windows(windows)
    , m_displays(displays)
    , m_scheduler(scheduler)
    , m_paintSpares(std::make_shared<LayerPaintSpares>())
    , m_enabled(isEnabled)
{
}

WindowProxyStagePanels::~WindowProxyStagePanels() { cancelPrefill(); }

void WindowProxyStagePanels::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // Dropped in both directions: reserve() works only while disabled, and once enabled a request
    // with a display goes to the pool instead.
    m_reserved.reset();
    if (!enabled) {
        cancelPrefill();
        m_pool.removeAll();
        m_paintSpares->clear();
    }
}

std::shared_ptr<WindowProxyStagePanel> WindowProxyStagePanels::panel(std::optional<std::uint32_t> displayID,
                                                                     WindowProxyStageRole role, Rect frame,
                                                                     std::optional<QColorSpace> colorSpace)
{
    std::shared_ptr<WindowProxyStagePanel> panel;
    if (m_enabled && displayID) {
        panel = m_pool.take(*displayID, role);
        if (panel)
            panel->setFrame(frame, false);
    } else if (m_reserved && displayID == m_reserved->displayID) {
        // Each reserved panel is handed out once. A second request for the same role finds null
        // and falls through to making a new one.
        auto &reserved = role == WindowProxyStageRole::visual ? m_reserved->visual : m_reserved->shield;
        panel = std::exchange(reserved, nullptr);
        if (panel)
            panel->setFrame(frame, false);
        if (!m_reserved->visual && !m_reserved->shield)
            m_reserved.reset();
    }
    if (!panel) {
        panel = makePanel(m_windows, role, frame);
        // Only a panel made here is lent; one from take() came out of the pool.
        if (m_enabled && displayID)
            m_pool.lend(panel, *displayID, role);
    }
    // Needed for spares as well as new panels: those made ahead still have alpha 0, and this
    // brings them back to 1.
    configure(*panel, role);
    if (colorSpace)
        panel->setColorSpace(std::move(colorSpace));
    return panel;
}

void WindowProxyStagePanels::recycle(const std::shared_ptr<WindowProxyStagePanel> &panel,
                                     std::optional<std::uint32_t> displayID, WindowProxyStageRole role)
{
    // A panel's role is fixed when it is made: a panel offered under another role is not kept.
    if (!m_enabled || !displayID || !panel || panel->role() != role)
        return;
    m_pool.recycle(panel, *displayID, role);
}

void WindowProxyStagePanels::prefill(std::function<bool()> isIdle)
{
    // A call during a running prefill is ignored along with its isIdle; the run goes on asking the
    // callback it was started with.
    if (!m_enabled || m_prefillRunning)
        return;
    const auto generation = ++m_prefillGeneration;
    const std::stop_token stop = m_prefillStop.replace();
    // Set before the call, because the coroutine runs at once up to its first sleep and may
    // already end and clear the flag. Set afterwards, the flag would stay true and block further
    // prefills until a cancel.
    m_prefillRunning = true;
    runPrefill(m_alive, generation, std::move(isIdle), stop);
}

void WindowProxyStagePanels::removeAll()
{
    cancelPrefill();
    m_pool.removeAll();
    m_reserved.reset();
    m_paintSpares->clear();
}

void WindowProxyStagePanels::reserve(std::uint32_t displayID, Rect frame)
{
    // A complete pair for the same display is kept even if the frame differs, since panel() sets
    // the frame on handing out. A half-used pair, or one for another display, is replaced.
    if (m_enabled || (m_reserved && m_reserved->displayID == displayID && m_reserved->visual && m_reserved->shield))
        return;
    Reserved reserved{.displayID = displayID};
    for (const auto role : {WindowProxyStageRole::visual, WindowProxyStageRole::inputShield}) {
        auto panel = makePanel(m_windows, role, frame);
        configure(*panel, role);
        orderOnceInvisibly(*panel);
        (role == WindowProxyStageRole::visual ? reserved.visual : reserved.shield) = std::move(panel);
    }
    m_reserved = std::move(reserved);
}

// Uses neither the pool nor the reservation, so the panel is not lent and belongs to the caller
// alone.
std::shared_ptr<WindowProxyStagePanel>
WindowProxyStagePanels::makeConfiguredPanel(Platform::OverlayWindows &windows, WindowProxyStageRole role, Rect frame,
                                            std::optional<QColorSpace> colorSpace)
{
    auto panel = makePanel(windows, role, frame);
    configure(*panel, role);
    if (colorSpace)
        panel->setColorSpace(std::move(colorSpace));
    return panel;
}

std::shared_ptr<WindowProxyStagePanel> WindowProxyStagePanels::makePanel(Platform::OverlayWindows &windows,
                                                                         WindowProxyStageRole role, Rect frame)
{
    return std::make_shared<WindowProxyStagePanel>(windows, role, frame, OverlayStyleMask::nonactivatingPanel,
                                                   OverlayBacking::buffered, false);
}

void WindowProxyStagePanels::configure(WindowProxyStagePanel &panel, WindowProxyStageRole role)
{
    const bool visual = role == WindowProxyStageRole::visual;
    // The visual lies at level 1000 and lets the mouse through, while the shield lies at 8 and
    // takes it. A click over both passes the picture and lands on the shield.
    panel.setLevel(visual ? OverlayWindowLevel::screenSaver : OverlayWindowLevel::modalPanel);
    panel.setIgnoresMouseEvents(visual);
    panel.setAlphaValue(1);
    panel.setBackgroundColor(Qt::transparent);
    panel.setOpaque(false);
    panel.setHasShadow(false);
    panel.setHidesOnDeactivate(false);
    panel.setReleasedWhenClosed(false);
    panel.setExcludedFromWindowsMenu(true);
    panel.setAnimationBehavior(OverlayAnimationBehavior::none);
    panel.setCollectionBehavior(OverlayCollectionBehavior::overlay);
    panel.setSharingType(OverlaySharingType::none);
}

void WindowProxyStagePanels::orderOnceInvisibly(WindowProxyStagePanel &panel)
{
    // A shield normally takes the mouse, so it is made to ignore it while being ordered and gets
    // its own setting back afterwards.
    const bool ignored = panel.ignoresMouseEvents();
    panel.setIgnoresMouseEvents(true);
    // Stays 0 until the panel is configured again when handed out.
    panel.setAlphaValue(0);
    panel.orderOnceInvisibly();
    panel.setIgnoresMouseEvents(ignored);
}

// The run may still be suspended when this returns. The raised generation keeps it from clearing
// the flag of a prefill started since.
void WindowProxyStagePanels::cancelPrefill()
{
    ++m_prefillGeneration;
    m_prefillStop.stop();
    m_prefillRunning = false;
}

// Makes one panel per pass and sleeps 1 ms in between, which lets other work on the thread run.
// Each pass checks the conditions and the shortfall anew, so a changed set of displays or a stage
// opened meanwhile is noticed before the next panel is made.
QCoro::Task<> WindowProxyStagePanels::runPrefill(Lifetime::Token alive, std::uint64_t generation,
                                                 std::function<bool()> isIdle, std::stop_token stop)
{
    // Clears the running flag when this run ends while it is still the current one.
    const auto current = [&] { return !alive.expired() && m_prefillGeneration == generation; };
    while (true) {
        if (!current() || !m_enabled || stop.stop_requested() || !isIdle() || hasOpenStage())
            break;
        // Screens without an id are left out, as the pool is keyed by display id. The map also
        // puts the ids in ascending order.
        std::map<std::uint32_t, Platform::Screen> screens;
        for (const Platform::Screen &screen : m_displays.screens())
            if (screen.displayID)
                screens.try_emplace(*screen.displayID, screen); // the first screen of an id wins
        QList<std::uint32_t> ids;
        for (const auto &[id, screen] : screens)
            ids << id;
        const auto missing = m_pool.shortfall(ids);
        if (missing.isEmpty())
            break;
        const auto key = missing.front();
        auto panel = makePanel(m_windows, key.role, screens.at(key.displayID).frame);
        configure(*panel, key.role);
        orderOnceInvisibly(*panel);
        m_pool.recycle(panel, key.displayID, key.role);

        const auto slept = co_await m_scheduler.sleep(0.001, stop);
        // The object may have been destroyed during the sleep, so the token passed by value is
        // asked before any member is read.
        if (slept == SleepResult::cancelled || alive.expired())
            co_return; // cancelled: whoever cancelled has cleared the state
    }
    // Reached when the loop breaks. An outdated run must leave the flag alone, since it may belong
    // to a newer one.
    if (current())
        m_prefillRunning = false;
}

} // namespace Vorazar
