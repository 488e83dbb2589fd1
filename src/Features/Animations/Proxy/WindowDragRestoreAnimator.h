#pragma once

#include "Features/Animations/WindowDragRestoreDriving.h"
#include "Features/Animations/WindowDragRestoreStill.h"
#include "Platform/Displays.h"
#include "Shared/Lifetime.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class Layer;
class LayerHost;
class Scheduler;
class WindowProxyStagePanel;

namespace Platform {
class DisplayLink;
class OverlayWindows;
} // namespace Platform

// Shows a still of a window over it while a drag-away restore resizes the real window: the
// still follows the pointer, glides to the restored size and fades out over the window. One
// click-through panel at level 2 serves every cover. Main thread only.
class WindowDragRestoreAnimator final : public WindowDragRestoreDriving {
public:
    // A still of the window at the point size; nothing when it cannot be captured.
    using Capture = std::function<QCoro::Task<std::optional<WindowDragRestoreStill>>(std::uint32_t, Size)>;

    static constexpr double sizeTolerance = 4;
    static constexpr std::uint64_t stillTimeoutNanoseconds = 120'000'000;
    static constexpr double fadeDuration = 0.12;
    static constexpr double watchdogSeconds = 3;
    static constexpr double cornerRadius = 18;

    WindowDragRestoreAnimator(Platform::OverlayWindows &windows, const Platform::Displays &displays,
                              Scheduler &scheduler, Capture capture);
    ~WindowDragRestoreAnimator() override;

    void prepare(std::uint32_t windowID, Size size) override;
    std::optional<WindowDragRestorePreparation> takePreparation(std::uint32_t windowID, Size size) override;
    void discardPreparation() override;
    QCoro::Task<bool> cover(WindowDragRestorePreparation preparation, WindowDragRestoreMotion motion,
                            std::function<Point()> pointer) override;
    QCoro::Task<bool> move(Anchoring anchoring) override;
    QCoro::Task<> reveal(Anchoring anchoring, double delay) override;
    void cancel() override;

    bool hasPreparation() const { return m_preparation.has_value(); }
    bool isCovering() const { return m_session != nullptr; }
    // The cover's frame in the accessibility space; none without a cover.
    std::optional<Rect> coverFrame() const;
    double coverOpacity() const;
    const WindowProxyStagePanel *panel() const { return m_panel.get(); }

private:
    struct Session;

    WindowProxyStagePanel &preparePanel();
    bool place(Session &session, Point pointer, double time);
    void step(const std::shared_ptr<Session> &session, double target);
    void finish(std::shared_ptr<Session> session);
    std::optional<Platform::Screen> screenContaining(Point accessibilityPoint) const;
    double primaryHeight() const;

    Platform::OverlayWindows &m_windows;
    const Platform::Displays &m_displays;
    Scheduler &m_scheduler;
    Capture m_capture;
    std::optional<WindowDragRestorePreparation> m_preparation;
    std::shared_ptr<Session> m_session;
    std::shared_ptr<WindowProxyStagePanel> m_panel;
    std::unique_ptr<LayerHost> m_host;
    std::uint64_t m_coverGeneration = 0;
    Lifetime m_alive;
};

} // namespace Vorazar
