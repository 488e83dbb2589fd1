#include "Core/Input/MouseInteractionServiceFixture.h"

#include "Features/Animations/WindowDragRestoreDriving.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Platform/Sim/SimElement.h"
#include "Shared/Completion.h"

using namespace Vorazar;
using Platform::PointerEventType;

namespace {

// A cover that keeps the pointer function and holds the restore until the test lets it go.
class HeldCoverDriver final : public WindowDragRestoreDriving {
public:
    std::function<Point()> pointer;
    Completion<bool> gate;

    void prepare(std::uint32_t windowID, Size size) override
    {
        m_preparation = WindowDragRestorePreparation{
            windowID, size,
            SharedTask<std::optional<WindowDragRestoreStill>>::finished(WindowDragRestoreStill{{}, size})};
    }
    std::optional<WindowDragRestorePreparation> takePreparation(std::uint32_t, Size) override
    {
        return std::exchange(m_preparation, std::nullopt);
    }
    void discardPreparation() override { m_preparation.reset(); }
    QCoro::Task<bool> cover(WindowDragRestorePreparation, WindowDragRestoreMotion, std::function<Point()> p) override
    {
        pointer = std::move(p);
        const bool shown = co_await gate;
        co_return shown;
    }
    QCoro::Task<bool> move(Anchoring) override { co_return true; }
    QCoro::Task<> reveal(Anchoring, double) override { co_return; }
    void cancel() override {}

private:
    std::optional<WindowDragRestorePreparation> m_preparation;
};

// Title-bar drags of a window that a layout put into the left half, with the window manager
// moving the window as openbox does: every motion puts back the size its move started with.
class DragAwayRestoreTest : public Testing::MouseInteractionServiceFixture {
protected:
    DragAwayRestoreTest()
    {
        backend = WindowInteractionBackend::live(
            desktop.accessibility(), [] { return false; }, [] { return false; });
        // The drag reads frames and finds its window without accessibility reads, so a test can
        // make the restore's own read-back fail.
        backend->frame = [this](Platform::AXElement element) {
            return std::optional(desktop.element(element)->frame());
        };
        backend->draggableWindow = [this](Point) { return PointerWindowResolution::makeWindow(window.handle()); };
        backend->isDraggable = [](Platform::AXElement) { return true; };
        options.currentPointerLocation = [this] { return cocoa(m_pointer); };
    }

    void remember()
    {
        WindowManagerService &windows = windowManager();
        windows.restoreSizes().record(window.windowNumber(), {500, 400}, half, std::nullopt,
                                      windows.restoreSizes().nextSequence());
    }
    void pressAt(Point point)
    {
        m_pointer = point;
        desktop.windowManagerMove().press(window, point);
        post(PointerEventType::leftMouseDown, cocoa(point));
    }
    void dragTo(Point point)
    {
        m_pointer = point;
        time += 0.05; // every drag event reads the frame
        desktop.windowManagerMove().motion(point);
        post(PointerEventType::leftMouseDragged, cocoa(point));
    }

    void releaseAt(Point point)
    {
        m_pointer = point;
        desktop.windowManagerMove().motion(point);
        desktop.windowManagerMove().release();
        post(PointerEventType::leftMouseUp, cocoa(point));
    }

    // The window manager has already moved the window for a later motion when the service
    // handles the drag event of an earlier one, as on a loaded machine.
    void dragWithTheWindowManagerAhead(Point handled, Point movedFor)
    {
        m_pointer = movedFor;
        time += 0.05;
        desktop.windowManagerMove().motion(movedFor);
        post(PointerEventType::leftMouseDragged, cocoa(handled));
    }

    const Rect half{0, 25, 720, 875}; // below the menu bar
    SimWindow &window =
        desktop.addApplication(QStringLiteral("com.example.editor")).addWindow({.title = "Doc", .frame = half});

private:
    Point m_pointer;
};

TEST_F(DragAwayRestoreTest, TheRestoredSizeStaysUnderThePointerWhileTheDragGoesOn)
{
    remember();
    pressAt({100, 35});
    dragTo({110, 35});
    scheduler.runUntilIdle();
    ASSERT_EQ(named("drag_restore_size_requested").size(), 1u);
    // The window manager's move was ended before the writes and handed back after them.
    EXPECT_EQ(desktop.windowManagerMove().cancelCount(), 1);
    EXPECT_EQ(desktop.windowManagerMove().resumeCount(), 1);

    for (const Point point : {Point{300, 200}, Point{420, 260}}) {
        dragTo(point);
        EXPECT_EQ(window.frame().size, (Size{500, 400}));
        // The grab keeps its place: 100/720 of the width across, 10 pt below the top.
        EXPECT_NEAR(window.frame().minX(), point.x - 100.0 / 720 * 500, 1e-6);
        EXPECT_NEAR(window.frame().minY(), point.y - 10, 1e-6);
    }
    EXPECT_TRUE(service().isWindowMove());
    EXPECT_TRUE(named("window_drag_candidate_rejected").empty());
}

// Snapped again after a drag away, the window is remembered at the size the drag gave back, and
// the next drag away gives that size again.
TEST_F(DragAwayRestoreTest, ASnapAfterADragAwayRemembersTheRestoredSize)
{
    remember();
    pressAt({100, 35});
    dragTo({110, 35});
    scheduler.runUntilIdle();
    dragTo({300, 200});
    ASSERT_EQ(window.frame().size, (Size{500, 400}));

    dragTo({0, 450});
    releaseAt({0, 450});
    scheduler.advance(2);
    ASSERT_EQ(named("edge_snap_dropped").size(), 1u);
    const Rect snapped = window.frame();
    ASSERT_NE(snapped.size, (Size{500, 400}));

    pressAt({snapped.minX() + 100, snapped.minY() + 10});
    dragTo({snapped.minX() + 110, snapped.minY() + 10});
    scheduler.runUntilIdle();
    dragTo({420, 260});
    EXPECT_EQ(named("drag_restore_size_requested").size(), 2u);
    EXPECT_EQ(window.frame().size, (Size{500, 400}));
}

// A window manager that cannot hand its move back (icewm, xfwm4, i3) moves the window at its
// layout size until the release: the size comes back then, under the pointer, unless the drop
// gives the window a layout; no move is asked of it inside its own.
TEST_F(DragAwayRestoreTest, AWindowManagerThatKeepsItsMoveGivesTheSizeBackAtTheRelease)
{
    struct Case {
        const char *name;
        Point release;
        bool restored;
    };
    const Case cases[] = {
        {"released in the open", {420, 260}, true},
        {"released at the left edge", {0, 450}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        window.setFrame(half);
        desktop.windowManagerMove().setHandsBack(false);
        remember();
        pressAt({100, 35});
        dragTo({110, 35});
        scheduler.runUntilIdle();
        ASSERT_EQ(named("drag_restore_size_requested").size(), 1u);
        dragTo({300, 200});
        scheduler.runUntilIdle();
        EXPECT_EQ(window.frame().size, half.size) << "the window manager's move goes on at its size";

        dragTo(c.release);
        releaseAt(c.release);
        scheduler.advance(2);
        if (c.restored) {
            EXPECT_EQ(window.frame().size, (Size{500, 400}));
            EXPECT_NEAR(window.frame().minX(), c.release.x - 100.0 / 720 * 500, 1e-6);
            EXPECT_NEAR(window.frame().minY(), c.release.y - 10, 1e-6);
        } else {
            ASSERT_EQ(named("edge_snap_dropped").size(), 1u);
            EXPECT_EQ(window.frame(),
                      *WindowLayoutDestination::frame(WindowAction::leftHalf, half, usableArea(),
                                                      preferences.snapGap.value()));
        }
        EXPECT_EQ(desktop.windowManagerMove().resumeCount(), 0);
        EXPECT_EQ(desktop.windowManagerMove().nestedMoveCount(), 0);
    }
}

// The restore hands the pointer function the mouse service made to the cover, which outlives
// both services: called after they are gone it reaches into neither (an AddressSanitizer build
// reports a read of the window service's screen geometry) and answers where the pointer last was.
TEST_F(DragAwayRestoreTest, ACoverHeldWhileTheServicesGoAwayKeepsThePointersLastAnswer)
{
    auto driver = std::make_shared<HeldCoverDriver>();
    dragRestoreDriver = driver;
    backend = WindowInteractionBackend::live(
        desktop.accessibility(), [] { return true; }, [] { return false; });
    backend->frame = [this](Platform::AXElement element) { return std::optional(desktop.element(element)->frame()); };
    backend->draggableWindow = [this](Point) { return PointerWindowResolution::makeWindow(window.handle()); };
    backend->isDraggable = [](Platform::AXElement) { return true; };
    remember();
    pressAt({100, 35});
    dragTo({110, 35});
    ASSERT_TRUE(driver->pointer) << "the restore waits under its cover";
    const Point last = driver->pointer();
    EXPECT_EQ(last, Point(110, 35));

    destroyServices();
    EXPECT_EQ(driver->pointer(), last);
    driver->gate.resolve(true);
    scheduler.runUntilIdle();
    EXPECT_EQ(desktop.windowManagerMove().resumeCount(), 0);
}

TEST_F(DragAwayRestoreTest, AFrameReadAheadOfTheHandledEventKeepsTheGrabOfThePress)
{
    remember();
    pressAt({100, 35});
    dragWithTheWindowManagerAhead({110, 35}, {118, 41});
    scheduler.runUntilIdle();
    ASSERT_EQ(named("drag_restore_size_requested").size(), 1u);

    dragTo({300, 200});
    EXPECT_EQ(window.frame().size, (Size{500, 400}));
    EXPECT_NEAR(window.frame().minX(), 300 - 100.0 / 720 * 500, 1e-6);
    EXPECT_NEAR(window.frame().minY(), 200 - 10, 1e-6);
}

TEST_F(DragAwayRestoreTest, ARestoreWithoutAFrameKeepsTheSizeCheckOffForTheDrag)
{
    // The read-back fails after the writes went out.
    window.addFault({.call = SimCall::batchRead, .times = SimFault::always});
    window.addFault({.call = SimCall::read, .times = SimFault::always});
    remember();
    pressAt({100, 35});
    dragTo({110, 35});
    scheduler.runUntilIdle();
    ASSERT_EQ(window.frame().size, (Size{500, 400}));

    dragTo({300, 200});
    dragTo({320, 220});
    EXPECT_TRUE(named("window_drag_candidate_rejected").empty());
    EXPECT_TRUE(service().isWindowMove());
}

TEST_F(DragAwayRestoreTest, ARefusedRestoreKeepsTheSizeCheckOffAndAsksNoSecondTime)
{
    remember();
    pressAt({100, 35});
    // A layout of the same window is animating when the drag leaves the frame.
    ASSERT_TRUE(windowManager().perform(WindowAction::maximize, WindowTransitionFallbackMode::sampledAX));
    ASSERT_TRUE(windowManager().isFrameAnimationActive());
    dragTo({110, 35});
    ASSERT_EQ(named("drag_restore_size_requested").size(), 1u);

    // The animation changes the size under the drag.
    window.setFrame({40, 30, 900, 700});
    time += 0.05;
    post(PointerEventType::leftMouseDragged, cocoa({140, 60}));
    EXPECT_TRUE(named("window_drag_candidate_rejected").empty());
    EXPECT_EQ(named("drag_restore_size_requested").size(), 1u);
}

} // namespace
