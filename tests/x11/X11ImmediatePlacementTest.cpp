/*
 * Places real xclock and xterm windows and checks the result a placement returns against the frame
 * the server shows. place() reads the source frame through the executor, starts the run with the
 * steps it is given and spins until it ends. The steps come from steps(); a test that watches or
 * disturbs a run changes single callbacks in them before passing them on. SetUp has to start the
 * executor before a frame can be read, and TearDown stops it while the desktop still exists. The
 * clients differ in what they accept: the exact frame, whole character cells, nothing below a
 * minimum, or nothing more because the window is gone.
 */
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/WindowImmediatePlacement.h"
#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11Elements.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11BackendFixture.h"

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>

#include <QCoreApplication>

#include <cmath>

using namespace Vorazar;
using Outcome = WindowPlacementOutcome;
using WindowImmediatePlacement::Result;

namespace {

// Frames written through the executor's worker (a connection of its own) and read back; what
// the server shows is checked on the test's connection.
class X11ImmediatePlacementTest : public X11BackendFixture {
protected:
    void SetUp() override
    {
        X11BackendFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a desktop that may not have started.
        if (HasFatalFailure())
            return;
        auto opened = X11Accessibility::open(desktop.displayName(), {});
        ASSERT_TRUE(opened) << description(opened.error()).toStdString();
        mainAccessibility = std::move(*opened);
        const QString display = desktop.displayName();
        WindowAccessibilityExecutor::Options options;
        // The display name is captured by value, so the factory needs nothing from the fixture
        // when it is called. A connection that cannot be opened is handed over as null.
        options.workerAccessibility = [display]() -> std::unique_ptr<Platform::Accessibility> {
            auto worker = X11Accessibility::open(display, {});
            return worker ? std::move(*worker) : nullptr;
        };
        executor = std::make_unique<WindowAccessibilityExecutor>(
            *mainAccessibility, std::int32_t(QCoreApplication::applicationPid()), std::move(options));
        executor->start();
    }

    void TearDown() override
    {
        // The executor is null when SetUp returned early.
        if (executor)
            executor->stop();
    }

    // The work area (openbox without panels: the whole screen).
    Rect visibleFrame()
    {
        // The property holds x, y, width and height for each virtual desktop in turn, so the first
        // four values are the first desktop's area. With fewer than four values the whole screen
        // is used.
        const auto area = rootProperty(connection().ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL);
        if (area.size() >= 4)
            return {double(area[0]), double(area[1]), double(area[2]), double(area[3])};
        return {0, 0, desktop.options().screenSize.width, desktop.options().screenSize.height};
    }

    // The element and the window number must name the same window.
    WindowAccessibilityTarget target(xcb_window_t window)
    {
        return executor->target(X11Elements::window(window), window);
    }

    std::optional<Rect> frame(xcb_window_t window)
    {
        // The outer optional says whether the read has ended, the inner one whether it found a
        // frame. A read that never ends also returns nullopt, but the failed expectation marks the
        // test.
        std::optional<std::optional<Rect>> out;
        TestSupport::start(executor->frame(target(window)), &out);
        EXPECT_TRUE(TestSupport::spinUntil([&] { return out.has_value(); }));
        return out.value_or(std::nullopt);
    }

    // The source frame is read just before the run and may be nullopt, as for a window that has
    // gone; it is passed on as it is. A nullopt result here means that the run gave none or did
    // not end in time.
    std::optional<Result> place(xcb_window_t window, Rect requested, WindowImmediatePlacement::Steps steps)
    {
        const std::optional<Rect> source = frame(window);
        const Rect visible = visibleFrame();
        std::optional<std::optional<Result>> out;
        TestSupport::start(WindowImmediatePlacement::run(requested, source, visible, visible, std::move(steps)), &out);
        // A run is made of several writes, reads and pauses, so it gets an explicit limit in place
        // of the default that a single read uses.
        EXPECT_TRUE(TestSupport::spinUntil([&] { return out.has_value(); }, 20000)) << "the placement did not end";
        return out.value_or(std::nullopt);
    }

    // Each call builds a new set bound to one window and to the work area at that moment, so
    // changing a callback in one set does not reach another.
    WindowImmediatePlacement::Steps steps(xcb_window_t window)
    {
        return WindowImmediatePlacement::executorSteps(*executor, target(window), scheduler, visibleFrame(), {});
    }

    QtScheduler scheduler;
    std::unique_ptr<X11Accessibility> mainAccessibility;
    // Declared after mainAccessibility, which its constructor is given, so it is destroyed first.
    std::unique_ptr<WindowAccessibilityExecutor> executor;
};

TEST_F(X11ImmediatePlacementTest, PlacesAnXclockExactlyOnTheLeftHalf)
{
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    const Rect visible = visibleFrame();
    // Window geometry on X11 is in whole pixels, so half of an odd width is rounded down: 1441
    // gives 720. An exact comparison with 720.5 could not succeed.
    const Rect leftHalf{visible.minX(), visible.minY(), std::floor(visible.width() / 2), visible.height()};
    // The window belongs to another process. A target bound to the main actor would not test the
    // worker's connection.
    ASSERT_FALSE(target(clock->window).requiresMainActor);

    const auto result = place(clock->window, leftHalf, steps(clock->window));

    // Target, observed frame and outcome are compared together; target and observed are equal
    // because xclock takes the size it is asked for.
    EXPECT_EQ(result, (Result{leftHalf, leftHalf, Outcome::placed}));
    EXPECT_EQ(serverOuterFrame(clock->window), leftHalf) << desktop.describeWindows().toStdString();
}

// xterm sizes itself in character cells. Asked for a height one pixel short of a whole row
// more, it keeps the smaller height, more than the 4 points that count as rounding: the run
// adopts the size it keeps and reports the window as placed there.
TEST_F(X11ImmediatePlacementTest, AdoptsTheSmallerSizeAnXtermKeeps)
{
    auto term = desktop.startXterm();
    ASSERT_TRUE(term) << term.error().toStdString();
    xcb_size_hints_t hints{};
    ASSERT_TRUE(xcb_icccm_get_wm_normal_hints_reply(
        connection().xcb(), xcb_icccm_get_wm_normal_hints(connection().xcb(), term->window), &hints, nullptr));
    // Without this flag the increments in the hints carry no meaning, and the row arithmetic below
    // would rest on them.
    ASSERT_TRUE(hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC);
    const int rowHeight = hints.height_inc;
    // The request overshoots by rowHeight - 1, which must be more than 4. Rows of 6 leave 5 and
    // pass the limit; rows of 5 leave 4, which would count as rounding, and nothing would be
    // adopted.
    ASSERT_GT(rowHeight, 5) << "xterm's rows must be taller than the rounding the placement accepts";

    const auto start = frame(term->window);
    ASSERT_TRUE(start);
    const Size client = clientSize(term->window);
    // Requests are for the outer frame but the increments apply to the client area, so the
    // decoration is kept apart from the row count.
    const double decorationHeight = start->height() - client.height;
    // A client height of a whole number of rows from the current one, plus rowHeight - 1.
    const Rect visible = visibleFrame();
    // One row fewer than fits leaves room for the overshoot. With a visible height of 900,
    // decoration 20, client 316 and rows of 13, 564 / 13 gives 43, less one is 42. The request is
    // then 20 + 316 + 546 + 12 = 894, still inside 900, and the height kept is 882.
    const int rows = int((visible.height() - decorationHeight - client.height) / rowHeight) - 1;
    const double requestedHeight = decorationHeight + client.height + rows * rowHeight + rowHeight - 1;
    const Rect requested{visible.minX(), visible.minY(), std::floor(visible.width() / 2), requestedHeight};

    QList<QList<Rect>> constraints;
    auto placementSteps = steps(term->window);
    // Set before place() copies the steps; a callback added later would not reach the run. The
    // list outlives the run because place() waits for its end.
    placementSteps.didResolveConstraint = [&constraints](Rect r, Rect o, Rect adopted) {
        constraints << QList<Rect>{r, o, adopted};
    };
    const auto result = place(term->window, requested, placementSteps);

    ASSERT_TRUE(result);
    EXPECT_EQ(result->placement, Outcome::placed) << toString(*result).toStdString();
    EXPECT_EQ(result->targetFrame.origin, requested.origin);
    EXPECT_EQ(result->targetFrame.height(), requested.height() - (rowHeight - 1));
    EXPECT_LE(result->targetFrame.width(), requested.width());
    // The width also snaps to cells, by an amount the test does not fix in advance, so less than
    // one cell may be lost: of 720 with cells 6 wide, at least 715 remains.
    EXPECT_GT(result->targetFrame.width(), requested.width() - hints.width_inc);
    EXPECT_EQ(result->observedFrame, result->targetFrame);
    // The size is adopted once. A second entry would mean that the run resolved the constraint
    // again after adopting a frame.
    ASSERT_EQ(constraints.size(), 1);
    EXPECT_EQ(constraints.first().first(), requested);
    EXPECT_EQ(constraints.first().last(), result->targetFrame);
    EXPECT_EQ(serverOuterFrame(term->window), result->targetFrame) << desktop.describeWindows().toStdString();
}

// An xterm whose minimum size is larger than the layout (as a large font makes it): the
// placement adopts the size it keeps and pushes the frame back from the right and the bottom,
// so the window ends fully inside the work area.
TEST_F(X11ImmediatePlacementTest, AnXtermWithALargerMinimumStaysInsideTheWorkArea)
{
    const Rect visible = visibleFrame();
    const double halfWidth = std::floor(visible.width() / 2), halfHeight = std::floor(visible.height() / 2);
    struct Case {
        const char *name;
        Rect requested;
        Size minimumClient;
    };
    // Each minimum exceeds the space from the requested origin to the edge. On a 1440 x 900 screen
    // the right half starts at 720 with a minimum of 860, so it would reach at least 1580; the
    // bottom half starts at 450 with a minimum of 550 and would reach at least 1000. The other
    // dimension, 40, is small enough not to constrain anything.
    const Case cases[] = {
        {"right half",
         {visible.minX() + halfWidth, visible.minY(), visible.width() - halfWidth, visible.height()},
         {halfWidth + 140, 40}},
        {"bottom half",
         {visible.minX(), visible.minY() + halfHeight, visible.width(), visible.height() - halfHeight},
         {40, halfHeight + 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto term = desktop.startXterm();
        ASSERT_TRUE(term) << term.error().toStdString();
        xcb_connection_t *x = connection().xcb();
        xcb_size_hints_t hints{};
        // Setting the property replaces all of it, so the hints are read first and only the
        // minimum is changed. xterm's own resize increments stay in force.
        ASSERT_TRUE(
            xcb_icccm_get_wm_normal_hints_reply(x, xcb_icccm_get_wm_normal_hints(x, term->window), &hints, nullptr));
        xcb_icccm_size_hints_set_min_size(&hints, int(c.minimumClient.width), int(c.minimumClient.height));
        xcb_icccm_set_wm_normal_hints(x, term->window, &hints);
        // xcb queues requests. The placement works over another connection, and could otherwise
        // begin before the server has the new minimum.
        xcb_flush(x);

        const auto result = place(term->window, c.requested, steps(term->window));

        ASSERT_TRUE(result);
        EXPECT_EQ(result->placement, Outcome::placed) << toString(*result).toStdString();
        const Rect ended = serverOuterFrame(term->window);
        EXPECT_TRUE(visible.contains(ended))
            << toString(ended).toStdString() << " outside " << toString(visible).toStdString();
        // Being inside the work area proves little if the window simply shrank to the request, so
        // the client must also have kept its minimum.
        EXPECT_GE(clientSize(term->window).width, c.minimumClient.width);
        EXPECT_GE(clientSize(term->window).height, c.minimumClient.height);
        // The reported target is the frame after the push back, not the one requested.
        EXPECT_EQ(result->targetFrame, ended);
    }
}

// The window goes away after the first write: the reads find nothing, nothing is rewritten, and
// the write that did land leaves the result unverified.
TEST_F(X11ImmediatePlacementTest, AWindowClosedDuringThePlacementEndsUnverified)
{
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    const Rect visible = visibleFrame();
    // The half is not rounded here: the expected target is the request itself, and no server frame
    // is compared with it.
    const Rect rightHalf{visible.midX(), visible.minY(), visible.width() / 2, visible.height()};

    int writes = 0;
    bool killed = false;
    auto placementSteps = steps(clock->window);
    // The original callbacks are copied out before they are replaced, so that the wrappers can
    // call them.
    auto write = placementSteps.write;
    auto pause = placementSteps.pause;
    placementSteps.write = [&writes, write](Rect frame, std::optional<Rect> current) {
        ++writes;
        return write(frame, current);
    };
    // The client is killed at the first pause, which follows the first write, and before the real
    // pause starts, so the reads after it find no window. The flag keeps later pauses from killing
    // it again.
    placementSteps.pause = [this, &killed, pause, client = *clock] {
        if (!killed) {
            killed = true;
            auto gone = desktop.killClient(client);
            EXPECT_TRUE(gone) << gone.error().toStdString();
        }
        return pause();
    };
    const auto result = place(clock->window, rightHalf, placementSteps);

    EXPECT_EQ(result, (Result{rightHalf, std::nullopt, Outcome::unverified}));
    // A retry after the failed reads would raise the count to 2.
    EXPECT_EQ(writes, 1);

    // Placing it again now fails at the first write.
    EXPECT_EQ(place(clock->window, rightHalf, steps(clock->window)),
              (Result{rightHalf, std::nullopt, Outcome::failed}));
}

// X11 has no enhanced user interface: sessions only keep their count.
TEST_F(X11ImmediatePlacementTest, FrameWriteSessionsKeepTheirBookkeepingOnly)
{
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    // The outer optional marks the end of the call, the inner one whether a token was given. Both
    // are asserted before the token is dereferenced to end the session.
    std::optional<std::optional<WindowFrameWriteSession::Token>> token;
    TestSupport::start(executor->beginFrameWriteSession(std::int32_t(clock->pid)), &token);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return token.has_value(); }));
    ASSERT_TRUE(*token);
    bool ended = false;
    TestSupport::start(executor->endFrameWriteSession(*token), &ended);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return ended; }));
}

} // namespace
