#pragma once

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Shared/VirtualScheduler.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace Vorazar::Testing {

// The controller's private state that only later subsystems fill, reached by tests alone.
class WindowProxyAnimationControllerProbe {
public:
    using Controller = WindowProxyAnimationController;

    static void setRecentPreparationDuration(Controller &c, std::optional<double> value)
    {
        c.m_recentPreparationDuration = value;
    }
    static void installSession(Controller &c, std::shared_ptr<Controller::AnimationSession> session)
    {
        c.m_activeSession = std::move(session);
    }
    static QCoro::Task<SleepResult> sleepForDisplayFrames(Controller &c, int count, const Platform::Screen &screen,
                                                          std::stop_token cancellation = {})
    {
        return c.sleepForDisplayFrames(count, screen, std::move(cancellation));
    }
    static void setOperationGeneration(Controller &c, std::optional<std::uint64_t> generation)
    {
        c.m_operationGeneration = generation;
    }
    static auto startCapture(Controller &c, const Platform::ContentFilter &filter,
                             const Platform::StreamConfiguration &configuration, QList<BackdropCapture> backdrops = {})
    {
        return c.startCapture(filter, configuration, std::nullopt, backdrops);
    }
    static void cancelInFlightCapture(Controller &c) { c.cancelInFlightCapture(); }
    static void reportEvent(Controller &c, const QString &name, const WindowProxyAnimationRequest &request,
                            std::uint64_t owner, std::optional<WindowAnimationFailureReason> reason,
                            QMap<QString, QString> extras, std::optional<Platform::CaptureError> error = {})
    {
        c.reportEvent(name, request, owner, reason, std::nullopt, std::move(extras), error);
    }
    static std::shared_ptr<Controller::AnimationSession> makeSession(Controller &c, Controller::SessionContent content)
    {
        return c.makeSession(std::move(content));
    }
    static void closeSession(Controller &c, Controller::AnimationSession &session) { c.closeSession(session); }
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
    static QCoro::Task<bool> awaitDeferredBackdrops(Controller &c,
                                                    std::shared_ptr<Controller::AnimationSession> session,
                                                    std::function<bool()> isCurrent)
    {
        return c.awaitDeferredBackdrops(std::move(session), std::move(isCurrent));
    }
    static void recordTimings(Controller &c, const WindowProxyAnimationRequest &request,
                              WindowProxyAnimationTimings timings)
    {
        c.recordTimings(request, [timings](WindowProxyAnimationTimings &record) { record = timings; });
    }
    static void recordCapture(Controller &c, const WindowProxyAnimationRequest &request, double seconds)
    {
        c.recordTimings(request, [seconds](WindowProxyAnimationTimings &timings) { timings.capture = seconds; });
    }
};

template <typename T>
QCoro::Task<> into(QCoro::Task<T> task, std::optional<T> *out)
{
    *out = co_await std::move(task);
}

// The controller on the Sim desktop: one 1440 x 900 display at scale 2, an editor with two
// windows, captures that take 10 ms.
class ProxyControllerTest : public ::testing::Test {
public:
    using Controller = WindowProxyAnimationController;
    using Probe = WindowProxyAnimationControllerProbe;

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    Platform::CaptureExclusions exclusions;
    SimOverlayWindows overlays{desktop, scheduler, &exclusions};
    SimScreenCapture capture{desktop, &scheduler};
    bool granted = true;
    bool reduceMotion = false;
    ScreenRecordingAccess access{[this] { return granted; }, [this] { return scheduler.now(); },
                                 [](ScreenRecordingAccess::Read read, std::function<void(bool)> answer) {
                                     answer(read());
                                 }};
    ScreenCaptureActivityCoordinator coordinator{scheduler};
    SimApplication &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    SimWindow &front = app.addWindow({.title = QStringLiteral("Front"), .frame = {100, 100, 800, 600}});
    SimWindow &back = app.addWindow({.title = QStringLiteral("Back"), .frame = {300, 200, 700, 500}});
    std::unique_ptr<Controller> controller;
    QList<IssueDemoEvent> events;

    void SetUp() override
    {
        capture.setLatency(0.01);
        desktop.activate(app);
        front.raise();
        make(false);
    }

    Controller &make(bool automaticallyPrewarm)
    {
        controller.reset();
        controller = std::make_unique<Controller>(
            Controller::System{capture, access, coordinator, desktop.windowServer(), desktop.workspace(),
                               desktop.displays(), overlays, scheduler, [this] { return reduceMotion; }},
            automaticallyPrewarm);
        controller->setDiagnosticEventHandler([this](const IssueDemoEvent &event) { events << event; });
        controller->start();
        return *controller;
    }

    std::uint32_t displayID() const { return desktop.mainDisplay()->displayID().value_or(1); }

    WindowProxyAnimationRequest request(const SimWindow &window, Rect target = {200, 150, 600, 400}) const
    {
        auto made = WindowProxyAnimationRequest::make(window.windowNumber(), displayID(), window.frame(), target,
                                                      desktop.primaryHeight(), 0.25, std::nullopt, 64, {},
                                                      {QUuid::createUuid()});
        made.ownerProcessIdentifier = app.processIdentifier();
        return made;
    }

    // Starts a run; the outcome lands in the slot once the run ends.
    std::shared_ptr<std::optional<WindowProxyAnimationOutcome>> start(WindowProxyAnimationRequest request,
                                                                      std::stop_token stop = {})
    {
        auto slot = std::make_shared<std::optional<WindowProxyAnimationOutcome>>();
        into(controller->animate(std::move(request), {}, std::move(stop)), slot.get());
        return slot;
    }

    WindowProxyAnimationOutcome run(WindowProxyAnimationRequest request)
    {
        const auto slot = start(std::move(request));
        scheduler.runUntilIdle();
        EXPECT_TRUE(slot->has_value());
        return slot->value_or(WindowProxyAnimationOutcome::cancelled());
    }

    QList<IssueDemoEvent> named(const QString &name) const
    {
        QList<IssueDemoEvent> found;
        for (const auto &event : events) {
            if (event.name == name)
                found << event;
        }
        return found;
    }

    int calls(SimCaptureCall::Kind kind) const
    {
        int count = 0;
        for (const auto &call : capture.calls())
            count += call.kind == kind;
        return count;
    }
};

} // namespace Vorazar::Testing
