#pragma once

#include "Core/Overlays/WindowProxyStagePool.h"
#include "Shared/Lifetime.h"
#include "Shared/TaskSlot.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class LayerPaintSpares;
class Scheduler;

namespace Platform {
class Displays;
class OverlayWindows;
} // namespace Platform

// The one owner of the stage panel pool: hands out configured stage panels, takes them back,
// and while the system is idle makes missing ones ahead of need (prefill). Pooling and prefill
// happen only while enabled and only for panels with a display. Main thread only.
class WindowProxyStagePanels {
public:
    using Pool = WindowProxyStagePool<WindowProxyStagePanel>;

    WindowProxyStagePanels(Platform::OverlayWindows &windows, const Platform::Displays &displays, Scheduler &scheduler,
                           bool isEnabled);
    ~WindowProxyStagePanels();
    WindowProxyStagePanels(const WindowProxyStagePanels &) = delete;
    WindowProxyStagePanels &operator=(const WindowProxyStagePanels &) = delete;

    bool isEnabled() const { return m_enabled; }
    // Off: prefill stops and the idle panels are dropped; lent ones stay recorded.
    void setEnabled(bool enabled);

    // A panel for the role at the frame: the newest idle one of the display moved there, else a
    // new one; configured for the role either way. The caller owns it until it recycles it.
    std::shared_ptr<WindowProxyStagePanel> panel(std::optional<std::uint32_t> displayID, WindowProxyStageRole role,
                                                 Rect frame, std::optional<QColorSpace> colorSpace = std::nullopt);
    // Takes back a panel the caller has ordered out and cleared.
    void recycle(const std::shared_ptr<WindowProxyStagePanel> &panel, std::optional<std::uint32_t> displayID,
                 WindowProxyStageRole role);

    // While pooling is off: makes the display's visual and input-shield panels now and maps them
    // invisibly, so a run's stage can take them later (panel) without waiting for a first map;
    // a run calls it while its capture runs. At most one pair is kept; off again it is dropped.
    void reserve(std::uint32_t displayID, Rect frame);

    // Makes missing panels, one per millisecond, while `isIdle` answers true and no stage is
    // open. Does nothing while a prefill runs.
    void prefill(std::function<bool()> isIdle);
    // Stops prefill and drops every idle panel.
    void removeAll();
    bool hasOpenStage() const { return m_pool.hasLentPanels(); }
    bool isPrefilling() const { return m_prefillRunning; }

    // A new panel for the frame, configured for the role; not pooled.
    static std::shared_ptr<WindowProxyStagePanel> makeConfiguredPanel(Platform::OverlayWindows &windows,
                                                                      WindowProxyStageRole role, Rect frame,
                                                                      std::optional<QColorSpace> colorSpace);

    const Pool &pool() const { return m_pool; }
    // Buffers the paints of one stage let go, for the next stage's; dropped with the idle panels.
    const std::shared_ptr<LayerPaintSpares> &paintSpares() const { return m_paintSpares; }

private:
    static std::shared_ptr<WindowProxyStagePanel> makePanel(Platform::OverlayWindows &windows,
                                                            WindowProxyStageRole role, Rect frame);
    static void configure(WindowProxyStagePanel &panel, WindowProxyStageRole role);
    static void orderOnceInvisibly(WindowProxyStagePanel &panel);
    void cancelPrefill();
    QCoro::Task<> runPrefill(Lifetime::Token alive, std::uint64_t generation, std::function<bool()> isIdle,
                             std::stop_token stop);

    Platform::OverlayWindows &m_windows;
    const Platform::Displays &m_displays;
    Scheduler &m_scheduler;
    Pool m_pool;
    std::shared_ptr<LayerPaintSpares> m_paintSpares;
    struct Reserved {
        std::uint32_t displayID = 0;
        std::shared_ptr<WindowProxyStagePanel> visual;
        std::shared_ptr<WindowProxyStagePanel> shield;
    };
    std::optional<Reserved> m_reserved;
    TaskSlot m_prefillStop;
    bool m_prefillRunning = false;
    std::uint64_t m_prefillGeneration = 0;
    bool m_enabled;
    Lifetime m_alive;
};

} // namespace Vorazar
