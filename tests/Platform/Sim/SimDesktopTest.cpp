/*
 * Pins down how the simulated desktop answers through the platform interfaces for accessibility,
 * windows, displays and applications. Each test builds applications and windows in the model, then
 * reads or writes them by element handle or window number and compares the answers with the model.
 * Delayed effects run on a virtual clock and happen only when a test advances it. Error codes are
 * checked as closely as values, because failing calls are part of the behaviour being simulated.
 */
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"
#include "Platform/Displays.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Platform::AXError;
using Platform::AXValue;
namespace AXName = Platform::AXName;
namespace Option = Platform::WindowListOption;

namespace {

class SimDesktopTest : public ::testing::Test {
protected:
    // Declared ahead of the desktop, which keeps a pointer to it: members are built in this order
    // and destroyed in reverse, so the scheduler outlives its user.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    Platform::Accessibility &ax = desktop.accessibility();

    // Gives only the value and drops the error code; checks on a particular error call the
    // interface directly.
    std::optional<AXValue> read(const SimElement &element, const QString &name)
    {
        return ax.copyAttributeValue(element.handle(), name).value;
    }

    // Window numbers in the order listed. A list that is unavailable looks the same as an empty
    // one here, so a test that must tell them apart asks the window server itself.
    QList<std::uint32_t> listed(std::uint32_t options = Option::all, std::uint32_t relative = 0)
    {
        QList<std::uint32_t> numbers;
        for (const auto &entry :
             desktop.windowServer().copyWindowList(options, relative).value_or(QList<Platform::WindowServerWindow>{}))
            numbers << std::uint32_t(*entry.number);
        return numbers;
    }
};

TEST_F(SimDesktopTest, BuildsADesktopInAFewLines)
{
    auto &editor = desktop.addApplication(QStringLiteral("com.example.editor"));
    auto &doc = editor.addWindow({.title = QStringLiteral("Doc"), .frame = {100, 100, 800, 600}});
    auto &notes = editor.addWindow({.title = QStringLiteral("Notes")});
    auto &viewer = desktop.addApplication(QStringLiteral("com.example.viewer"));

    // No name was given: it comes from the last part of the identifier, "editor", with a capital.
    EXPECT_EQ(editor.name(), QStringLiteral("Editor"));
    EXPECT_NE(editor.processIdentifier(), viewer.processIdentifier());
    EXPECT_NE(doc.windowNumber(), notes.windowNumber());
    EXPECT_EQ(desktop.workspace().frontmostApplication(), editor.processIdentifier()); // the first one
    EXPECT_EQ(desktop.workspace().runningApplications().size(), 2);

    // The newest window is in front; the application lists its windows front to back.
    EXPECT_EQ(read(editor, AXName::windows), AXValue(Platform::AXElementList{notes.handle(), doc.handle()}));
    EXPECT_EQ(read(editor, AXName::focusedWindow), AXValue(notes.handle()));
    EXPECT_EQ(read(doc, AXName::position), AXValue(Point{100, 100}));
    EXPECT_EQ(read(doc, AXName::parent), AXValue(editor.handle()));
    EXPECT_EQ(ax.processIdentifier(doc.handle()), editor.processIdentifier());
    EXPECT_EQ(ax.windowNumber(doc.handle())->windowNumber, doc.windowNumber());

    // Raising changes the order in one place for both views: the application's focused window and
    // the window server's list.
    EXPECT_EQ(ax.performAction(doc.handle(), AXName::raiseAction), AXError::success);
    EXPECT_EQ(read(editor, AXName::focusedWindow), AXValue(doc.handle()));
    EXPECT_EQ(listed(), (QList<std::uint32_t>{doc.windowNumber(), notes.windowNumber()}));
    // The minimised window loses the focus, which falls to the next one.
    EXPECT_EQ(ax.setAttributeValue(doc.handle(), AXName::minimized, true), AXError::success);
    EXPECT_EQ(read(editor, AXName::focusedWindow), AXValue(notes.handle()));

    // A desktop with no display added still has one, of 1440 by 900.
    ASSERT_EQ(desktop.displays().screens().size(), 1);
    EXPECT_EQ(desktop.displays().screens().front().frame, Rect(0, 0, 1440, 900));
}

TEST_F(SimDesktopTest, FaultsAnswerTheirCallsAndRunOut)
{
    auto &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    auto &window = app.addWindow({.title = QStringLiteral("Doc")});

    // Without a count the fault is used up by one call: the first batch read fails and the same
    // read straight after succeeds.
    window.failNext(SimCall::batchRead, AXError::attributeUnsupported);
    const QStringList names{AXName::role, AXName::title};
    EXPECT_EQ(ax.copyMultipleAttributeValues(window.handle(), names).error, AXError::attributeUnsupported);
    EXPECT_EQ(ax.copyMultipleAttributeValues(window.handle(), names).values,
              (QList<AXValue>{AXName::windowRole, QStringLiteral("Doc")}));

    // A fault naming an attribute fills that slot and fails single reads of it.
    window.failAttribute(AXName::title, AXError::noValue);
    // The batch still gives a value for each name, with the error standing in the slot of the
    // title. This fault is not used up: the single read that follows meets it too.
    EXPECT_EQ(ax.copyMultipleAttributeValues(window.handle(), names).values,
              (QList<AXValue>{AXName::windowRole, AXError::noValue}));
    EXPECT_EQ(ax.copyAttributeValue(window.handle(), AXName::title).error, AXError::noValue);
    EXPECT_EQ(ax.copyAttributeValue(window.handle(), AXName::role).error, AXError::success);

    // An application's faults reach all its elements.
    app.failNext(SimCall::read, AXError::cannotComplete, 2);
    // The count of 2 is shared by the application and its windows: the window's read takes the
    // first, the application's the second, and the third read succeeds.
    EXPECT_EQ(ax.copyAttributeValue(window.handle(), AXName::role).error, AXError::cannotComplete);
    EXPECT_EQ(ax.copyAttributeValue(app.handle(), AXName::role).error, AXError::cannotComplete);
    EXPECT_EQ(ax.copyAttributeValue(window.handle(), AXName::role).error, AXError::success);

    window.setBatchShape(SimBatchShape::missingLast);
    // Two names are asked and one value comes back, so code that pairs names with values by
    // position has to check the length.
    EXPECT_EQ(ax.copyMultipleAttributeValues(window.handle(), names).values->size(), 1);

    const auto &log = desktop.accessibilityLog();
    ASSERT_FALSE(log.isEmpty());
    // Failed calls are logged as well, with the error they gave; the oldest entry comes first.
    EXPECT_EQ(log.front(), (SimCallRecord{SimCall::batchRead, window.handle(), names, AXError::attributeUnsupported}));
}

TEST_F(SimDesktopTest, GoneElementsAndMissingTrust)
{
    auto &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    auto &window = app.addWindow();
    // An element can be made for a process that does not exist; only reading it fails. Two
    // elements made for the same process compare equal.
    EXPECT_EQ(ax.copyAttributeValue(ax.applicationElement(4242), AXName::role).error, AXError::invalidUIElement);
    EXPECT_EQ(ax.applicationElement(4242), ax.applicationElement(4242));

    desktop.setAccessibilityTrusted(false);
    EXPECT_FALSE(ax.isProcessTrusted());
    // The window still exists, so the error tells missing trust from a vanished element. Trust is
    // given back before the button is pressed.
    EXPECT_EQ(ax.copyAttributeValue(window.handle(), AXName::role).error, AXError::apiDisabled);
    desktop.setAccessibilityTrusted(true);

    // Fatal, because the pointer is dereferenced on the next line.
    ASSERT_TRUE(window.closeButton());
    EXPECT_EQ(ax.performAction(window.closeButton()->handle(), AXName::pressAction), AXError::success);
    // The reference stays usable after the window closes, so the test can still ask the object and
    // its handle; only calls through the interfaces treat it as gone.
    EXPECT_TRUE(window.isClosed());
    EXPECT_EQ(ax.copyAttributeValue(window.handle(), AXName::role).error, AXError::invalidUIElement);
    EXPECT_TRUE(listed().isEmpty());

    app.terminate();
    EXPECT_EQ(ax.copyAttributeValue(app.handle(), AXName::role).error, AXError::invalidUIElement);
    // The terminated application still tells its process identifier, while the workspace no longer
    // knows it.
    EXPECT_FALSE(desktop.workspace().application(app.processIdentifier()));
}

TEST_F(SimDesktopTest, FrameWritesClampStepAndRefuse)
{
    auto &app = desktop.addApplication(QStringLiteral("org.example.terminal"));
    auto &term = app.addWindow({.frame = {0, 0, 500, 300}, .minimumSize = {100, 80}, .sizeIncrement = {7, 13}});
    // Growth beyond the minimum size is rounded down to whole steps: 300 / 7 gives 42 and 120 / 13
    // gives 9.
    EXPECT_EQ(ax.setAttributeValue(term.handle(), AXName::size, Size{400, 200}), AXError::success);
    // 100 + 42 * 7 = 394; 80 + 9 * 13 = 197.
    EXPECT_EQ(term.frame(), Rect(0, 0, 394, 197));
    // Success does not mean the size asked was taken: 10 by 10 is raised to the minimum of 100 by
    // 80.
    EXPECT_EQ(ax.setAttributeValue(term.handle(), AXName::size, Size{10, 10}), AXError::success);
    EXPECT_EQ(term.frame().size, (Size{100, 80}));
    EXPECT_EQ(ax.setAttributeValue(term.handle(), AXName::size, Point{10, 10}), AXError::illegalArgument);

    term.state().positionSettable = false;
    EXPECT_FALSE(ax.isAttributeSettable(term.handle(), AXName::position).settable);
    EXPECT_EQ(ax.setAttributeValue(term.handle(), AXName::position, Point{50, 50}), AXError::failure);

    // This window accepts a write and does nothing, which a caller can notice only by reading the
    // frame again.
    term.state().ignoresFrameWrites = true;
    EXPECT_EQ(ax.setAttributeValue(term.handle(), AXName::size, Size{600, 400}), AXError::success);
    EXPECT_EQ(term.frame().size, (Size{100, 80}));
    // Five writes were asked and three are recorded, as many as were answered with success.
    EXPECT_EQ(term.frameWrites().size(), 3);
}

TEST_F(SimDesktopTest, LaggingWritesLandOnTheVirtualClock)
{
    auto &app = desktop.addApplication(QStringLiteral("com.example.slow"));
    auto &window =
        app.addWindow({.frame = {0, 0, 400, 300}, .writeLatency = 0.1, .writeSteps = 2, .writeStepInterval = 0.05});
    // Both writes are answered at once, before the window has moved at all.
    EXPECT_EQ(ax.setAttributeValue(window.handle(), AXName::position, Point{200, 100}), AXError::success);
    EXPECT_EQ(ax.setAttributeValue(window.handle(), AXName::size, Size{800, 500}), AXError::success);
    EXPECT_EQ(window.frame(), Rect(0, 0, 400, 300));
    // The first of the two steps falls after the latency of 0.1 and covers half the way: the
    // origin goes from 0, 0 to 100, 50 and the size from 400 by 300 to 600 by 400. The second
    // comes 0.05 later.
    scheduler.advance(0.1);
    EXPECT_EQ(window.frame(), Rect(100, 50, 600, 400)); // halfway, both writes
    scheduler.advance(0.05);
    EXPECT_EQ(window.frame(), Rect(200, 100, 800, 500));
}

// A stopped window manager, as on X11: each write is sent and goes unanswered, the window stays,
// and on resuming the window manager carries out the writes in order, each size with the newest
// position asked before it.
TEST_F(SimDesktopTest, AStoppedWindowManagerHoldsWritesAndCarriesThemOutInOrderOnResuming)
{
    auto &app = desktop.addApplication(QStringLiteral("org.example.terminal"));
    const Rect start{100, 100, 400, 300};
    auto &window = app.addWindow({.frame = start, .minimumSize = {200, 150}, .holdsFrameWrites = true});
    const auto write = [&](const QString &name, const AXValue &value) {
        return ax.setAttributeValue(window.handle(), name, value);
    };
    EXPECT_EQ(write(AXName::position, start.origin), AXError::success) << "nothing to send";
    EXPECT_EQ(write(AXName::position, Point{300, 200}), AXError::cannotComplete);
    EXPECT_EQ(write(AXName::size, Size{600, 100}), AXError::cannotComplete);
    EXPECT_EQ(write(AXName::position, Point{500, 250}), AXError::cannotComplete);
    EXPECT_EQ(write(AXName::size, Size{700, 500}), AXError::cannotComplete);
    EXPECT_EQ(window.frame(), start) << "held";
    // Reads are not held up: they go on giving the old place while writes wait.
    EXPECT_EQ(read(window, AXName::position), AXValue(start.origin));
    // Behind the held requests the place the window still has is asked too, and held in its turn.
    EXPECT_EQ(write(AXName::position, Point{100, 100}), AXError::cannotComplete) << "held behind the others";
    EXPECT_EQ(window.frame(), start);
    // Counts each write asked: the one with nothing to send and the five held.
    EXPECT_EQ(window.frameWrites().size(), 6);

    // The window manager resumes: every move and size lands in order, the last asked last.
    EXPECT_EQ(window.releaseHeldFrameWrites(), 5);
    // The last position asked was 100, 100 and the last size 700 by 500. Had the final move been
    // dropped as needless, the window would have ended at 500, 250.
    EXPECT_EQ(window.frame(), Rect(100, 100, 700, 500));
    EXPECT_EQ(window.releaseHeldFrameWrites(), 0);
    EXPECT_EQ(write(AXName::size, Size{650, 100}), AXError::success) << "answered once it runs";
    // The height of 100 is raised to the minimum of 150.
    EXPECT_EQ(window.frame(), Rect(100, 100, 650, 150));
}

TEST_F(SimDesktopTest, WindowListFollowsTheModel)
{
    auto &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    auto &back = app.addWindow({.title = QStringLiteral("Back")});
    auto &mini = app.addWindow({.title = QStringLiteral("Mini"), .minimized = true});
    auto &desk = app.addWindow({.layer = -2147483603, .desktopElement = true});
    auto &front = app.addWindow({.title = QStringLiteral("Front"), .alpha = 0.5, .windowServerTitle = QString()});

    const auto all = *desktop.windowServer().copyWindowList(Option::all, 0);
    // The full list includes the minimised window and the desktop element.
    ASSERT_EQ(all.size(), 4);
    // The name is empty although the window has the title "Front": the window server's title is
    // set apart from the accessibility one.
    EXPECT_EQ(all[0],
              (Platform::WindowServerWindow{.number = front.windowNumber(),
                                            .ownerProcessIdentifier = app.processIdentifier(),
                                            .ownerName = QStringLiteral("Editor"),
                                            .name = QString(),
                                            .bounds = front.frame(),
                                            .isOnScreen = true,
                                            .alpha = 0.5,
                                            .layer = 0}));
    // Leaves out the minimised window, which is not on screen, and the desktop element, which the
    // option excludes.
    EXPECT_EQ(listed(Option::onScreenOnly | Option::excludeDesktopElements),
              (QList<std::uint32_t>{front.windowNumber(), back.windowNumber()}));
    // Names one window and lists it even though it is minimised.
    EXPECT_EQ(listed(Option::includingWindow, mini.windowNumber()), QList<std::uint32_t>{mini.windowNumber()});
    // The window asked about is not part of the answer. The desktop element comes before "Back"
    // because it was added later; its lower layer does not move it.
    EXPECT_EQ(listed(Option::onScreenBelowWindow, front.windowNumber()),
              (QList<std::uint32_t>{desk.windowNumber(), back.windowNumber()}));

    app.setHidden(true);
    EXPECT_TRUE(listed(Option::onScreenOnly).isEmpty());
    desktop.setWindowListAvailable(false);
    // No list at all, as opposed to the empty one just above.
    EXPECT_FALSE(desktop.windowServer().copyWindowList(Option::all, 0));
}

TEST_F(SimDesktopTest, DisplaysReportCocoaFramesWithMenuBarDockAndNotch)
{
    auto &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    auto &early = app.addWindow(); // on the stand-in display's Space
    // Frames are given here with y growing downwards and reported with y growing upwards from the
    // bottom of the main display. The first display added becomes the main one and takes the place
    // of the built-in one.
    auto &laptop =
        desktop.addDisplay({.frame = {0, 0, 1512, 982}, .menuBarHeight = 37, .notchHeight = 32, .notchWidth = 200});
    auto &external = desktop.addDisplay({.frame = {-1920, -98, 1920, 1080}});
    desktop.dock() = {.edge = SimDockConfig::Edge::left, .size = 60};

    EXPECT_TRUE(early.isOnScreen());
    EXPECT_EQ(desktop.displays().mainDisplayID(), laptop.id());
    const auto screens = desktop.displays().screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 1512, 982));
    // The dock takes 60 from the left, 1512 - 60 = 1452, and the menu bar 37 from the height, 982
    // - 37 = 945. The origin stays at y 0 because the menu bar is at the top.
    EXPECT_EQ(screens[0].visibleFrame, Rect(60, 0, 1452, 945));
    EXPECT_EQ(screens[0].safeAreaInsets.top, 32);
    // The areas beside the notch are (1512 - 200) / 2 = 656 wide and start at 982 - 32 = 950. The
    // right one begins at 656 + 200 = 856.
    EXPECT_EQ(screens[0].auxiliaryTopLeftArea, Rect(0, 950, 656, 32));
    EXPECT_EQ(screens[0].auxiliaryTopRightArea, Rect(856, 950, 656, 32));
    // The top edge at -98 turns into a bottom edge at 982 + 98 - 1080 = 0.
    EXPECT_EQ(screens[1].frame, Rect(-1920, 0, 1920, 1080));
    // The full width is left, so the dock counts only on the main display. The height loses 25 for
    // a menu bar, though none was configured here.
    EXPECT_EQ(screens[1].visibleFrame, Rect(-1920, 0, 1920, 1055));
    EXPECT_EQ(desktop.displays().uuid(external.id()), external.uuid());
}

TEST_F(SimDesktopTest, SpacesDecideWhatIsShownAndListed)
{
    auto &display = *desktop.mainDisplay();
    const std::int64_t first = display.currentSpace();
    const std::int64_t second = display.addSpace();
    const std::int64_t full = display.addSpace(SimSpaceKind::fullScreen);
    auto &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    auto &here = app.addWindow({.title = QStringLiteral("Here")});
    auto &there = app.addWindow({.title = QStringLiteral("There"), .space = second});
    auto &away = app.addWindow({.title = QStringLiteral("Away"), .minimized = true, .space = second});

    EXPECT_FALSE(there.isOnScreen());
    // A window on another Space is missing from the application's list, but a minimised one is
    // there although it belongs to the second Space.
    EXPECT_EQ(read(app, AXName::windows), AXValue(Platform::AXElementList{away.handle(), here.handle()}));
    desktop.setCurrentSpace(second);
    EXPECT_TRUE(there.isOnScreen());
    EXPECT_FALSE(here.isOnScreen());

    auto &server = desktop.windowServer();
    EXPECT_EQ(server.spacesForWindow(there.windowNumber()), QList<std::int64_t>{second});
    // Its Space is current by now, yet the minimised window is not ordered in.
    EXPECT_EQ(server.isOrderedIn(away.windowNumber()), false);
    const auto spaces = server.managedDisplaySpaces();
    ASSERT_TRUE(spaces && spaces->size() == 1);
    EXPECT_EQ(spaces->front().displayIdentifier, display.uuid());
    // Ordinary Spaces report type 0 and the full-screen one 4, in the order they were added.
    EXPECT_EQ(spaces->front().spaces, (QList<Platform::ManagedSpace>{{first, 0}, {second, 0}, {full, 4}}));
    EXPECT_EQ(server.currentSpace(display.uuid()), second);
    EXPECT_EQ(server.managedDisplayForWindow(here.windowNumber()), display.uuid());

    // The tag route: tag the Space, move the tagged list, clear the tag.
    EXPECT_EQ(server.setSpaceCompatID(first, 0x5152564C), 0);
    EXPECT_EQ(server.setWindowListWorkspace({there.windowNumber()}, 0x5152564C), 0);
    EXPECT_EQ(server.setSpaceCompatID(first, 0), 0);
    EXPECT_EQ(there.spaces(), QList<std::int64_t>{first});
    // The same move fails once the tag is cleared, as no Space carries it any more.
    EXPECT_EQ(server.setWindowListWorkspace({there.windowNumber()}, 0x5152564C), SimWindowServer::failureCode);
    // The platform's own move refuses full-screen Spaces.
    EXPECT_EQ(server.moveWindowToSpace(here.windowNumber(), full), true);
    EXPECT_EQ(here.spaces(), QList<std::int64_t>{first});

    desktop.setScreensHaveSeparateSpaces(false);
    // Without separate Spaces the displays share one set, listed under "Main" in place of the
    // display's identifier; the current Space stays the same.
    EXPECT_EQ(server.managedDisplaySpaces()->front().displayIdentifier, QStringLiteral("Main"));
    EXPECT_EQ(server.currentSpace(QStringLiteral("Main")), second);

    desktop.setSpacesAvailable(false);
    EXPECT_FALSE(server.managedDisplaySpaces());
    EXPECT_FALSE(server.spacesForWindow(here.windowNumber()));
    EXPECT_FALSE(server.isOrderedIn(here.windowNumber()));
}

TEST_F(SimDesktopTest, ApplicationAttributesAndHitTesting)
{
    auto &app = desktop.addApplication(QStringLiteral("com.example.editor"), {.enhancedUserInterface = true});
    auto &window = app.addWindow({.frame = {100, 100, 800, 600}});
    auto &group = window.addChild({.frame = {150, 150, 200, 200}});
    // Frames of nested elements are in screen coordinates, not relative to the parent: the button
    // at 160, 160 lies within the group that starts at 150, 150.
    auto &button = group.addChild({.role = AXName::buttonRole, .frame = {160, 160, 50, 20}});
    auto &sheet = window.addSheet({.frame = {200, 122, 400, 200}});

    EXPECT_EQ(read(app, AXName::enhancedUserInterface), AXValue(true));
    EXPECT_EQ(ax.setAttributeValue(app.handle(), AXName::enhancedUserInterface, false), AXError::success);
    EXPECT_EQ(ax.setAttributeValue(app.handle(), AXName::enhancedUserInterface, true), AXError::success);
    // Holds the writes in order; the value the application started with is not among them.
    EXPECT_EQ(app.enhancedUserInterfaceWrites(), (QList<bool>{false, true}));

    EXPECT_EQ(read(window, AXName::sheets), AXValue(Platform::AXElementList{sheet.handle()}));
    EXPECT_EQ(read(sheet, AXName::role), AXValue(AXName::sheetRole));
    EXPECT_EQ(read(button, AXName::window), AXValue(window.handle()));
    EXPECT_EQ(read(button, AXName::parent), AXValue(group.handle()));

    const auto systemWide = ax.systemWideElement();
    // The point lies in the window, the group and the button, and the deepest element wins. The
    // next one, 300, 300, lies in both the group and the sheet, and the sheet is found. At 800,
    // 600 there is only the window, and 1200, 800 is on the display but outside every element.
    EXPECT_EQ(ax.copyElementAtPosition(systemWide, {170, 165}).element, button.handle());
    EXPECT_EQ(ax.copyElementAtPosition(systemWide, {300, 300}).element, sheet.handle());
    EXPECT_EQ(ax.copyElementAtPosition(systemWide, {800, 600}).element, window.handle());
    EXPECT_EQ(ax.copyElementAtPosition(systemWide, {1200, 800}).error, AXError::noValue);
    EXPECT_EQ(ax.copyAttributeValue(systemWide, AXName::focusedApplication).value, AXValue(app.handle()));
}

} // namespace
