#include "Core/Windows/WindowManagerServiceFixture.h"

#include "Features/Layouts/WindowLayoutDestination.h"
#include "Platform/AXNames.h"
#include "support/AwaitTask.h"

using namespace Vorazar;
namespace AX = Platform::AXName;
using Platform::AXError;

namespace {

// --- The display a window belongs to ----------------------------------------------------------

TEST(MenuScanDisplaySetTest, DisplayOfAWindowCentre)
{
    const MenuScanDisplay left{{0, 0, 1000, 800}, {0, 25, 1000, 775}};
    const MenuScanDisplay right{{1000, 0, 1000, 800}, {1000, 25, 1000, 775}};
    const MenuScanDisplay below{{0, 800, 1000, 800}, {0, 800, 1000, 800}};
    const MenuScanDisplaySet set{{left, right, below}, 0, 1};

    struct Case {
        const char *name;
        std::optional<Point> center;
        std::optional<MenuScanDisplay> expected;
    };
    const Case cases[] = {
        {"inside the left one", Point{500, 400}, left},
        {"on the shared vertical edge", Point{1000, 400}, right},
        {"on the shared horizontal edge", Point{500, 800}, below},
        {"on the top left corner", Point{0, 0}, left},
        {"outside every display: the main one", Point{5000, 5000}, right},
        {"no centre: the one under the pointer", std::nullopt, left},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set.display(c.center), c.expected);
    }
}

TEST(MenuScanDisplaySetTest, MissingOrStaleIndicesGiveNoDisplay)
{
    const MenuScanDisplay only{{0, 0, 1000, 800}, {0, 25, 1000, 775}};
    // The main display is no fallback for the pointer.
    EXPECT_EQ((MenuScanDisplaySet{{only}, std::nullopt, 0}).display(std::nullopt), std::nullopt);
    EXPECT_EQ((MenuScanDisplaySet{{only}, 1, 0}).display(std::nullopt), std::nullopt);
    EXPECT_EQ((MenuScanDisplaySet{{only}, 0, std::nullopt}).display(Point{-1, 0}), std::nullopt);
    EXPECT_EQ((MenuScanDisplaySet{{only}, 0, 3}).display(Point{-1, 0}), std::nullopt);
    EXPECT_EQ((MenuScanDisplaySet{{only}, -1, -1}).display(std::nullopt), std::nullopt);
    EXPECT_EQ(MenuScanDisplaySet{}.display(Point{0, 0}), std::nullopt);
}

// --- The scan -------------------------------------------------------------------------------

class WindowMenuTargetScanTest : public Testing::WindowManagerServiceFixture {
protected:
    WindowMenuTargetScanTest() { preferences.maximumTiledWindows = 8; }

    // A service whose pointer is at an accessibility point on the 900-point-high primary display.
    WindowManagerService &serviceWithPointer(std::optional<Point> pointer)
    {
        WindowManagerService::Collaborators collaborators;
        collaborators.pointerLocation = [pointer]() -> std::optional<Point> {
            if (!pointer)
                return std::nullopt;
            return Point{pointer->x, 900 - pointer->y};
        };
        return service(std::move(collaborators));
    }

    // A scan of the desktop as it is now: the service's window-list and application caches are
    // dropped first.
    MenuTargetScanResult scan(std::optional<std::int32_t> processIdentifier, double gap = 0, std::stop_token token = {})
    {
        service().invalidateCachedCGWindowMetadata();
        service().invalidateCachedRunningApplications();
        return scanWithCaches(processIdentifier, gap, std::move(token));
    }

    MenuTargetScanResult scanWithCaches(std::optional<std::int32_t> processIdentifier, double gap = 0,
                                        std::stop_token token = {})
    {
        std::optional<MenuTargetScanResult> result;
        TestSupport::start(service().scanMenuTargetState(processIdentifier, gap, token), &result);
        scheduler.runUntilIdle();
        EXPECT_TRUE(result) << "the scan did not finish";
        return result.value_or(MenuTargetScanResult{std::nullopt, QStringLiteral("unfinished"), -1});
    }

    // Windows of their own applications, 800 by 600 on the display's top left, front to back as
    // listed.
    void addWindows(int count, Rect frame = {100, 100, 800, 600})
    {
        for (int i = count - 1; i >= 0; --i)
            addApplication(QStringLiteral("app%1").arg(i))
                .addWindow({.title = QStringLiteral("W%1").arg(i), .frame = frame});
    }

    static Rect leftHalf(double gap)
    {
        // The Sim's default display: a 25-point menu bar and a 64-point Dock at the bottom.
        return *WindowLayoutDestination::quantizedFrame(WindowAction::leftHalf, {0, 25, 1440, 811}, gap);
    }

    int callsOf(SimCall kind) const
    {
        int count = 0;
        for (const SimCallRecord &call : desktop.accessibilityLog())
            count += call.call == kind;
        return count;
    }
};

TEST_F(WindowMenuTargetScanTest, NamesTheTargetAndTheLayoutItOccupiesWithTheGap)
{
    SimApplication &editor = addApplication("editor");
    SimWindow &doc = editor.addWindow({.title = "Doc", .frame = leftHalf(8)});

    EXPECT_EQ(scan(editor.processIdentifier(), 8), (MenuTargetScanResult{WindowAction::leftHalf, "Doc", 1}));
    // Without the gap the same frame is no half.
    EXPECT_EQ(scan(editor.processIdentifier(), 0).detectedAction, std::nullopt);

    struct Case {
        double offset;
        std::optional<WindowAction> expected;
    };
    for (const Case c : {Case{3, WindowAction::leftHalf}, Case{-3, WindowAction::leftHalf}, Case{3.5, std::nullopt},
                         Case{10, std::nullopt}}) {
        SCOPED_TRACE(c.offset);
        doc.setFrame(leftHalf(8).offsetBy(c.offset, 0));
        EXPECT_EQ(scan(editor.processIdentifier(), 8).detectedAction, c.expected);
    }
}

TEST_F(WindowMenuTargetScanTest, AnUntitledOrUnreadableTargetKeepsWhatItHas)
{
    SimApplication &editor = addApplication("editor");
    SimWindow &doc = editor.addWindow({.title = "", .frame = leftHalf(0)});
    EXPECT_EQ(scan(editor.processIdentifier()), (MenuTargetScanResult{WindowAction::leftHalf, std::nullopt, 1}));

    doc.state().title = "Doc";
    doc.failAttribute(AX::position, AXError::cannotComplete);
    // No frame: the title only, and the count on the display under the pointer (the main one);
    // the window itself has no readable frame and does not count.
    EXPECT_EQ(scan(editor.processIdentifier()), (MenuTargetScanResult{std::nullopt, "Doc", 0}));

    // An application without windows: nothing but the count.
    addWindows(2);
    EXPECT_EQ(scan(addApplication("empty").processIdentifier()), (MenuTargetScanResult{std::nullopt, std::nullopt, 2}));
}

TEST_F(WindowMenuTargetScanTest, CountsOnTheDisplayOfTheTargetElseUnderThePointer)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    SimDisplay &right = desktop.addDisplay({.frame = {1440, 0, 1440, 900}});
    serviceWithPointer(Point{2000, 400});
    addWindows(2, {100, 100, 800, 600});
    SimApplication &editor = addApplication("editor");
    editor.addWindow({.title = "Right 1", .frame = {1540, 100, 800, 600}});
    editor.addWindow({.title = "Right 2", .frame = {1600, 200, 800, 600}});
    SimApplication &left = addApplication("left");
    left.addWindow({.title = "Left", .frame = {200, 200, 800, 600}});

    EXPECT_EQ(scan(left.processIdentifier()).tileableCount, 3);
    EXPECT_EQ(scan(editor.processIdentifier()).tileableCount, 2);
    // No process: no title or layout, and the display under the pointer.
    EXPECT_EQ(scan(std::nullopt), (MenuTargetScanResult{std::nullopt, std::nullopt, 2}));

    // A target off every display counts on the main one.
    SimApplication &lost = addApplication("lost");
    lost.addWindow({.title = "Lost", .frame = {-5000, 100, 800, 600}});
    EXPECT_EQ(scan(lost.processIdentifier()), (MenuTargetScanResult{std::nullopt, "Lost", 3}));
    desktop.setKeyDisplay(right.id());
    EXPECT_EQ(scan(lost.processIdentifier()).tileableCount, 2);
}

TEST_F(WindowMenuTargetScanTest, WithoutAPointerTheMainDisplayStandsInAndWithoutEitherTheCountIsZero)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    SimDisplay &right = desktop.addDisplay({.frame = {1440, 0, 1440, 900}});
    addWindows(3, {100, 100, 800, 600});
    addApplication("other").addWindow({.title = "Right", .frame = {1540, 100, 800, 600}});
    desktop.setKeyDisplay(right.id());
    serviceWithPointer(std::nullopt);

    EXPECT_EQ(scan(std::nullopt).tileableCount, 1);
    // Displays without numbers have no main display to fall back on.
    for (SimDisplay *display : desktop.displayList())
        display->config().hasDisplayID = false;
    EXPECT_EQ(scan(std::nullopt), (MenuTargetScanResult{}));
}

TEST_F(WindowMenuTargetScanTest, OnlyManageableWindowsOfRegularApplicationsOnThisSpaceCount)
{
    // The application always has one window that counts, so that it is on screen and each case
    // is judged by the window's own merits.
    SimApplication &app = addApplication("editor");
    app.addWindow({.title = "anchor"});
    const std::int64_t otherSpace = desktop.mainDisplay()->addSpace();
    struct Case {
        SimWindowConfig config;
        bool counts;
    };
    const Case cases[] = {
        {{.title = "standard"}, true},
        {{.title = "dialog", .subrole = AX::dialogSubrole}, true},
        {{.title = "no subrole", .subrole = std::nullopt}, true},
        {{.title = "unknown", .subrole = AX::unknownSubrole}, true},
        {{.title = " \n", .subrole = AX::unknownSubrole}, false},
        {{.title = "panel", .subrole = AX::floatingWindowSubrole}, false},
        {{.title = "minimized", .minimized = true}, false},
        {{.title = "narrow", .frame = {100, 100, 79, 400}}, false},
        {{.title = "short", .frame = {100, 100, 400, 49}}, false},
        {{.title = "smallest", .frame = {100, 100, 80, 50}}, true},
        {{.title = "elsewhere", .space = otherSpace}, false},
        {{.title = "full screen", .fullScreen = true}, false},
        {{.title = "fixed", .positionSettable = false}, false},
        {{.title = "fixed size", .sizeSettable = false}, false},
        {{.title = "unlisted", .listedByWindowServer = false}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config.title.toStdString());
        SimWindow &window = app.addWindow(c.config);
        EXPECT_EQ(scan(std::nullopt).tileableCount, c.counts ? 2 : 1);
        window.close();
    }
    app.terminate();

    // Windows of this process, of accessory applications and of hidden ones never count.
    SimApplication &self = addApplication("self", {.processIdentifier = desktop.currentProcessIdentifier()});
    self.addWindow({.title = "ours"});
    addApplication("helper", {.activationPolicy = Platform::ActivationPolicy::accessory}).addWindow({.title = "tool"});
    addApplication("hidden", {.hidden = true}).addWindow({.title = "behind"});
    EXPECT_EQ(scan(std::nullopt).tileableCount, 0);
}

TEST_F(WindowMenuTargetScanTest, TheLimitFollowsTheSetting)
{
    addWindows(10);
    struct Case {
        double setting;
        int count;
    };
    for (const Case c : {Case{1, 2}, Case{2.5, 3}, Case{4, 4}, Case{20, 8}}) {
        SCOPED_TRACE(c.setting);
        preferences.maximumTiledWindows = c.setting;
        EXPECT_EQ(scan(std::nullopt).tileableCount, c.count);
    }
}

// The limit picks the frontmost windows first; a full-screen one among them is then dropped and
// not replaced by the next window, and only the picked windows are asked the costly questions.
TEST_F(WindowMenuTargetScanTest, TheLimitIsAppliedBeforeFullScreenAndFixedWindowsAreDropped)
{
    preferences.maximumTiledWindows = 4;
    addWindows(5);
    service();
    desktop.windowsFrontToBack()[1]->state().fullScreen = true;
    desktop.clearAccessibilityLog();

    EXPECT_EQ(scan(std::nullopt).tileableCount, 3);
    EXPECT_EQ(callsOf(SimCall::settable), 3 * 2);
}

TEST_F(WindowMenuTargetScanTest, WindowsThatCannotBeReadAreNotCounted)
{
    addWindows(2);
    SimApplication &mute = addApplication("mute");
    mute.addWindow({.title = "M1"});
    mute.failAttribute(AX::windows, AXError::cannotComplete);
    SimApplication &app = addApplication("app");
    SimWindow &broken = app.addWindow({.title = "broken"});
    SimWindow &single = app.addWindow({.title = "single"});
    broken.addFault(
        {.call = SimCall::batchRead, .attribute = {}, .error = AXError::cannotComplete, .times = SimFault::always});
    // A batch the application does not support is read attribute by attribute.
    single.addFault({.call = SimCall::batchRead,
                     .attribute = {},
                     .error = AXError::attributeUnsupported,
                     .times = SimFault::always});

    EXPECT_EQ(scan(std::nullopt).tileableCount, 3);
}

TEST_F(WindowMenuTargetScanTest, WithoutPermissionNothingIsAsked)
{
    SimApplication &editor = addApplication("editor");
    editor.addWindow({.title = "Doc", .frame = leftHalf(0)});
    service();
    desktop.setAccessibilityTrusted(false);
    desktop.clearAccessibilityLog();

    EXPECT_EQ(scan(editor.processIdentifier()), MenuTargetScanResult{});
    EXPECT_TRUE(desktop.accessibilityLog().isEmpty());
}

TEST_F(WindowMenuTargetScanTest, AScanCancelledBeforeTheReadsAnswersNothing)
{
    SimApplication &editor = addApplication("editor");
    editor.addWindow({.title = "Doc", .frame = leftHalf(0)});
    service();
    desktop.clearAccessibilityLog();

    std::stop_source cancelled;
    cancelled.request_stop();
    EXPECT_EQ(scan(editor.processIdentifier(), 0, cancelled.get_token()), MenuTargetScanResult{});
    EXPECT_TRUE(desktop.accessibilityLog().isEmpty());

    // A stopped service has no executor to read on either.
    service().stop();
    EXPECT_EQ(scan(editor.processIdentifier()), MenuTargetScanResult{});
}

// A burst of scans reads the window list once; after 0.2 s it is read again.
TEST_F(WindowMenuTargetScanTest, TheWindowListIsReusedForAFifthOfASecond)
{
    addWindows(2);
    SimApplication &late = addApplication("late");
    EXPECT_EQ(scanWithCaches(std::nullopt).tileableCount, 2);
    late.addWindow({.title = "late"});
    scheduler.advance(0.19);
    EXPECT_EQ(scanWithCaches(std::nullopt).tileableCount, 2) << "the late window is not in the cached list yet";
    scheduler.advance(0.02);
    EXPECT_EQ(scanWithCaches(std::nullopt).tileableCount, 3);
}

} // namespace
