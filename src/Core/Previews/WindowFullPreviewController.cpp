/*
 * Keeps a panel showing the image of one target window. show() records the target and starts
 * runPresentation, which waits, places the panel, captures, checks the placement again, presents
 * and repeats until it is stopped or the window can no longer be placed. release() starts a short
 * countdown to hide(), which a new show() stops. The target fields say where the preview is
 * heading and the displayed fields what is on the panel, so the two can differ for a while. Tasks
 * resume into a changed world, so they check lifetime, stop token and generation before they act.
 */
#include "Core/Previews/WindowFullPreviewController.h"

#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Previews/WindowFullPreviewCapture.h"
#include "Core/Previews/WindowFullPreviewImageView.h"
#include "Core/Previews/WindowFullPreviewPlacement.h"

#include <cmath>

namespace Vorazar {

namespace {

// A coroutine of its own, so the pointer and the window live in its frame and the task does not
// depend on the closure that started it.
QCoro::Task<std::optional<QImage>> captureSnapshot(WindowFullPreviewCapture *capture, WindowDescriptor window,
                                                   Size size, double scale, std::stop_token token)
{
    co_return co_await capture->snapshot(std::move(window), size, scale, std::move(token));
}

double scaleOf(const std::optional<Platform::Screen> &screen)
{
    return screen ? screen->backingScaleFactor : WindowFullPreviewController::defaultScale;
}

} // namespace

WindowFullPreviewController::Environment WindowFullPreviewController::Environment::standard(
    WindowFullPreviewCapture &capture, const WindowFullPreviewDefaultPlacement &placement, Scheduler &scheduler)
{
    Environment environment;
    environment.cachedImage = [&capture](const WindowDescriptor &window, Size size, double scale) {
        return capture.cachedSnapshot(window, size, scale);
    };
    environment.capture = [&capture](WindowDescriptor window, Size size, double scale, std::stop_token token) {
        return captureSnapshot(&capture, std::move(window), size, scale, std::move(token));
    };
    environment.placement = [&placement](const WindowDescriptor &window,
                                         const std::optional<Platform::Screen> &screen) {
        return placement.placement(window, screen);
    };
    environment.sleep = [&scheduler](double seconds, std::stop_token token) {
        return scheduler.sleep(seconds, std::move(token));
    };
    environment.refreshDelay = [&scheduler](std::stop_token token) {
        return scheduler.sleep(refreshInterval, std::move(token));
    };
    return environment;
}

WindowFullPreviewController::WindowFullPreviewController(Environment environment, PanelFactory panelFactory,
                                                         ScreenLookup screens)
    : m_environment(std::move(environment))
    , m_panelFactory(std::move(panelFactory))
    , m_screens(std::move(screens))
{
}

// The factory holds a reference to `windows` and runs at the first present, not here, so `windows`
// must still exist by then.
WindowFullPreviewController::WindowFullPreviewController(int belowLevel, Platform::OverlayWindows &windows,
                                                         Environment environment, ScreenLookup screens)
    : WindowFullPreviewController(
        std::move(environment),
        [&windows, belowLevel] { return OverlayPanelFactory::make(windows, false, belowLevel - 1); },
        std::move(screens))
{
}

WindowFullPreviewController::~WindowFullPreviewController()
{
    m_lifetime.end(); // a task resumed by the cancellation below finds the controller gone
    m_releaseTask.stop();
    m_presentationTask.stop();
}

WindowFullPreviewImageView *WindowFullPreviewController::imageView() const { return m_imageView.data(); }

void WindowFullPreviewController::show(const WindowDescriptor &window, const std::optional<Platform::Screen> &screen)
{
    // Comes first, so that returning to the same card also calls off its pending hide, even when
    // nothing else changes below.
    m_releaseTask.stop();
    const auto frame = window.windowID ? m_environment.placement(window, screen) : std::nullopt;
    if (!frame) {
        hide(false);
        return;
    }
    const auto displayID = screen ? screen->displayID : std::nullopt;
    // Without this return, repeated calls for one card would restart the 0.14 s wait each time,
    // and calls that came faster than that would keep the capture from starting.
    if (m_targetID == window.id && m_targetFrame == frame && m_targetDisplayID == displayID)
        return; // already heading there

    m_targetID = window.id;
    m_targetFrame = frame;
    m_targetDisplayID = displayID;
    const auto generation = ++m_presentationGeneration;
    m_presentationTask.stop();

    if (m_isPresented) {
        // The previous window's image is never shown for the new target.
        if (const auto cached = m_environment.cachedImage(window, frame->size, scaleOf(screen)))
            present(*cached, *frame, window.id);
        else
            dismissPanel();
    }
    runPresentation(m_lifetime, window, displayID, generation, m_presentationTask.replace());
}

bool WindowFullPreviewController::resolveScreen(std::optional<std::uint32_t> displayID,
                                                std::optional<Platform::Screen> &screen) const
{
    screen.reset();
    // No display number counts as success with an empty screen: placement then works without one
    // and scaleOf gives 2.
    if (!displayID)
        return true;
    screen = m_screens(*displayID);
    return screen.has_value();
}

QCoro::Task<> WindowFullPreviewController::runPresentation(Lifetime::Token alive, WindowDescriptor window,
                                                           std::optional<std::uint32_t> displayID,
                                                           std::uint64_t generation, std::stop_token stop)
{
    // A pointer that crosses several cards, each in less than 0.14 s, starts no capture, because
    // every new show() stops this wait.
    auto slept = co_await m_environment.sleep(retargetDelay, stop);
    if (slept == SleepResult::cancelled || alive.expired())
        co_return;
    while (true) {
        if (stop.stop_requested() || m_presentationGeneration != generation)
            co_return;
        std::optional<Platform::Screen> screen;
        // Looked up anew on each round, as the screen may have changed since show(). hide() stops
        // the very task running here, so co_return has to follow it.
        if (!resolveScreen(displayID, screen)) {
            hide(false); // the display went away
            co_return;
        }
        const auto frame = m_environment.placement(window, screen);
        if (!frame) {
            hide(false);
            co_return;
        }
        // Follows the window as it moves, so that a later show() for the same card compares with
        // the current frame and does not start over.
        m_targetFrame = frame;
        const double scale = scaleOf(screen);
        // Fills the wait for the capture when the panel is down. On later rounds the panel is up
        // and keeps its image until the fresh one arrives.
        if (!m_isPresented) {
            if (const auto cached = m_environment.cachedImage(window, frame->size, scale))
                present(*cached, *frame, window.id);
        }

        const auto image = co_await m_environment.capture(window, frame->size, scale, stop);
        if (alive.expired() || stop.stop_requested() || m_presentationGeneration != generation)
            co_return;
        if (!resolveScreen(displayID, screen)) {
            hide(false);
            co_return;
        }
        const auto current = m_environment.placement(window, screen);
        if (!current) {
            hide(false);
            co_return;
        }
        m_targetFrame = current;

        // If 800 x 600 was captured and the window is now 1000 x 600, the panel goes down and the
        // next round starts after 0.14 s instead of the 2 s refresh.
        if (current->size != frame->size) {
            // Resized while the capture ran: that image has the wrong shape.
            dismissPanel();
            slept = co_await m_environment.sleep(retargetDelay, stop);
            if (slept == SleepResult::cancelled || alive.expired())
                co_return;
            continue;
        }
        // Without a fresh image the old one may stay only if it shows this window at an unchanged
        // size, in which case just the panel's position is updated.
        if (image) {
            present(*image, *current, window.id);
        } else if (m_displayedWindowID == window.id && m_displayedImage && m_installedPanel
                   && m_installedPanel->frame().size == current->size) {
            present(*m_displayedImage, *current, window.id); // the window only moved
        } else {
            dismissPanel();
        }

        slept = co_await m_environment.refreshDelay(stop);
        if (slept == SleepResult::cancelled || alive.expired())
            co_return;
    }
}

OverlayPanel &WindowFullPreviewController::panel()
{
    if (!m_installedPanel) {
        m_installedPanel = m_panelFactory();
        m_installedPanel->setIgnoresMouseEvents(true);
        m_installedPanel->setAnimationBehavior(OverlayAnimationBehavior::none);
        // Captured like any window, so the display's own stills show the preview.
        m_installedPanel->setSharingType(OverlaySharingType::readOnly);
        auto *view = new WindowFullPreviewImageView;
        m_installedPanel->setContentWidget(view);
        // Held through a QPointer, which turns null if Qt deletes the view; present() and
        // dismissPanel() test it for that reason.
        m_imageView = view;
    }
    return *m_installedPanel;
}

void WindowFullPreviewController::present(const QImage &image, Rect frame, const QString &windowID)
{
    OverlayPanel &target = panel();
    if (target.frame() != frame)
        target.setFrame(frame, false);
    if (m_imageView) {
        // The resize has to precede install(), which derives the corner radius and the contents
        // scale from the view's current size.
        m_imageView->resize(int(std::lround(frame.size.width)), int(std::lround(frame.size.height)));
        m_imageView->install(image, windowID);
    }
    target.markContentChanged();
    // When a capture failed, `image` may refer to m_displayedImage itself; assigning a QImage to
    // itself is harmless.
    m_displayedImage = image;
    m_displayedWindowID = windowID;
    // Only the first present raises the panel; refreshes leave its stacking order alone.
    if (!m_isPresented) {
        m_isPresented = true;
        target.setAlphaValue(1.0);
        target.orderFrontRegardless();
    }
}

// Takes the panel down but leaves the target and the tasks alone, so a running presentation can
// bring the same panel back with its next image.
void WindowFullPreviewController::dismissPanel()
{
    m_displayedWindowID.reset();
    m_displayedImage.reset();
    m_isPresented = false;
    if (!m_installedPanel)
        return;
    m_installedPanel->orderOut();
    m_installedPanel->setAlphaValue(1.0);
    if (m_imageView)
        m_imageView->clear();
}

void WindowFullPreviewController::release(const QString &windowID)
{
    if (m_targetID != windowID)
        return; // the preview belongs to another card, or to none
    runRelease(m_lifetime, windowID, m_releaseTask.replace());
}

// If the pointer leaves card A and enters B 0.05 s later, show() stops this wait and the panel is
// not hidden by it. The target is compared again after the wait, in case it has changed.
QCoro::Task<> WindowFullPreviewController::runRelease(Lifetime::Token alive, QString windowID, std::stop_token stop)
{
    const auto slept = co_await m_environment.sleep(releaseDelay, stop);
    if (slept == SleepResult::cancelled || alive.expired() || stop.stop_requested())
        co_return;
    if (m_targetID == windowID)
        hide(false);
}

void WindowFullPreviewController::hide(bool)
{
    m_releaseTask.stop();
    m_presentationTask.stop();
    // Makes a capture that ends after this stale, in addition to the stopped token.
    ++m_presentationGeneration;
    // With the target forgotten, the next show() of the same card is not mistaken for one already
    // under way.
    m_targetID.reset();
    m_targetFrame.reset();
    m_targetDisplayID.reset();
    dismissPanel();
}

} // namespace Vorazar
