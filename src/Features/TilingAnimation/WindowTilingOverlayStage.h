#pragma once

#include "Core/Overlays/WindowAnimationPresentationBarrier.h"
#include "Core/Overlays/WindowProxyStagePanel.h"
#include "Features/TilingAnimation/WindowTilingRedrawCohort.h"
#include "Features/TilingAnimation/WindowTilingRenderCapture.h"
#include "Features/TilingAnimation/WindowTilingRetainedCoverage.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Features/TilingAnimation/WindowTilingStageReveal.h"
#include "Platform/Displays.h"
#include "Platform/ScreenCapture.h"
#include "Shared/Scheduler.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

namespace Vorazar {

class Layer;
class LayerHost;
struct LayerAnimation;
class Scheduler;
class WindowAnimationCompletion;
class WindowProxyRenderPresentation;
class WindowProxyStagePanels;

namespace Platform {
class OverlayWindows;
class WindowServer;
} // namespace Platform

// The stage of one tiling on one display, drawn by the layer model in a click-through panel at
// level 1000: the backdrop (the display without the participants) and one proxy per window,
// both clipped to the coverage records grown by 24 points, plus one input shield (level 8) per
// window over everywhere the window is or may be, clipped to the display's placement frame.
//
// Stage coordinates are Cocoa coordinates relative to the display's frame origin; items,
// observed frames and landed frames come in accessibility coordinates. The proxies list the
// last item first; the first item's proxy is topmost and carries the motion's completion.
// Built hidden; close() once. Main thread only; the system's references must outlive it.
class WindowTilingOverlayStage final
    : public WindowTilingStage
    , public std::enable_shared_from_this<WindowTilingOverlayStage> {
public:
    struct System {
        Platform::OverlayWindows &overlays;
        Platform::WindowServer &windowServer;
        Scheduler &scheduler;
        // The pool panels come from and go back to; none: panels of the stage's own.
        WindowProxyStagePanels *stagePanels = nullptr;
        // The primary display's height, for the two coordinate spaces.
        double primaryHeight = 0;
        // Where the display's windows may be placed (Cocoa); the shields stay within it.
        Rect placementFrame;
        // One live capture per proxy; none: the stand-in.
        WindowTilingRenderCaptureFactory renderCaptures;
        // The seconds a wait for the stage's presentation is bounded by.
        double presentationDeadline = WindowAnimationPresentationBarrier::timeoutSeconds;
    };

    struct Content {
        Platform::Screen screen;
        QList<Item> items;
        QImage backdrop;
        // In item order; an item without an image gets no proxy.
        QList<QImage> images;
        QList<Platform::ContentFilter> filters;
        // Accessibility frames of the other displays.
        QList<Rect> otherDisplayFrames;
    };

    static constexpr double coverageMargin = 24;
    static inline const QString motionKey = QStringLiteral("tiling");

    static std::shared_ptr<WindowTilingOverlayStage> make(System system, Content content);
    ~WindowTilingOverlayStage() override;

    // WindowTilingStage
    bool isRevealRetired() const override { return m_revealState.isRetired; }
    std::optional<std::uint32_t> displayID() const override { return m_displayID; }
    Rect screenFrame() const override { return m_screenFrame; }
    Rect visibleFrame() const override { return m_visibleFrame; }
    Owners owners() const override { return m_owners; }
    QList<Rect> otherDisplayFrames() const override { return m_otherDisplayFrames; }
    bool isPresented() const override { return m_isPresented; }
    QUuid diagnosticIdentifier() const override { return m_diagnosticIdentifier; }
    QSet<std::uint32_t> windowIDs() const override;
    std::pair<bool, float> retargetPresentation() const override;
    QHash<std::uint32_t, Rect> visibleAccessibilityFrames() const override;
    void show() override;
    void startAnimation(double duration) override;
    QCoro::Task<bool> waitForPresentation(std::function<bool()> isCurrent, std::stop_token token = {}) override;
    QCoro::Task<bool> waitForMotion() override;
    bool retarget(QList<Item> items, double duration, std::optional<QList<Rect>> otherDisplayFrames,
                  bool canRetireSettledCoverage, std::optional<Owners> survivorOwners,
                  Diagnose diagnoseSurvivors) override;
    void freezeForRetarget() override;
    bool retainVerifiedSurvivors(const QSet<std::uint32_t> &windowIDs, const Owners &owners) override;
    void trackTargetRender(std::uint32_t windowID, Rect frame, std::function<bool()> isCurrent,
                           Diagnose diagnose) override;
    void invalidateTargetRender(std::uint32_t windowID) override;
    void includeObservedFrame(Rect frame, std::uint32_t windowID) override;
    void includeCommitCoverage(Rect from, Rect to, std::uint32_t windowID) override;
    QCoro::Task<> reveal() override;
    void close() override;

    // An accessibility rectangle in stage coordinates, and back.
    static Rect stageFrame(const Rect &accessibility, const Rect &screenFrame, double primaryHeight);
    static Rect accessibilityFrame(const Rect &stage, const Rect &screenFrame, double primaryHeight);
    // Pixels per point of an image shown at a point size.
    static double captureScale(const QImage &image, Size pointSize);
    // Where a proxy shows: its presentation once the stage was seen on screen, else where its
    // motion started, else its model frame.
    static Rect visibleProxyFrame(const std::optional<Rect> &presentation, const Rect &model,
                                  const std::optional<Rect> &pendingStart, bool hasConfirmedPresentation);
    // The union of the shown proxy, the tile, the committed frame and every retained frame.
    static Rect shieldCoverage(const Rect &visibleFrame, const Rect &destinationFrame, const Rect &committedFrame,
                               const QList<Rect> &retainedFrames);

    // What tests and the tiling run's diagnostics read.
    bool isClosed() const { return m_isClosed; }
    bool hasConfirmedPresentation() const { return m_hasConfirmedPresentation; }
    const std::shared_ptr<WindowProxyStagePanel> &panel() const { return m_panel; }
    Layer *root() const { return m_root; }
    Layer *mask() const { return m_mask; }
    // Proxy order: the last item first.
    QList<std::uint32_t> proxyOrder() const;
    Layer *proxyLayer(std::uint32_t windowID) const;
    std::shared_ptr<WindowProxyStagePanel> shield(std::uint32_t windowID) const;
    const WindowTilingRetainedCoverage &retainedCoverage() const { return m_retainedCoverage; }
    const WindowTilingRetainedCoverage &retainedInputCoverage() const { return m_retainedInputCoverage; }
    const QHash<std::uint32_t, Rect> &currentInputCoverage() const { return m_currentInputCoverage; }
    const QHash<std::uint32_t, Rect> &animationStarts() const { return m_animationStarts; }
    const QHash<std::uint32_t, Rect> &destinations() const { return m_destinations; }
    const QSet<std::uint32_t> &freshRenders() const { return m_freshRenders; }
    const std::shared_ptr<WindowAnimationCompletion> &motionCompletion() const { return m_motionCompletion; }
    double mediaTime() const;
    // The time of the frame last painted: where the layer shows.
    double shownTime(const Layer &layer) const;
    // Frames the stage's panel has painted, and the media time of the last.
    std::uint64_t framesPainted() const;
    std::optional<double> lastFrameTime() const;

private:
    struct PendingLiveRender {
        QImage image;
        std::int32_t ownerProcessIdentifier = 0;
    };
    struct Proxy {
        std::uint32_t windowID = 0;
        std::unique_ptr<WindowProxyRenderPresentation> renderPresentation;
        std::unique_ptr<WindowTilingRenderCapture> renderCapture;
        std::shared_ptr<WindowProxyStagePanel> shield;

        Layer *layer() const;
    };
    using LiveCapture = WindowTilingRedrawCohort<PendingLiveRender>::Capture;

    WindowTilingOverlayStage(System system, const Content &content);
    void connectRenderCaptures(const Content &content);

    std::shared_ptr<WindowProxyStagePanel> makePanel(WindowProxyStageRole role, const Rect &frame,
                                                     std::optional<QColorSpace> colorSpace) const;
    Rect stageFrame(const Rect &accessibility) const;
    Rect displayFrame() const;
    // The grown coverage in Cocoa coordinates, within the placement frame.
    Rect shieldFrame(const Rect &coverage) const;
    void begin();
    void commit(bool flush);

    Rect visibleFrame(const Proxy &proxy) const;
    QHash<std::uint32_t, Rect> freezePresentation(bool flush);
    // Drops the proxies, shields and per-window records of every window not kept.
    void retainSurvivors(const QSet<std::uint32_t> &windowIDs, const Owners &owners);
    // The mask and the shields over the coverage, in one change; painted at once with `flush`
    // when the mask changed.
    void updateCoverage(bool flush);
    void updateShields();
    // Where the window server shows each staged window with carried-over input coverage, from
    // one listing; a window gone or owned by another process has none.
    QHash<std::uint32_t, Rect> publishedFrames() const;

    void beginRenderGeneration(double duration);
    void clearRenderTargets();
    void updateLiveRender(const WindowTilingRenderCapture::Frame &frame, std::uint32_t windowID);
    bool liveRenderIsCurrent(const LiveCapture &capture, std::uint32_t windowID, const Rect &expected) const;
    // Whether the window server shows the window of that owner at the frame.
    bool showsWindowAt(std::uint32_t windowID, std::int32_t owner, const Rect &frame) const;
    void publishLiveRender(const LiveCapture &capture, Proxy &proxy, const Rect &expected, double blendDuration,
                           double beginTime);
    // The image layers follow the proxy's motion: the still and any live image blended in.
    void animateImageBounds(Proxy &proxy, const Rect &from, const LayerAnimation &motion);
    // Ends the motion at once when no proxy's animation carries its report.
    void endMotionUnlessReported(bool reporting);
    void publishFirstRendersIfReady();
    void diagnoseFirstRender(std::uint32_t windowID, double elapsed);
    double blendDuration(double elapsed) const;
    void reportMissedCapture(std::uint32_t windowID);

    System m_system;
    std::shared_ptr<WindowProxyStagePanel> m_panel;
    std::unique_ptr<LayerHost> m_host;
    Layer *m_root = nullptr;
    // The layers once closed: off the host, whose panel may serve another stage by then.
    std::unique_ptr<Layer> m_closedRoot;
    WindowTilingStageReveal m_revealState;
    Layer *m_mask = nullptr;
    std::optional<std::uint32_t> m_displayID;
    Rect m_screenFrame;
    Rect m_visibleFrame;
    Owners m_owners;
    QList<Rect> m_otherDisplayFrames;
    std::vector<Proxy> m_proxies;
    QHash<std::uint32_t, Rect> m_animationStarts;
    std::shared_ptr<WindowAnimationCompletion> m_motionCompletion;
    QHash<std::uint32_t, Rect> m_destinations;
    QHash<std::uint32_t, Rect> m_committedFrames;
    WindowTilingRetainedCoverage m_retainedCoverage;
    WindowTilingRetainedCoverage m_retainedInputCoverage;
    QHash<std::uint32_t, Rect> m_currentInputCoverage;
    bool m_isPresented = false;
    QHash<std::uint32_t, Rect> m_targetRenderFrames;
    QHash<std::uint32_t, std::function<bool()>> m_renderOwners;
    QHash<std::uint32_t, Diagnose> m_renderDiagnostics;
    QSet<std::uint32_t> m_freshRenders;
    // Per window, the accessibility frame the proxy's content was captured at.
    QHash<std::uint32_t, Rect> m_renderContents;
    WindowTilingRedrawCohort<PendingLiveRender> m_redrawCohort;
    double m_animationStartedAt = 0;
    double m_animationDuration = 0;
    QHash<std::uint32_t, Platform::ContentFilter> m_renderFilters;
    double m_renderScale = 1;
    bool m_hasConfirmedPresentation = false;
    bool m_isClosed = false;
    QUuid m_diagnosticIdentifier = QUuid::createUuid();
};

} // namespace Vorazar
