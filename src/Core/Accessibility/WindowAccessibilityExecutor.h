#pragma once

#include "Core/Accessibility/WindowAccessibilityTarget.h"
#include "Core/Accessibility/WindowFrameWriteSession.h"
#include "Core/Accessibility/WindowTilingEligibility.h"
#include "Platform/AXError.h"
#include "Platform/WindowAccessibilityAttribute.h"
#include "Shared/Completion.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>

class QObject;

namespace Vorazar {

class LocalWindowFrames;

namespace Platform {
class Accessibility;
}

// The one place through which window frames are read and written during transitions. Calls run
// one at a time, in the order they were asked, on the executor: a worker thread that owns an
// accessibility client of its own (on X11, its own connection), or, without a worker, the main
// thread itself, at once, which keeps the Sim and tests deterministic.
//
// With a worker, every call that may wait on another program (a write, which on X11 waits for the
// window manager to carry it out; an action; an execute() body; the sessions) runs there, so the
// main thread's event loop turns while it waits. A read asked while nothing waits on the worker
// runs at once on the main thread through its own client, as without a worker; one asked behind
// a call still out goes to the worker after it, so the order holds.
//
// Targets of this process (WindowAccessibilityTarget::requiresMainActor) hop to the main thread;
// there our own windows are read and moved through LocalWindowFrames, others through the
// accessibility calls. While one call waits for the main thread, the executor serves the next.
//
// Every operation is awaited from the main thread and checks its stop token before each call:
// a stopped caller gets the cancellation answer (nothing, false, or cannotComplete for writes)
// and no call is made. The executor also keeps the table of frame-write sessions that suspend an
// application's enhanced user interface while its windows move; only the executor touches it.
class WindowAccessibilityExecutor {
public:
    using Attribute = WindowAccessibilityAttribute;
    using Target = WindowAccessibilityTarget;
    using TilingEligibility = WindowTilingEligibility;
    using Token = WindowFrameWriteSession::Token;
    using RestoreAction = WindowFrameWriteSession::RestoreAction;

    // The accessibility calls, each given the client of the thread it runs on; they are called on
    // the executor and on the main thread. Empty members take the standard calls below.
    struct Calls {
        std::function<std::optional<Rect>(Platform::Accessibility &, const Target &)> readFrame;
        std::function<Platform::AXError(Platform::Accessibility &, const Attribute &, const Target &)> writeAttribute;
        std::function<TilingEligibility(Platform::Accessibility &, const Target &)> readTilingEligibility;
        std::function<Platform::AXError(Platform::Accessibility &, const Target &, const QString &action)>
            performAction;
        // Called on the executor for a process's first session; the action it returns runs there too.
        std::function<RestoreAction(Platform::Accessibility &, std::int32_t processIdentifier)> suspendEnhancedUI;
    };

    // The element's frame (valid frames only); "AXPosition" with a point or "AXSize" with a size;
    // the eligibility reads; the action; WindowFrameWriteSession::suspendEnhancedUI.
    static Calls standardCalls();

    using AccessibilityFactory = std::function<std::unique_ptr<Platform::Accessibility>()>;

    struct Options {
        // Makes the worker's own client; called on the worker thread when it starts. A factory
        // that gives nothing leaves the worker without calls: its targets get the cancellation
        // answers. Empty: no worker, every call runs at once on the main thread.
        AccessibilityFactory workerAccessibility;
        // Our own windows; without them own-process targets go through the calls.
        LocalWindowFrames *localWindows = nullptr;
        Calls calls;
    };

    // `accessibility` is the main thread's client. Nothing starts before start().
    WindowAccessibilityExecutor(Platform::Accessibility &accessibility, std::int32_t currentProcessIdentifier);
    WindowAccessibilityExecutor(Platform::Accessibility &accessibility, std::int32_t currentProcessIdentifier,
                                Options options);
    ~WindowAccessibilityExecutor();
    WindowAccessibilityExecutor(const WindowAccessibilityExecutor &) = delete;
    WindowAccessibilityExecutor &operator=(const WindowAccessibilityExecutor &) = delete;

    // Starts the worker, if any. Until then, and after stop(), every operation answers at once
    // with its cancellation answer.
    void start();
    // Lets the calls already asked finish and delivers their answers, restores every suspended
    // application (no session outlives the client that suspended it) and ends the worker.
    // Safe to call twice.
    void stop();
    bool isRunning() const { return m_running; }
    bool hasWorker() const { return bool(m_options.workerAccessibility); }

    std::int32_t currentProcessIdentifier() const { return m_currentProcessIdentifier; }
    // A target for an element, its process read with the main thread's client.
    Target target(Platform::AXElement element, std::optional<std::uint32_t> windowID = std::nullopt) const;

    // Frame-write sessions. begin gives nothing to a stopped caller, after
    // shutdownFrameWriteSessions() and where WindowFrameWriteSession::begin does.
    QCoro::Task<std::optional<Token>> beginFrameWriteSession(std::optional<std::int32_t> processIdentifier,
                                                             std::stop_token token = {});
    // Ends a session; no shutdown or cancellation check, so an opener can always close.
    QCoro::Task<> endFrameWriteSession(std::optional<Token> sessionToken);
    // From now on no session begins on this executor; every suspended application is restored.
    QCoro::Task<> shutdownFrameWriteSessions();

    // Runs body(client) on the executor; nothing for a stopped caller.
    template <typename Body>
    auto execute(Body body, std::stop_token token = {})
        -> QCoro::Task<std::optional<std::invoke_result_t<Body &, Platform::Accessibility &>>>;

    QCoro::Task<std::optional<Rect>> frame(Target target, std::stop_token token = {});
    QCoro::Task<Platform::AXError> write(Attribute attribute, Target target, std::stop_token token = {});
    QCoro::Task<bool> isPositionSettable(Target target, std::stop_token token = {});
    QCoro::Task<bool> isSizeSettable(Target target, std::stop_token token = {});
    QCoro::Task<std::optional<TilingEligibility>> tilingEligibility(Target target, std::stop_token token = {});
    // The "AXRaise" action; cannotComplete for a stopped caller.
    QCoro::Task<Platform::AXError> raise(Target target, std::stop_token token = {});

private:
    class Worker;

    // A job runs on the executor with its client (null when it has none) and gives what then
    // runs on the main thread: the answer, or the call itself for a target of this process.
    using Job = std::function<std::function<void()>(Platform::Accessibility *)>;
    enum class Call {
        read, // served at once on the main thread while nothing waits on the worker
        mayWait, // always on the worker where there is one
    };

    // Runs the job on the executor, and what it gives on the main thread: at once where the job
    // runs there, else on a later turn of its event loop. When the executor is not running,
    // `refused` runs instead, at once.
    void submit(Call call, Job job, std::function<void()> refused);

    template <typename T>
    QCoro::Task<T> onExecutor(std::stop_token token, T cancelled, std::function<T(Platform::Accessibility &)> call);
    template <typename T>
    QCoro::Task<T> onTarget(Call call, Target target, std::stop_token token, T cancelled,
                            std::function<T(Platform::Accessibility &)> onExecutorCall, std::function<T()> onMainCall);

    // Our own window for a target: its process is this one and a window number is known.
    std::optional<Rect> localWindowFrame(const Target &target) const;
    bool isAttributeSettable(Platform::Accessibility &accessibility, const Target &target, const QString &name) const;
    std::optional<Rect> frameOnMain(const Target &target);
    Platform::AXError writeOnMain(const Attribute &attribute, const Target &target);
    void restoreSessions(Platform::Accessibility *client);

    Platform::Accessibility &m_accessibility;
    const std::int32_t m_currentProcessIdentifier;
    Options m_options;
    std::unique_ptr<QObject> m_mainContext;
    std::unique_ptr<Worker> m_worker;
    bool m_running = false;
    int m_outstanding = 0; // jobs posted to the worker whose answers the main thread has not had

    // Executor side only.
    WindowFrameWriteSession m_frameWriteSession;
    bool m_frameSessionsAreShuttingDown = false;
    Platform::Accessibility *m_sessionClient = nullptr; // the client of the session call running now
};

template <typename T>
QCoro::Task<T> WindowAccessibilityExecutor::onExecutor(std::stop_token token, T cancelled,
                                                       std::function<T(Platform::Accessibility &)> call)
{
    Completion<T> done;
    submit(
        Call::mayWait,
        [done, token, cancelled, call](Platform::Accessibility *client) -> std::function<void()> {
            T value = (token.stop_requested() || !client) ? cancelled : call(*client);
            return [done, value]() mutable { done.resolve(std::move(value)); };
        },
        [done, cancelled]() mutable { done.resolve(cancelled); });
    T result = co_await done;
    co_return result;
}

template <typename Body>
auto WindowAccessibilityExecutor::execute(Body body, std::stop_token token)
    -> QCoro::Task<std::optional<std::invoke_result_t<Body &, Platform::Accessibility &>>>
{
    using Value = std::optional<std::invoke_result_t<Body &, Platform::Accessibility &>>;
    std::function<Value(Platform::Accessibility &)> call =
        [body = std::move(body)](Platform::Accessibility &client) mutable { return Value(body(client)); };
    return onExecutor<Value>(std::move(token), Value(), std::move(call));
}

} // namespace Vorazar
