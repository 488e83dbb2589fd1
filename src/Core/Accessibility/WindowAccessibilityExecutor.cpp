/*
 * Runs window reads, writes and actions as coroutines, on a worker thread with its own
 * accessibility client or on the main thread. A call on a target is wrapped by `onTarget` as a job
 * that returns an answer; `submit` picks the thread for the job, and the answer resolves the
 * awaited completion on the main thread. Frame-write sessions go through the same queue, which
 * keeps them in order with the writes. Calls do their work only between `start` and `stop`;
 * outside that they get their fallback answer at once.
 */
#include "Core/Accessibility/WindowAccessibilityExecutor.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/FlippedFrame.h"
#include "Core/Accessibility/LocalWindowFrames.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace Vorazar {

using Platform::AXError;
namespace AXName = Platform::AXName;

// A thread that runs jobs one at a time, in order, with the accessibility client it made. Its
// event loop turns between jobs, so the client may keep what it read for as long as its own
// events say it holds (on X11, what its watched windows' events leave standing), as the main
// thread's client does.
class WindowAccessibilityExecutor::Worker {
public:
    using Job = std::function<void(Platform::Accessibility *)>;

    // Posting the factory call first means every later job finds the client already made. The
    // client stays null when there is no factory or the factory returns null, so jobs must be
    // ready for a null pointer.
    explicit Worker(AccessibilityFactory factory)
    {
        // Queued calls run on the thread their context object belongs to, so the context has to
        // move before anything is posted to it.
        m_context.moveToThread(&m_thread);
        m_thread.start();
        // Made and dropped on the worker's thread: a client may hold a connection of its own.
        post([this, factory](Platform::Accessibility *) { m_client = factory ? factory() : nullptr; });
    }

    // The thread must have ended before the members go, since queued jobs use them through `this`.
    // After an explicit `finish` the thread no longer runs and this returns at once.
    ~Worker() { finish({}); }

    void post(Job job)
    {
        QMetaObject::invokeMethod(
            &m_context, [this, job = std::move(job)] { job(m_client.get()); }, Qt::QueuedConnection);
    }

    // Runs everything queued, then `last`, then ends the thread.
    void finish(Job last)
    {
        if (!m_thread.isRunning())
            return;
        // Queued like any other job, so whatever was posted earlier runs first. The client is
        // dropped here, after `last` has used it, because it has to go on the thread that made it.
        post([this, last = std::move(last)](Platform::Accessibility *client) {
            if (last)
                last(client);
            m_client.reset();
            m_thread.quit();
        });
        // Blocks the caller until the queue has been worked off, so a job must not itself wait for
        // the thread that calls `finish`.
        m_thread.wait();
    }

private:
    QThread m_thread;
    QObject m_context; // lives on the thread: jobs are its queued calls, run in the order posted
    std::unique_ptr<Platform::Accessibility> m_client; // the worker thread's alone
};

// The real calls, used for whatever the options leave empty. They capture nothing and work on the
// client they are given, so the same function serves the worker's client and the main thread's.
WindowAccessibilityExecutor::Calls WindowAccessibilityExecutor::standardCalls()
{
    Calls calls;
    calls.readFrame = [](Platform::Accessibility &client, const Target &target) {
        return AccessibilityElement(client, target.element).frame();
    };
    calls.writeAttribute = [](Platform::Accessibility &client, const Attribute &attribute, const Target &target) {
        if (attribute.kind == Attribute::Kind::position)
            return client.setAttributeValue(target.element, AXName::position, Platform::AXValue(attribute.position));
        return client.setAttributeValue(target.element, AXName::size, Platform::AXValue(attribute.size));
    };
    calls.readTilingEligibility = [](Platform::Accessibility &client, const Target &target) {
        return WindowTilingEligibility::read(AccessibilityElement(client, target.element));
    };
    calls.performAction = [](Platform::Accessibility &client, const Target &target, const QString &action) {
        return client.performAction(target.element, action);
    };
    calls.suspendEnhancedUI = &WindowFrameWriteSession::suspendEnhancedUI;
    return calls;
}

WindowAccessibilityExecutor::WindowAccessibilityExecutor(Platform::Accessibility &accessibility,
                                                         std::int32_t currentProcessIdentifier)
    : WindowAccessibilityExecutor(accessibility, currentProcessIdentifier, Options())
{
}

WindowAccessibilityExecutor::WindowAccessibilityExecutor(Platform::Accessibility &accessibility,
                                                         std::int32_t currentProcessIdentifier, Options options)
    : m_accessibility(accessibility)
    , m_currentProcessIdentifier(currentProcessIdentifier)
    , m_options(std::move(options))
    , m_mainContext(std::make_unique<QObject>())
    , m_frameWriteSession(
          [this](std::int32_t pid) {
              // `m_sessionClient` is set only while `beginFrameWriteSession` is inside `begin`. At
              // any other time the session gets a default action and no application is asked to
              // change anything.
              return m_sessionClient ? m_options.calls.suspendEnhancedUI(*m_sessionClient, pid) : RestoreAction();
          },
          currentProcessIdentifier)
{
    const Calls standard = standardCalls();
    // Empty calls are filled in one by one, so the options may replace just `readFrame` and keep
    // the other four. From here on the calls are used without a check. The session callback above
    // looks them up when it runs, so it sees the filled-in one.
    Calls &calls = m_options.calls;
    if (!calls.readFrame)
        calls.readFrame = standard.readFrame;
    if (!calls.writeAttribute)
        calls.writeAttribute = standard.writeAttribute;
    if (!calls.readTilingEligibility)
        calls.readTilingEligibility = standard.readTilingEligibility;
    if (!calls.performAction)
        calls.performAction = standard.performAction;
    if (!calls.suspendEnhancedUI)
        calls.suspendEnhancedUI = standard.suspendEnhancedUI;
}

WindowAccessibilityExecutor::~WindowAccessibilityExecutor() { stop(); }

// A second start changes nothing, so a running worker and its queued jobs are not replaced.
void WindowAccessibilityExecutor::start()
{
    if (m_running)
        return;
    if (hasWorker())
        m_worker = std::make_unique<Worker>(m_options.workerAccessibility);
    m_running = true;
}

void WindowAccessibilityExecutor::stop()
{
    if (!m_running)
        return;
    // Cleared first, so a call made from now on, even from an answer delivered below, is refused
    // at once instead of being queued on a worker that is ending.
    m_running = false;
    if (!m_worker) {
        restoreSessions(&m_accessibility);
        return;
    }
    // The restore is queued behind all posted jobs, so sessions begun by calls still waiting are
    // restored too. It runs with the worker's client still alive.
    m_worker->finish([this](Platform::Accessibility *client) { restoreSessions(client); });
    m_worker.reset();
    // The answers of the calls that ran are queued for the main thread: hand them over now, so
    // no caller waits for an executor that is gone.
    QCoreApplication::sendPostedEvents(m_mainContext.get(), QEvent::MetaCall);
}

void WindowAccessibilityExecutor::restoreSessions(Platform::Accessibility *)
{
    // The restore actions carry the client that suspended them.
    m_frameWriteSession.restoreAll();
}

WindowAccessibilityTarget WindowAccessibilityExecutor::target(Platform::AXElement element,
                                                              std::optional<std::uint32_t> windowID) const
{
    return Target::make(m_accessibility, element, windowID, m_currentProcessIdentifier);
}

// Runs a job where it belongs and its answer on the main thread. `m_outstanding` counts posted
// jobs whose answers have not been delivered. With a write pending the count is 1, so a following
// read is queued behind it and sees its effect; at 0 the read runs here without a thread change.
// The count has no lock, so submit from the main thread only.
void WindowAccessibilityExecutor::submit(Call call, Job job, std::function<void()> refused)
{
    if (!m_running) {
        refused();
        return;
    }
    // Without a worker, or a read that nothing on the worker comes before: here, at once, as the
    // main thread's own client answers it.
    if (!m_worker || (call == Call::read && m_outstanding == 0)) {
        // The job does the work and returns the answer, which the second pair of parentheses runs.
        // The completion is therefore resolved before `submit` returns.
        job (&m_accessibility)();
        return;
    }
    // Reads that had to be queued are counted as well, so later reads stay behind them.
    ++m_outstanding;
    m_worker->post([this, job = std::move(job)](Platform::Accessibility *client) {
        std::function<void()> answer = job(client);
        // Counted down as the answer is had, so a read asked from it may run here at once.
        QMetaObject::invokeMethod(
            m_mainContext.get(),
            [this, answer = std::move(answer)] {
                --m_outstanding;
                answer();
            },
            Qt::QueuedConnection);
    });
}

// Turns one call on a target into an awaited result. `cancelled` answers a stop request, a refused
// call and a worker without a client alike, so the caller cannot tell these apart. The functions
// and the target are taken by value because the queued job outlives the arguments of the caller.
template <typename T>
QCoro::Task<T> WindowAccessibilityExecutor::onTarget(Call call, Target target, std::stop_token token, T cancelled,
                                                     std::function<T(Platform::Accessibility &)> onExecutorCall,
                                                     std::function<T()> onMainCall)
{
    // The lambdas resolve copies of this while the coroutine awaits the original, so the copies
    // have to share one state.
    Completion<T> done;
    submit(
        call,
        [target, token, cancelled, onExecutorCall, onMainCall,
         done](Platform::Accessibility *client) -> std::function<void()> {
            // Tested when the job's turn comes, so a call cancelled while it waited in the queue
            // never reaches the window.
            if (token.stop_requested())
                return [done, cancelled]() mutable { done.resolve(cancelled); };
            // Work for the main thread is not done here but returned as the answer, which `submit`
            // runs there. Passing through the queue first still keeps its place behind earlier
            // calls.
            if (target.requiresMainActor) {
                // Checked again there: the caller may have stopped while the hop was queued.
                return [done, token, cancelled, onMainCall]() mutable {
                    done.resolve(token.stop_requested() ? cancelled : onMainCall());
                };
            }
            T value = client ? onExecutorCall(*client) : cancelled;
            return [done, value]() mutable { done.resolve(std::move(value)); };
        },
        [done, cancelled]() mutable { done.resolve(cancelled); });
    T result = co_await done;
    co_return result;
}

QCoro::Task<std::optional<WindowAccessibilityExecutor::Token>>
WindowAccessibilityExecutor::beginFrameWriteSession(std::optional<std::int32_t> processIdentifier,
                                                    std::stop_token token)
{
    std::function<std::optional<Token>(Platform::Accessibility &)> call =
        [this, processIdentifier](Platform::Accessibility &client) -> std::optional<Token> {
        // Tested inside the job, not when the call is made, so a begin that was queued behind a
        // shutdown gets no session.
        if (m_frameSessionsAreShuttingDown)
            return std::nullopt;
        // Lends this job's client to the suspend callback given to the session in the constructor.
        // It is cleared straight after, so the pointer is not used beyond the job it came with.
        m_sessionClient = &client;
        std::optional<Token> session = m_frameWriteSession.begin(processIdentifier);
        m_sessionClient = nullptr;
        return session;
    };
    return onExecutor<std::optional<Token>>(std::move(token), std::nullopt, std::move(call));
}

// Takes no stop token, unlike the begin, so a cancelled caller can still give its session back.
// `Call::mayWait` puts the end behind the writes posted before it. When the executor is not
// running the call just completes, as `stop` has restored the sessions by then.
QCoro::Task<> WindowAccessibilityExecutor::endFrameWriteSession(std::optional<Token> sessionToken)
{
    Completion<> done;
    submit(
        Call::mayWait,
        [this, sessionToken, done](Platform::Accessibility *) -> std::function<void()> {
            m_frameWriteSession.end(sessionToken);
            return [done]() mutable { done.resolve(); };
        },
        [done]() mutable { done.resolve(); });
    co_await done;
}

QCoro::Task<> WindowAccessibilityExecutor::shutdownFrameWriteSessions()
{
    Completion<> done;
    submit(
        Call::mayWait,
        [this, done](Platform::Accessibility *client) -> std::function<void()> {
            // Raised in the same job that restores, and before it, so no later begin can suspend
            // an application again once the restore is done.
            m_frameSessionsAreShuttingDown = true;
            restoreSessions(client);
            return [done]() mutable { done.resolve(); };
        },
        [this, done]() mutable {
            // Not running: no worker exists, so the executor's state is ours to set.
            m_frameSessionsAreShuttingDown = true;
            done.resolve();
        });
    co_await done;
}

// The frame of one of our own windows, still in the y-up space. It needs supplied local windows, a
// window number and an element of this process; if one of these is lacking, the callers take the
// accessibility route instead.
std::optional<Rect> WindowAccessibilityExecutor::localWindowFrame(const Target &target) const
{
    if (!m_options.localWindows)
        return std::nullopt;
    const std::optional<std::int32_t> pid = m_accessibility.processIdentifier(target.element);
    if (!pid || !target.windowID || *pid != m_currentProcessIdentifier)
        return std::nullopt;
    return m_options.localWindows->frame(*target.windowID);
}

std::optional<Rect> WindowAccessibilityExecutor::frameOnMain(const Target &target)
{
    // On a primary display 1000 high, a local frame at (100, 300) of 400 by 200 has its top at
    // 500, so it is reported at (100, 500) with the same size.
    if (const std::optional<Rect> local = localWindowFrame(target))
        return flipped(*local, m_options.localWindows->primaryDisplayHeight());
    return m_options.calls.readFrame(m_accessibility, target);
}

AXError WindowAccessibilityExecutor::writeOnMain(const Attribute &attribute, const Target &target)
{
    const std::optional<Rect> local = localWindowFrame(target);
    if (!local)
        return m_options.calls.writeAttribute(m_accessibility, attribute, target);
    LocalWindowFrames &windows = *m_options.localWindows;
    // The change is made in the accessibility space and then flipped back. With a display 1000
    // high and a window at y 500, growing the height from 200 to 300 gives a local y of 1000 - 800
    // = 200: the bottom edge drops from 300 to 200 and the top stays at 500.
    Rect frame = flipped(*local, windows.primaryDisplayHeight());
    // A size keeps the top-left corner of the accessibility space where it is.
    if (attribute.kind == Attribute::Kind::position)
        frame.origin = attribute.position;
    else
        frame.size = attribute.size;
    windows.setFrame(*target.windowID, flipped(frame, windows.primaryDisplayHeight()));
    return AXError::success;
}

// A failed query counts as not settable, so callers get a plain yes or no.
bool WindowAccessibilityExecutor::isAttributeSettable(Platform::Accessibility &client, const Target &target,
                                                      const QString &name) const
{
    const Platform::AXSettableResult result = client.isAttributeSettable(target.element, name);
    return result.error == AXError::success && result.settable;
}

QCoro::Task<std::optional<Rect>> WindowAccessibilityExecutor::frame(Target target, std::stop_token token)
{
    return onTarget<std::optional<Rect>>(
        Call::read, target, std::move(token), std::nullopt,
        [this, target](Platform::Accessibility &client) { return m_options.calls.readFrame(client, target); },
        [this, target] { return frameOnMain(target); });
}

QCoro::Task<AXError> WindowAccessibilityExecutor::write(Attribute attribute, Target target, std::stop_token token)
{
    // Posted whenever there is a worker, so a slow application holds up that thread and not the
    // main one. A cancelled write answers cannotComplete, the same error a busy application gives.
    return onTarget<AXError>(
        Call::mayWait, target, std::move(token), AXError::cannotComplete,
        [this, attribute, target](Platform::Accessibility &client) {
            return m_options.calls.writeAttribute(client, attribute, target);
        },
        [this, attribute, target] { return writeOnMain(attribute, target); });
}

QCoro::Task<bool> WindowAccessibilityExecutor::isPositionSettable(Target target, std::stop_token token)
{
    return onTarget<bool>(
        Call::read, target, std::move(token), false,
        [this, target](Platform::Accessibility &client) {
            return isAttributeSettable(client, target, AXName::position);
        },
        [this, target] { return isAttributeSettable(m_accessibility, target, AXName::position); });
}

QCoro::Task<bool> WindowAccessibilityExecutor::isSizeSettable(Target target, std::stop_token token)
{
    return onTarget<bool>(
        Call::read, target, std::move(token), false,
        [this, target](Platform::Accessibility &client) { return isAttributeSettable(client, target, AXName::size); },
        [this, target] { return isAttributeSettable(m_accessibility, target, AXName::size); });
}

QCoro::Task<std::optional<WindowTilingEligibility>>
WindowAccessibilityExecutor::tilingEligibility(Target target, std::stop_token token)
{
    using Answer = std::optional<WindowTilingEligibility>;
    // An empty answer means the eligibility was not read, because the call was cancelled or
    // refused or had no client; it says nothing about the window.
    return onTarget<Answer>(
        Call::read, target, std::move(token), std::nullopt,
        [this, target](Platform::Accessibility &client) -> Answer {
            return m_options.calls.readTilingEligibility(client, target);
        },
        [this, target]() -> Answer { return m_options.calls.readTilingEligibility(m_accessibility, target); });
}

QCoro::Task<AXError> WindowAccessibilityExecutor::raise(Target target, std::stop_token token)
{
    // Our own windows have no direct route here, unlike for frames: on the main thread too, the
    // raise goes through `performAction`, with the main client.
    return onTarget<AXError>(
        Call::mayWait, target, std::move(token), AXError::cannotComplete,
        [this, target](Platform::Accessibility &client) {
            return m_options.calls.performAction(client, target, AXName::raiseAction);
        },
        [this, target] { return m_options.calls.performAction(m_accessibility, target, AXName::raiseAction); });
}

} // namespace Vorazar
