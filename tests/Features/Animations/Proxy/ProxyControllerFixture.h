/*
 * Provides the fixtures for tests of the window proxy animation controller, which run it on a
 * simulated desktop in virtual time. The base fixture sets up the desktop and a controller, builds
 * requests and starts runs, whose outcome lands in a slot as the scheduler is run. A probe class
 * forwards to the controller's private members, so tests can set its state or call a single stage
 * without a whole run. A second fixture builds animation sessions directly from fixed images and
 * sizes, for one display or two, with no capture involved.
 */
#pragma once

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"
#include "support/RecordingPerformanceMonitor.h"
#include "Platform/AXNames.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace Vorazar::Testing {

// The controller's private state that only later subsystems fill, reached by tests alone.
class WindowProxyAnimationControllerProbe {
public:
    using Controller = WindowProxyAnimationController;

    // Writes into the run history directly, so a test can choose the duration without making a run
    // first; nullopt leaves it as if none were known.
    static void setRecentPreparationDuration(Controller &c, std::optional<double> value)
    {
        c.m_runHistory.m_recentPreparationDuration = value;
    }
    // Makes the session the active one without a run. Ownership is shared, so a test can keep its
    // own pointer and look at the session later. A session that was active before is let go
    // without a call to closeSession().
    static void installSession(Controller &c, std::shared_ptr<Controller::AnimationSession> session)
    {
        c.m_activeSession = std::move(session);
    }
    // The default token has no stop source behind it, so without an argument the sleep can't be
    // cancelled this way.
    static QCoro::Task<SleepResult> sleepForDisplayFrames(Controller &c, int count, const Platform::Screen &screen,
                                                          std::stop_token cancellation = {})
    {
        return c.sleepForDisplayFrames(count, screen, std::move(cancellation));
    }
    // Changes this value alone; the separate counter that advanceGeneration() raises stays as it
    // is, so a test can make the two differ.
    static void setOperationGeneration(Controller &c, std::optional<std::uint64_t> generation)
    {
        c.m_operationGeneration = generation;
    }
    // The return type is deduced from the capture slot, so the test gets exactly what start()
    // returns there. The third argument is fixed to nullopt.
    static auto startCapture(Controller &c, const Platform::ContentFilter &filter,
                             const Platform::StreamConfiguration &configuration, QList<BackdropCapture> backdrops = {})
    {
        return c.m_captureSlot.start(filter, configuration, std::nullopt, backdrops);
    }
    static void cancelInFlightCapture(Controller &c) { c.m_captureSlot.cancel(); }
    static void reportEvent(Controller &c, const QString &name, const WindowProxyAnimationRequest &request,
                            std::uint64_t owner, std::optional<WindowAnimationFailureReason> reason,
                            QMap<QString, QString> extras, std::optional<Platform::CaptureError> error = {})
    {
        c.reportEvent(name, request, owner, reason, std::nullopt, std::move(extras), error);
    }
    // Builds a session without making it the active one; installSession() is a separate step. A
    // test can therefore work on a session the controller doesn't hold as its active one.
    static std::shared_ptr<Controller::AnimationSession> makeSession(Controller &c, Controller::SessionContent content)
    {
        return c.makeSession(std::move(content));
    }
    static void closeSession(Controller &c, Controller::AnimationSession &session) { c.closeSession(session); }
    // Static on the controller, so it works from the session and the rectangles alone. The same
    // goes for shieldInput() and installDeferredBackdrops() below.
    static void showBackdrop(Controller::AnimationSession &session, const QList<Rect> &covering)
    {
        Controller::showBackdrop(session, covering);
    }
    static void shieldInput(Controller::AnimationSession &session, const QList<Rect> &covering)
    {
        Controller::shieldInput(session, covering);
    }
    static void installDeferredBackdrops(const QList<CapturedBackdrop> &backdrops,
                                         Controller::AnimationSession &session)
    {
        Controller::installDeferredBackdrops(backdrops, session);
    }
    static void startDeferredBackdropCapture(Controller &c, const QList<BackdropCapture> &requests,
                                             const std::shared_ptr<Controller::AnimationSession> &session)
    {
        c.startDeferredBackdropCapture(requests, session);
    }
    // The session and the predicate come by value and are moved on, so the caller need not keep
    // its own copies while the task is suspended.
    static QCoro::Task<bool> awaitDeferredBackdrops(Controller &c,
                                                    std::shared_ptr<Controller::AnimationSession> session,
                                                    std::function<bool()> isCurrent)
    {
        return c.awaitDeferredBackdrops(std::move(session), std::move(isCurrent));
    }
    // Raises the counter by one with no run behind it, which lets a test play the part of newer
    // work taking over while an older session still exists.
    static void advanceGeneration(Controller &c) { ++c.m_generation; }
    static QCoro::Task<bool>
    waitForStagePresentation(Controller &c, std::shared_ptr<Controller::AnimationSession> session, std::uint64_t owner)
    {
        return c.waitForStagePresentation(std::move(session), owner);
    }
    // Passes the session's own generation, so the animation always starts under the number of the
    // session it acts on. The last three optional arguments are left unset.
    static std::shared_ptr<WindowAnimationCompletion> beginAnimation(Controller &c,
                                                                     Controller::AnimationSession &session,
                                                                     const Rect &from, const Rect &to, double duration)
    {
        return c.beginAnimation(session, session.generation, from, to, duration, std::nullopt, std::nullopt,
                                std::nullopt);
    }
    static void freezeProxy(Controller &c, Controller::AnimationSession &session, const Rect &frame, bool restoring)
    {
        c.freezeProxy(session, frame, restoring, std::nullopt);
    }
    static Rect visibleProxyLayerFrame(const Controller::AnimationSession &session)
    {
        return Controller::visibleProxyLayerFrame(session);
    }
    static std::optional<float> stageOpacity(const Controller::AnimationSession &session)
    {
        return Controller::stageOpacity(session);
    }
    static std::optional<Rect> certifiedFrozenPreparationPose(const Controller::AnimationSession &session,
                                                              WindowProxyMotionPose::Owner owner, const Rect &frame)
    {
        return Controller::certifiedFrozenPreparationPose(session, owner, frame);
    }
    static QCoro::Task<bool> waitForAnimation(std::shared_ptr<WindowAnimationCompletion> completion,
                                              std::shared_ptr<Controller::AnimationSession> session,
                                              std::uint64_t owner)
    {
        return Controller::waitForAnimation(std::move(completion), std::move(session), owner);
    }
    // Replaces the whole record, so timings noted earlier for this request are lost.
    // recordCapture() below changes the capture time alone and leaves the rest.
    static void recordTimings(Controller &c, const WindowProxyAnimationRequest &request,
                              WindowProxyAnimationTimings timings)
    {
        c.recordTimings(request, [timings](WindowProxyAnimationTimings &record) { record = timings; });
    }
    static void recordCapture(Controller &c, const WindowProxyAnimationRequest &request, double seconds)
    {
        c.recordTimings(request, [seconds](WindowProxyAnimationTimings &timings) { timings.capture = seconds; });
    }
    // Prepared proxies.
    static bool transferPreparationBridge(Controller &c, std::uint64_t owner,
                                          const WindowProxyAnimationRequest &request)
    {
        return c.transferPreparationBridge(owner, request);
    }
    static void finishOperation(Controller &c, std::uint64_t generation, bool retainingSettledSource)
    {
        c.finishOperation(generation, retainingSettledSource);
    }
    // Returns a reference into the controller, so what it shows changes with later calls. Copy the
    // value to compare a state before and after.
    static const std::optional<Controller::PreparationBridge> &preparationBridge(const Controller &c)
    {
        return c.m_preparationBridge;
    }

    // Live destination renders and the hand-off.
    static void configureRenderCapture(Controller &c, const std::shared_ptr<Controller::AnimationSession> &session,
                                       const WindowProxyAnimationRequest &request)
    {
        c.configureRenderCapture(session, request);
    }
    static void requestDestinationRender(Controller &c, const std::shared_ptr<Controller::AnimationSession> &session,
                                         const WindowProxyAnimationRequest &request)
    {
        c.requestDestinationRender(session, request);
    }
    // The session's own generation goes in here too, so this call can't be used to try an owner
    // that differs from the session.
    static bool startOverlappingHandoffFade(Controller &c, Controller::AnimationSession &session,
                                            const WindowProxyAnimationRequest &request, double duration, double elapsed)
    {
        return c.startOverlappingHandoffFade(session, request, session.generation, duration, elapsed);
    }
    static QCoro::Task<bool> finishSettledRenderHandoff(Controller &c,
                                                        std::shared_ptr<Controller::AnimationSession> session,
                                                        const WindowProxyAnimationRequest &request, double duration)
    {
        // Read before the session pointer is moved from. The arguments of one call are evaluated
        // in no fixed order, so reading the generation inside the call could use an empty pointer.
        const std::uint64_t owner = session->generation;
        return c.finishSettledRenderHandoff(std::move(session), request, owner, duration, {});
    }
};

// Writes a frame to a Sim window as a window service would, through its accessibility
// attributes (so the window's own limits apply); failed once the window is gone.
inline WindowProxyAnimationCommitResult writeFrame(SimDesktop &desktop, std::uint32_t windowID, const Rect &to)
{
    // Looked up by number on every call, so a window closed in the middle of a run gives a failed
    // commit and not a dangling pointer.
    SimWindow *window = desktop.window(windowID);
    if (!window)
        return WindowProxyAnimationCommitResult::failed;
    // Two separate writes, position first, so for a moment the window has its new origin with its
    // old size.
    window->writeAttribute(Platform::AXName::position, to.origin);
    window->writeAttribute(Platform::AXName::size, to.size);
    // Says that the writes were made, not that the window took them as given: a window that limits
    // its size may end up with a frame other than the one asked for.
    return WindowProxyAnimationCommitResult::committed;
}

// The rectangle comes by value and the desktop as a pointer, because a coroutine copies its
// parameters into its own frame but doesn't keep the target of a reference alive. The body never
// suspends, so the write is made in one go.
inline QCoro::Task<WindowProxyAnimationCommitResult> commitFrame(SimDesktop *desktop, std::uint32_t windowID, Rect to)
{
    co_return writeFrame(*desktop, windowID, to);
}

// The controller on the Sim desktop: one 1440 x 900 display at scale 2, an editor with two
// windows, captures that take 10 ms.
class ProxyControllerTest : public ::testing::Test {
public:
    using Controller = WindowProxyAnimationController;
    using Probe = WindowProxyAnimationControllerProbe;

    // Members are built in the order written and destroyed in reverse. The scheduler and the
    // desktop come first because later members are built from them, and the controller is
    // destroyed before both.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    Platform::CaptureExclusions exclusions;
    SimOverlayWindows overlays{desktop, scheduler, &exclusions};
    SimScreenCapture capture{desktop, &scheduler};
    bool granted = true;
    bool reduceMotion = false;
    // Reads the granted flag through a function, so a test can change the permission after the
    // setup. The last function runs the read and passes on its answer within the same call, so no
    // other thread is involved.
    ScreenRecordingAccess access{
        [this] { return granted; }, [this] { return scheduler.now(); },
        [](ScreenRecordingAccess::Read read, std::function<void(bool)> answer) { answer(read()); }};
    ScreenCaptureActivityCoordinator coordinator{scheduler};
    // These are references to objects the desktop set up, so a test that removes one of them must
    // not use the reference afterwards.
    SimApplication &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    SimWindow &front = app.addWindow({.title = QStringLiteral("Front"), .frame = {100, 100, 800, 600}});
    SimWindow &back = app.addWindow({.title = QStringLiteral("Back"), .frame = {300, 200, 700, 500}});
    // The process's render budget and performance monitor, which the window service would own.
    WindowProxyRenderCaptureBudget renderCaptureBudget;
    Testing::RecordingPerformanceMonitor renderCaptureMonitor;
    // Empty until SetUp() calls make(), so it can't be used in the initialisers of derived
    // fixtures.
    std::unique_ptr<Controller> controller;
    QList<IssueDemoEvent> events;
    // The events of the live render and the hand-off are kept only when asked for.
    bool recordsHandoffEvents = false;
    // The controller's journal record of adopted sizes; empty: nothing is recorded.
    WindowProxyAdoptedSizeRecorder recordAdoptedSize;

    void SetUp() override
    {
        capture.setLatency(0.01);
        desktop.activate(app);
        // Front was added before Back and the two overlap, so it is raised to make it the upper
        // one.
        front.raise();
        // The usual controller doesn't prewarm by itself; a test that wants this calls make(true),
        // which replaces it.
        make(false);
    }

    Controller &make(bool automaticallyPrewarm)
    {
        // The old controller goes away before the new one is built, since both work on the same
        // desktop, overlays and scheduler. Without the reset, make_unique would build the second
        // while the first still lives. References from an earlier make() are invalid afterwards.
        controller.reset();
        controller = std::make_unique<Controller>(
            Controller::System{capture,
                               access,
                               coordinator,
                               desktop.windowServer(),
                               desktop.workspace(),
                               desktop.displays(),
                               overlays,
                               scheduler,
                               [this] { return reduceMotion; },
                               nullptr,
                               [this](const QUuid &id, const std::optional<QString> &bundle, Rect requested,
                                      Rect observed, Rect adopted) {
                                   // Looked up when a size is adopted, not when the controller is
                                   // built, so a test can set the recorder after SetUp().
                                   if (recordAdoptedSize)
                                       recordAdoptedSize(id, bundle, requested, observed, adopted);
                               },
                               {},
                               &renderCaptureBudget,
                               &renderCaptureMonitor},
            automaticallyPrewarm);
        // Installed before start(), so events raised while starting are kept as well. The flag is
        // read for each event, so a test can switch it halfway.
        controller->setDiagnosticEventHandler([this](const IssueDemoEvent &event) {
            if (recordsHandoffEvents || !isHandoffEvent(event.name))
                events << event;
        });
        controller->start();
        return *controller;
    }

    static bool isHandoffEvent(const QString &name)
    {
        // Matching goes by prefix, so a new event whose name starts in one of these ways is left
        // out of the list by default. Other proxy_ names are kept.
        return name.startsWith(QStringLiteral("proxy_live_render_"))
            || name.startsWith(QStringLiteral("proxy_render_"));
    }

    // Falls back to 1 if the display has no number. The desktop must have a main display, as the
    // pointer is used directly.
    std::uint32_t displayID() const { return desktop.mainDisplay()->displayID().value_or(1); }
    // A capture filter of one window, and a backdrop of the whole display behind the front window.
    Platform::ContentFilter windowFilter(const SimWindow &window) const
    {
        // Takes the window's frame as it is now; a filter made before the window moves keeps the
        // old one. The fields not set here keep their defaults.
        Platform::ShareableWindow listed;
        listed.windowID = window.windowNumber();
        listed.frame = window.frame();
        listed.isOnScreen = true;
        return Platform::ContentFilter::desktopIndependentWindow(listed, 2);
    }

    BackdropCapture backdrop() const
    {
        // The stream is a tenth of the display each way: 1440 x 900 points at scale 0.1 give 144 x
        // 90 pixels, and the same 0.1 is returned as the last value. Change them together. The
        // front window is excluded by number, so the backdrop holds what lies behind it.
        const Platform::ShareableDisplay display{displayID(), {0, 0, 1440, 900}, 2};
        Platform::StreamConfiguration configuration;
        configuration.width = 144;
        configuration.height = 90;
        configuration.scalesToFit = true;
        return {Platform::ContentFilter::displayExcludingWindows(display, {front.windowNumber()}), configuration,
                display.frame, 0.1};
    }

    // The source is the window's frame at the time of the call, so make the request after any
    // move. By default the front window goes from 800 x 600 at (100, 100) to 600 x 400 at (200,
    // 150). Every request gets a new identifier.
    WindowProxyAnimationRequest request(const SimWindow &window, Rect target = {200, 150, 600, 400}) const
    {
        auto made = WindowProxyAnimationRequest::make(window.windowNumber(), displayID(), window.frame(), target,
                                                      desktop.primaryHeight(), 0.25, std::nullopt, 64, {},
                                                      {QUuid::createUuid()});
        // Both windows of the fixture belong to this one application, so its process fits either
        // of them.
        made.ownerProcessIdentifier = app.processIdentifier();
        return made;
    }

    // Starts a run; the outcome lands in the slot once the run ends.
    std::shared_ptr<std::optional<WindowProxyAnimationOutcome>> start(WindowProxyAnimationRequest request,
                                                                      std::stop_token stop = {})
    {
        // Shared between the waiting task and the test, so it stays valid whichever ends first. An
        // empty slot means that the run has not ended yet.
        auto slot = std::make_shared<std::optional<WindowProxyAnimationOutcome>>();
        // Made before the request is moved into animate(), because the window number is read from
        // it.
        auto callbacks = committing(request.windowID);
        into(controller->animate(std::move(request), std::move(callbacks), std::move(stop)), slot);
        return slot;
    }

    // The callbacks with a commit that writes the target to the Sim window at once.
    WindowProxyAnimationCallbacks committing(std::uint32_t windowID, WindowProxyAnimationCallbacks callbacks = {})
    {
        // Replaces any commitTarget passed in and keeps the other callbacks. It captures the
        // window's number rather than the window, so a commit after the window has closed fails
        // cleanly through writeFrame().
        callbacks.commitTarget = [this, windowID](Rect, Rect to) { return commitFrame(&desktop, windowID, to); };
        return callbacks;
    }

    WindowProxyAnimationOutcome run(WindowProxyAnimationRequest request)
    {
        const auto slot = start(std::move(request));
        // Runs virtual time on until no work is left, so the whole animation passes without real
        // waiting.
        scheduler.runUntilIdle();
        EXPECT_TRUE(slot->has_value());
        // A run that never ended has already failed the check above; the fallback merely avoids
        // reading an empty optional.
        return slot->value_or(WindowProxyAnimationOutcome::cancelled());
    }

    // Gives copies in the order the events came. Names that isHandoffEvent() matches are found
    // only if recordsHandoffEvents was set before they were raised.
    QList<IssueDemoEvent> named(const QString &name) const
    {
        QList<IssueDemoEvent> found;
        for (const auto &event : events) {
            if (event.name == name)
                found << event;
        }
        return found;
    }

    // Goes through the whole call list, so captures from earlier steps of the same test count as
    // well.
    int calls(SimCaptureCall::Kind kind) const
    {
        int count = 0;
        for (const auto &call : capture.calls())
            count += call.kind == kind;
        return count;
    }
};

// Sessions built straight from a capture of the front window on the 1440 x 900 display; a
// second display of 1280 x 800 sits to its right.
class ProxySessionTest : public ProxyControllerTest {
public:
    const Rect mainScreen{0, 0, 1440, 900};
    // In Cocoa space y grows upwards from the bottom of the main display. The top edge is at 100 +
    // 800 = 900, level with the main display's, so in accessibility space this display starts at y
    // = 0.
    const Rect rightScreen{1440, 100, 1280, 800}; // Cocoa space
    const std::uint32_t rightDisplayID = 77;

    // One flat colour, so tests can choose an image's pixel size without caring about its content.
    static QImage solid(int width, int height)
    {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkCyan);
        return image;
    }

    // The sizes have to agree: 800 x 600 points at scale 2 make the 1600 x 1200 image. The
    // generation is the controller's at the time of the call, so build the content after any
    // change to it. The geometry is dereferenced directly, so the bounds must be ones it can be
    // made for.
    Controller::SessionContent content(const Rect &screenFrame, std::uint32_t display,
                                       std::optional<WindowProxyShadowInsets> insets = std::nullopt,
                                       Rect backdropBounds = {0, 0, 1440, 900})
    {
        Platform::Screen screen;
        screen.displayID = display;
        screen.frame = screenFrame;
        screen.backingScaleFactor = 2;
        return Controller::SessionContent{
            .generation = controller->generation(),
            .windowID = front.windowNumber(),
            .displayID = display,
            .windowFilter = {},
            .geometry =
                *WindowProxyAnimationGeometry::make(front.frame(), {200, 150, 600, 400}, backdropBounds, 900, 64),
            .screen = screen,
            .windowImage = solid(1600, 1200),
            .windowScale = 2,
            .backdrops = {},
            .shadowInsets = insets,
            .capturedImagePointSize = {800, 600},
            .capturedWindowPointSize = {800, 600},
            .captureScalesToFit = false,
        };
    }

    std::shared_ptr<Controller::AnimationSession> twoDisplays()
    {
        // Both displays' backdrops, united in accessibility space.
        const Rect bounds{0, 0, 2720, 900};
        // The bounds are 1440 + 1280 = 2720 points wide and 900 high, as the right display's 800
        // points fit within the main one's height. Both sessions get the same bounds and the same
        // window.
        auto main = Probe::makeSession(*controller, content(mainScreen, displayID(), std::nullopt, bounds));
        // The right display's session hangs off the main one as a replica, so the returned pointer
        // keeps both alive.
        main->replicas << Probe::makeSession(*controller, content(rightScreen, rightDisplayID, std::nullopt, bounds));
        return main;
    }
};

} // namespace Vorazar::Testing
