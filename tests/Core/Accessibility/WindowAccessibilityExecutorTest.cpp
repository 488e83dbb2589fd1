/*
 * Checks how window requests are routed. A target carries a window handle, an optional window
 * number and whether it has to be served on the main thread; the executor then reads or writes it
 * through the accessibility client, or through LocalWindowFrames for a numbered window of its own
 * process. The earlier tests have no worker and largely collect answers with finish(); the last
 * two give the executor a client for a worker thread and turn the main loop until the answers are
 * in. The simulated desktop's log and the fake's frames show which way a request went.
 */
#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/ForwardingAccessibility.h"
#include "Core/Accessibility/LocalWindowFrames.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Platform/AXNames.h"
#include "Platform/Sim/SimDesktop.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QScopeGuard>
#include <QTimer>

#include <semaphore>
#include <thread>

using namespace Vorazar;
using Platform::AXError;
namespace AXName = Platform::AXName;
using TestSupport::start;

namespace {

using Attribute = WindowAccessibilityAttribute;

// Our own windows, kept in the Cocoa space on a 900-point-high primary display.
class FakeLocalWindows final : public LocalWindowFrames {
public:
    std::optional<Rect> frame(std::uint32_t windowNumber) override
    {
        // Noted before the lookup, so that reads of unknown numbers count as well.
        threads << std::this_thread::get_id();
        if (!frames.contains(windowNumber))
            return std::nullopt;
        return frames.value(windowNumber);
    }
    void setFrame(std::uint32_t windowNumber, const Rect &frame) override { frames[windowNumber] = frame; }
    double primaryDisplayHeight() override { return 900; }

    QHash<std::uint32_t, Rect> frames;
    QList<std::thread::id> threads;
};

// Holds a desktop with one window of another application and one of ours. Member order matters:
// the desktop takes the scheduler's address, and the references are bound to objects that come
// from the desktop, so both have to exist first. Executors are locals of the tests and are gone
// before the desktop is.
class WindowAccessibilityExecutorTest : public ::testing::Test {
protected:
    WindowAccessibilityExecutorTest()
        : other(desktop.addApplication(QStringLiteral("com.example.editor")))
        , own(desktop.addApplication(QStringLiteral("com.example.self")))
        , otherWindow(other.addWindow({.title = QStringLiteral("Doc"), .frame = {100, 100, 800, 600}}))
        , ownWindow(own.addWindow({.title = QStringLiteral("Settings"), .frame = {50, 60, 400, 300}}))
    {
        // Makes the simulated desktop agree with the process identifier that makeExecutor() hands
        // to the executor.
        desktop.setCurrentProcessIdentifier(own.processIdentifier());
    }

    // Leaves the executor unstarted, since some tests set up targets or check answers before
    // start().
    WindowAccessibilityExecutor makeExecutor(WindowAccessibilityExecutor::Options options = {})
    {
        return WindowAccessibilityExecutor(desktop.accessibility(), own.processIdentifier(), std::move(options));
    }

    // Starts the task, runs the virtual scheduler until nothing is left and returns the answer. A
    // task still unfinished by then fails the test but yields T(), because a function with a
    // return value cannot use ASSERT. Where T is itself optional, an empty result can be a genuine
    // answer.
    template <typename T>
    T finish(QCoro::Task<T> task)
    {
        std::optional<T> out;
        start(std::move(task), &out);
        scheduler.runUntilIdle();
        EXPECT_TRUE(out.has_value());
        return out.value_or(T());
    }

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimApplication &other;
    SimApplication &own;
    SimWindow &otherWindow;
    SimWindow &ownWindow;
    FakeLocalWindows localWindows;
};

TEST_F(WindowAccessibilityExecutorTest, TargetsOfThisProcessOrOfNoKnownProcessAreServedOnTheMainThread)
{
    auto executor = makeExecutor();
    SimWindow &closed = other.addWindow({.title = QStringLiteral("Gone")});
    closed.close();

    EXPECT_FALSE(executor.target(otherWindow.handle(), 7).requiresMainActor);
    EXPECT_TRUE(executor.target(ownWindow.handle(), 7).requiresMainActor);
    EXPECT_TRUE(executor.target(closed.handle()).requiresMainActor); // its process cannot be read
    EXPECT_EQ(executor.target(otherWindow.handle(), 7).windowID, 7u);
}

TEST_F(WindowAccessibilityExecutorTest, ReadsAndWritesOtherWindowsThroughAccessibilityInTheOrderAsked)
{
    auto executor = makeExecutor();
    executor.start();
    const auto target = executor.target(otherWindow.handle());
    // Drops whatever making the target recorded, so the log holds the three requests alone.
    desktop.clearAccessibilityLog();

    std::optional<AXError> position, size;
    // The outer optional says whether an answer came, the inner one whether there is a frame.
    std::optional<std::optional<Rect>> frame;
    start(executor.write(Attribute::makePosition({10, 30}), target), &position);
    start(executor.write(Attribute::makeSize({500, 400}), target), &size);
    start(executor.frame(target), &frame);
    scheduler.runUntilIdle();

    EXPECT_EQ(position, AXError::success);
    EXPECT_EQ(size, AXError::success);
    EXPECT_EQ(frame, std::optional<Rect>(Rect{10, 30, 500, 400}));
    QStringList calls;
    // Turns each record into text such as "write AXPosition", so that call, attributes and order
    // are compared at once; the frame takes a single batch read for both attributes.
    for (const SimCallRecord &record : desktop.accessibilityLog())
        calls << toString(record.call) + QLatin1Char(' ') + record.attributes.join(QLatin1Char(','));
    EXPECT_EQ(calls,
              (QStringList{QStringLiteral("write AXPosition"), QStringLiteral("write AXSize"),
                           QStringLiteral("batchRead AXPosition,AXSize")}));
}

TEST_F(WindowAccessibilityExecutorTest, ACancelledCallerGetsTheCancellationAnswerAndNoCallIsMade)
{
    // Switched on so that a session that began in spite of the token would leave a write behind.
    own.state().enhancedUserInterface = true;
    other.state().enhancedUserInterface = true;
    auto executor = makeExecutor({.localWindows = &localWindows});
    executor.start();
    localWindows.frames[5] = {0, 0, 300, 200};
    const auto otherTarget = executor.target(otherWindow.handle());
    const auto ownTarget = executor.target(ownWindow.handle(), 5);
    std::stop_source source;
    source.request_stop();
    const std::stop_token stopped = source.get_token();
    bool bodyRan = false;
    desktop.clearAccessibilityLog();

    // Both routes are tried, through accessibility and through the local frames, as either could
    // miss the token.
    for (const auto &target : {otherTarget, ownTarget}) {
        SCOPED_TRACE(toString(target).toStdString());
        EXPECT_EQ(finish(executor.write(Attribute::makeSize({10, 10}), target, stopped)), AXError::cannotComplete);
        EXPECT_EQ(finish(executor.frame(target, stopped)), std::nullopt);
        EXPECT_FALSE(finish(executor.isPositionSettable(target, stopped)));
        EXPECT_FALSE(finish(executor.isSizeSettable(target, stopped)));
        EXPECT_EQ(finish(executor.tilingEligibility(target, stopped)), std::nullopt);
        EXPECT_EQ(finish(executor.raise(target, stopped)), AXError::cannotComplete);
    }
    // Uses the other application, since our own process would be refused a session without the
    // token too.
    EXPECT_EQ(finish(executor.beginFrameWriteSession(other.processIdentifier(), stopped)), std::nullopt);
    EXPECT_EQ(
        finish(executor.execute([&bodyRan](Platform::Accessibility &) -> bool { return bodyRan = true; }, stopped)),
        std::nullopt);

    EXPECT_FALSE(bodyRan);
    EXPECT_TRUE(desktop.accessibilityLog().isEmpty());
    EXPECT_TRUE(otherWindow.frameWrites().isEmpty());
    EXPECT_EQ(localWindows.frames.value(5), Rect(0, 0, 300, 200));
    EXPECT_TRUE(other.enhancedUserInterfaceWrites().isEmpty());
}

TEST_F(WindowAccessibilityExecutorTest, AnExecutorThatIsNotRunningAnswersLikeACancelledCaller)
{
    auto executor = makeExecutor();
    const auto target = executor.target(otherWindow.handle());
    desktop.clearAccessibilityLog();

    EXPECT_EQ(finish(executor.write(Attribute::makePosition({0, 0}), target)), AXError::cannotComplete);
    executor.start();
    executor.stop();
    EXPECT_EQ(finish(executor.frame(target)), std::nullopt);
    EXPECT_TRUE(desktop.accessibilityLog().isEmpty());
}

TEST_F(WindowAccessibilityExecutorTest, OwnWindowsAreReadAndMovedDirectlyInTheAccessibilitySpace)
{
    auto executor = makeExecutor({.localWindows = &localWindows});
    executor.start();
    // Cocoa (100, 500, 400, 300) on a 900-point display: top left at y = 900 - 800 = 100.
    localWindows.frames[42] = {100, 500, 400, 300};
    const auto target = executor.target(ownWindow.handle(), 42);
    desktop.clearAccessibilityLog();

    EXPECT_EQ(finish(executor.frame(target)), std::optional<Rect>(Rect{100, 100, 400, 300}));
    // A new size keeps the top-left corner, so the Cocoa bottom edge moves down.
    EXPECT_EQ(finish(executor.write(Attribute::makeSize({600, 500}), target)), AXError::success);
    // The top edge stays at 100, so y = 900 - 100 - 500 = 300.
    EXPECT_EQ(localWindows.frames.value(42), Rect(100, 300, 600, 500));
    EXPECT_EQ(finish(executor.write(Attribute::makePosition({20, 40}), target)), AXError::success);
    // The top edge is now 40 and the height is still 500: 900 - 40 - 500 = 360.
    EXPECT_EQ(localWindows.frames.value(42), Rect(20, 360, 600, 500));

    EXPECT_TRUE(ownWindow.frameWrites().isEmpty());
    // Reads may appear in the log, but a write would mean that the window was moved through the
    // client.
    for (const SimCallRecord &record : desktop.accessibilityLog())
        EXPECT_NE(record.call, SimCall::write);
}

TEST_F(WindowAccessibilityExecutorTest, OwnProcessTargetsWithoutAMatchingWindowGoThroughTheCalls)
{
    int frameReads = 0;
    WindowAccessibilityExecutor::Calls calls;
    // Replaces one call and counts it, then does the standard read. The write below still works
    // because calls left unset keep their standard form.
    calls.readFrame = [&frameReads](Platform::Accessibility &client, const WindowAccessibilityTarget &target) {
        ++frameReads;
        return WindowAccessibilityExecutor::standardCalls().readFrame(client, target);
    };
    auto executor = makeExecutor({.localWindows = &localWindows, .calls = calls});
    executor.start();
    // Unlike any frame of the simulated window, so an answer taken from here by mistake would
    // show.
    localWindows.frames[42] = {0, 0, 10, 10};

    // No window number: no own window is looked for.
    const auto withoutNumber = executor.target(ownWindow.handle());
    EXPECT_EQ(finish(executor.frame(withoutNumber)), std::optional<Rect>(Rect{50, 60, 400, 300}));
    EXPECT_EQ(finish(executor.write(Attribute::makePosition({70, 80}), withoutNumber)), AXError::success);
    EXPECT_EQ(ownWindow.frame(), Rect(70, 80, 400, 300));
    // A number that none of our windows has.
    EXPECT_EQ(finish(executor.frame(executor.target(ownWindow.handle(), 41))),
              std::optional<Rect>(Rect{70, 80, 400, 300}));
    // A closed window's process cannot be read: served on the main thread, read through the calls.
    SimWindow &closed = other.addWindow({});
    closed.close();
    // Number 42 does exist among the local frames, yet it is not used: the target's process is not
    // known to be ours.
    EXPECT_EQ(finish(executor.frame(executor.target(closed.handle(), 42))), std::nullopt);
    // One read for each of the three frame() requests; the write adds none.
    EXPECT_EQ(frameReads, 3);
}

TEST_F(WindowAccessibilityExecutorTest, EligibilityReadsSubroleSheetsStateAndSettableFlags)
{
    auto executor = makeExecutor();
    executor.start();
    const auto target = executor.target(otherWindow.handle());
    using E = WindowTilingEligibility;

    auto eligibility = finish(executor.tilingEligibility(target));
    EXPECT_EQ(eligibility, (E{false, false, true, true, true, false}));
    EXPECT_TRUE(eligibility->isPlacementEligible());
    EXPECT_TRUE(eligibility->isProxyCompatible());

    // A window that has no "AXSheets" at all, neither in the batch nor alone.
    otherWindow.failAttribute(AXName::sheets, AXError::attributeUnsupported);
    EXPECT_EQ(finish(executor.tilingEligibility(target))->hasSheets, false);
    otherWindow.clearFaults();

    otherWindow.addSheet({.title = QStringLiteral("Save")});
    otherWindow.state().positionSettable = false;
    otherWindow.state().minimized = true;
    // A settable query that fails counts as not settable. The fault is used up by this one query,
    // which is why isSizeSettable() below answers true.
    otherWindow.addFault({.call = SimCall::settable, .attribute = AXName::size, .error = AXError::cannotComplete});
    eligibility = finish(executor.tilingEligibility(target));
    // Four of the six flags differ from the first result: sheet and minimized turn true, the two
    // settable ones turn false.
    EXPECT_EQ(eligibility, (E{true, false, false, false, true, true}));
    EXPECT_FALSE(eligibility->isPlacementEligible());
    EXPECT_FALSE(eligibility->isProxyCompatible());

    EXPECT_FALSE(finish(executor.isPositionSettable(target)));
    EXPECT_TRUE(finish(executor.isSizeSettable(target)));
}

TEST_F(WindowAccessibilityExecutorTest, RaiseAndExecuteRunOnTheExecutor)
{
    SimWindow &back = other.addWindow({.title = QStringLiteral("Back")});
    // Puts Back behind, so that raising it has to change the order.
    otherWindow.raise();
    auto executor = makeExecutor();
    executor.start();

    EXPECT_EQ(finish(executor.raise(executor.target(back.handle()))), AXError::success);
    EXPECT_EQ(desktop.windowsFrontToBack().first(), &back);

    const auto element = back.handle();
    const auto title = finish(executor.execute([element](Platform::Accessibility &client) {
        return AccessibilityElement(client, element).stringAttribute(AXName::title);
    }));
    // The outer optional is from execute(), empty when the body did not run; the inner one is the
    // attribute's.
    EXPECT_EQ(title, std::optional<std::optional<QString>>(QStringLiteral("Back")));
}

// A worker thread with a client of its own: other processes' windows are served there, our own
// on the main thread, and every answer reaches the main thread in the order asked.
TEST_F(WindowAccessibilityExecutorTest, AWorkerServesOtherProcessesAndHopsToTheMainThreadForOurs)
{
    std::thread::id workerCallThread;
    Platform::Accessibility &shared = desktop.accessibility();
    WindowAccessibilityExecutor executor(
        desktop.accessibility(), own.processIdentifier(),
        {.workerAccessibility = [&shared, &workerCallThread]() -> std::unique_ptr<Platform::Accessibility> {
             // The executor owns this client, but the desktop behind it and the thread id belong
             // to the test and live longer.
             return std::make_unique<TestSupport::ForwardingAccessibility>(shared, &workerCallThread);
         },
         .localWindows = &localWindows});
    localWindows.frames[9] = {0, 600, 200, 100};
    const auto otherTarget = executor.target(otherWindow.handle());
    const auto ownTarget = executor.target(ownWindow.handle(), 9);
    executor.start();

    std::optional<AXError> moved;
    std::optional<std::optional<Rect>> otherFrame, ownFrame;
    start(executor.write(Attribute::makePosition({300, 200}), otherTarget), &moved);
    start(executor.frame(ownTarget), &ownFrame);
    start(executor.frame(otherTarget), &otherFrame);
    // Turns the main loop, which the answers from the worker need in order to arrive.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return moved && otherFrame && ownFrame; }));

    EXPECT_EQ(moved, AXError::success);
    EXPECT_EQ(otherFrame, std::optional<Rect>(Rect{300, 200, 800, 600}));
    // From Cocoa (0, 600, 200, 100): 900 - 600 - 100 = 200.
    EXPECT_EQ(ownFrame, std::optional<Rect>(Rect{0, 200, 200, 100}));
    // A default id stands for no thread, so this fails if the worker's client was not called at
    // all.
    EXPECT_NE(workerCallThread, std::thread::id());
    EXPECT_NE(workerCallThread, std::this_thread::get_id());
    EXPECT_EQ(localWindows.threads, QList<std::thread::id>{std::this_thread::get_id()});

    // Calls asked just before stop() still run, and their answers arrive within stop().
    std::optional<std::optional<Rect>> late;
    start(executor.frame(otherTarget), &late);
    executor.stop();
    EXPECT_EQ(late, std::optional<Rect>(Rect{300, 200, 800, 600}));
}

// A write waits on the worker (on X11, for the window manager to carry it out) while the main
// thread's event loop turns; a read asked behind it is answered after it, and one asked while
// nothing waits on the worker is answered at once, as without a worker.
TEST_F(WindowAccessibilityExecutorTest, AWriteWaitsOnTheWorkerWhileTheMainLoopTurns)
{
    std::binary_semaphore carriedOut(0); // the window manager, stopped until the test lets it go
    Platform::Accessibility &shared = desktop.accessibility();
    WindowAccessibilityExecutor::Calls calls;
    calls.writeAttribute = [&carriedOut](Platform::Accessibility &client, const Attribute &attribute,
                                         const WindowAccessibilityExecutor::Target &target) {
        // Blocks the worker, not the main thread, until the test releases the semaphore, and then
        // does the standard write.
        carriedOut.acquire();
        return WindowAccessibilityExecutor::standardCalls().writeAttribute(client, attribute, target);
    };
    WindowAccessibilityExecutor executor(
        desktop.accessibility(), own.processIdentifier(),
        {.workerAccessibility = [&shared]() -> std::unique_ptr<Platform::Accessibility> {
             return std::make_unique<TestSupport::ForwardingAccessibility>(shared);
         },
         .calls = calls});
    const auto target = executor.target(otherWindow.handle());
    executor.start();
    bool released = false;
    // Declared after the executor and so destroyed before it: the worker is let go before the
    // executor goes away. The flag keeps the release to one, as a binary semaphore must not go
    // above 1.
    const auto letGo = qScopeGuard([&] {
        if (!std::exchange(released, true))
            carriedOut.release(); // an assertion that ended the test early must not hold the worker
    });

    std::optional<AXError> moved;
    std::optional<std::optional<Rect>> behind;
    start(executor.write(Attribute::makePosition({300, 200}), target), &moved);
    start(executor.frame(target), &behind);
    bool turned = false;
    // Fires only if the event loop runs, which shows that the waiting write does not hold the main
    // thread.
    QTimer::singleShot(0, [&turned] { turned = true; });
    ASSERT_TRUE(TestSupport::spinUntil([&] { return turned; })) << "the main loop turns while the write waits";
    EXPECT_FALSE(moved);
    EXPECT_FALSE(behind) << "a read asked behind the write waits for it";

    released = true;
    carriedOut.release();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return moved && behind; }));
    EXPECT_EQ(moved, AXError::success);
    EXPECT_EQ(behind, std::optional<Rect>(Rect{300, 200, 800, 600}));

    std::optional<std::optional<Rect>> idle;
    start(executor.frame(target), &idle);
    // No loop is turned between the request and this check: with the worker idle, the answer is
    // there when start() returns.
    EXPECT_EQ(idle, std::optional<Rect>(Rect{300, 200, 800, 600})) << "answered at once";
    executor.stop();
}

} // namespace
