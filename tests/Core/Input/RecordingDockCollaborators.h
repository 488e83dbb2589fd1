#pragma once

#include "Features/DockPreviews/DockHitTesterInterface.h"
#include "Features/DockPreviews/DockPreviewControllerInterface.h"
#include "Shared/Scheduler.h"

#include <vector>

namespace Vorazar::Testing {

// A Dock of icons (Cocoa frames) the test lays out; with none it finds nothing, as the stand-in.
class RecordingDockHitTester final : public DockHitTesterInterface {
public:
    struct Icon {
        Rect frame;
        Platform::RunningApplication application;
    };
    std::vector<Icon> icons;
    bool contextMenuOpen = false;
    int hitTests = 0;
    int contextMenuQueries = 0;

    // Counts misses as well as hits. If frames overlap, the icon earliest in the list wins.
    std::optional<DockApplicationHit> dockApplication(Point point) override
    {
        ++hitTests;
        for (const auto &icon : icons)
            if (icon.frame.contains(point))
                return DockApplicationHit{icon.application, icon.frame};
        return std::nullopt;
    }
    bool isShowingContextMenu() override
    {
        ++contextMenuQueries;
        return contextMenuOpen;
    }
    std::optional<WindowDescriptor> missionControlWindowDescriptor(Point) override { return std::nullopt; }
    bool pressMissionControlCloseControl(Point) override { return false; }
};

// A preview panel that opens 8 pt above the icon, records what it was asked and when (uptime),
// and fades out resumably when hidden with animation.
class RecordingDockPreview final : public DockPreviewControllerInterface {
public:
    // The clock is held by reference and read on later calls, so it must outlive this object.
    explicit RecordingDockPreview(const Clock &clock)
        : m_clock(clock)
    {
    }

    struct Call {
        QString name;
        std::int32_t pid = 0;
        double at = 0;
        bool animated = false;
    };
    std::vector<Call> calls;

    // Returns copies in call order, so the result stays as it is when more calls are logged.
    std::vector<Call> named(const QString &name) const
    {
        std::vector<Call> found;
        for (const auto &call : calls)
            if (call.name == name)
                found.push_back(call);
        return found;
    }

    bool isShowingPreview() const override { return m_visible; }
    void show(std::int32_t pid, const Rect &itemFrame) override
    {
        calls.push_back({QStringLiteral("show"), pid, m_clock.uptime()});
        m_visible = true;
        m_fading = false;
        m_hovered = pid;
        // Centres the 300 pt wide panel on the icon: with midX 400 and maxY 70 the frame starts at
        // x = 250, y = 78.
        m_frame = {itemFrame.midX() - 150, itemFrame.maxY() + 8, 300, 220};
    }
    void prepare(std::int32_t pid) override { calls.push_back({QStringLiteral("prepare"), pid, m_clock.uptime()}); }
    bool cancelDismissal() override
    {
        // Only a fade that may be resumed can be taken back; otherwise nothing is logged. The
        // process and frame survive hiding, so the same preview returns.
        if (!m_fading)
            return false;
        calls.push_back({QStringLiteral("resume"), m_hovered.value_or(0), m_clock.uptime()});
        m_fading = false;
        m_visible = true;
        return true;
    }
    bool isVisible() const override { return m_visible; }
    std::optional<std::int32_t> hoveredProcessIdentifier() const override
    {
        return m_visible ? m_hovered : std::nullopt;
    }
    Rect frame() const override { return m_visible ? m_frame : Rect{}; }
    bool acceptsPointerInput() const override { return m_visible; }
    void setFeatureAvailability(const ProductFeatureAvailability &) override {}
    void hide(bool animated, bool allowsResume) override
    {
        // Hiding what is already hidden is not logged and leaves a running fade resumable.
        if (!m_visible)
            return;
        calls.push_back({QStringLiteral("hide"), m_hovered.value_or(0), m_clock.uptime(), animated});
        m_visible = false;
        // Both flags are needed: an animated hide that forbids resuming cannot be cancelled.
        m_fading = animated && allowsResume;
    }

private:
    const Clock &m_clock;
    bool m_visible = false;
    // No timer ends the fade: it stays resumable until it is resumed or show replaces it.
    bool m_fading = false;
    std::optional<std::int32_t> m_hovered;
    Rect m_frame;
};

} // namespace Vorazar::Testing
