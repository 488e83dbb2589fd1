/*
 * Exercises the sample workspace, a value that holds displays, a gap, a tiling limit and stacked
 * app windows, without any real window. A test builds a workspace, changes it by layouts, tilings,
 * moves or a resize, and reads back frames, display indices and stacking order. Windows remember
 * the layout or tiling they were given, which is what lets a later resize or limit change place
 * them again. Since workspaces can be copied and compared whole, refused operations are checked by
 * equality with a copy taken before.
 */
#include "Features/Layouts/LayoutCalculator.h"
#include "Features/Onboarding/OnboardingWorkspace.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using App = OnboardingSampleApp;

const Rect workspaceDesktop{0, 0, 1440, 900};
// The list runs from back to front: mail comes first and gets z-index 0, the browser comes last
// and gets 3. stackingOrder() returns the opposite direction, front first.
const QList<App> workspaceStartOrder{App::mail, App::music, App::notes, App::browser};

OnboardingWorkspace oneDisplayWorkspace(double gap = 0)
{
    // The empty list is the display identifiers; the desktop is passed twice, as the usable area
    // and as the full display frame.
    return OnboardingWorkspace({workspaceDesktop}, {}, {workspaceDesktop}, gap, workspaceStartOrder);
}

// Three displays side by side, listed out of order: 1 is the leftmost, then 0, then 2.
OnboardingWorkspace threeDisplayWorkspace()
{
    const QList<Rect> desktops{{1440, 0, 1440, 900}, {0, 0, 1440, 900}, {2880, 0, 1440, 900}};
    return OnboardingWorkspace(desktops, {1, 2, 3}, desktops, 0, workspaceStartOrder);
}

} // namespace

TEST(OnboardingWorkspaceTest, StartsScatteredOnTheMainDesktopWithTheBrowserInFront)
{
    const OnboardingWorkspace workspace = oneDisplayWorkspace();
    // On the 1440 by 900 desktop the browser starts 10 percent in and 8 percent down, and takes 50
    // percent of the width and 62 percent of the height: 144, 72, 720, 558.
    EXPECT_EQ(workspace.window(App::browser)->frame, Rect(144, 72, 720, 558));
    const Rect notes = workspace.window(App::notes)->frame;
    EXPECT_EQ(notes.minX(), 662) << "662.4 rounded down";
    EXPECT_EQ(notes.maxX(), 1152);
    // The edges are rounded, not the width: the left edge goes from 662.4 to 662 and the right
    // edge is 1152, so the width is 1152 - 662 = 490.
    EXPECT_EQ(notes.width(), 490);
    EXPECT_EQ(workspace.frontApp(), App::browser);
    EXPECT_EQ(workspace.stackingOrder(), (QList<App>{App::browser, App::notes, App::music, App::mail}));
    EXPECT_EQ(workspace.zIndex(App::browser), 3);
    EXPECT_EQ(workspace.zIndex(App::mail), 0);
    EXPECT_EQ(workspace.tilingLimit, 8);
    // Raw values are matched with their exact case, so a capital letter gives no app.
    EXPECT_EQ(onboardingSampleAppFromRawValue(u"music"), App::music);
    EXPECT_EQ(onboardingSampleAppFromRawValue(u"Music"), std::nullopt);
}

TEST(OnboardingWorkspaceTest, AnEmptyDisplayListBecomesOneZeroDisplay)
{
    // All the geometry is unusable here: there are no displays, the two identifiers match nothing,
    // and the gap isn't a number. The workspace still ends up with one display of zero size, no
    // identifier and a gap of 0, so display index 0 stays valid.
    OnboardingWorkspace workspace({}, {7, 8}, {}, notANumber, {App::notes});
    EXPECT_EQ(workspace.displays, QList<Rect>{Rect(0, 0, 0, 0)});
    EXPECT_EQ(workspace.displayFrames, workspace.displays);
    EXPECT_EQ(workspace.displayIDs, (QList<std::optional<std::uint32_t>>{std::nullopt}));
    EXPECT_EQ(workspace.gap, 0);
    EXPECT_EQ(workspace.window(App::notes)->frame, Rect(0, 0, 0, 0));
    EXPECT_EQ(workspace.zIndex(App::mail), 0) << "no window";

    OnboardingWorkspace resized = oneDisplayWorkspace();
    // Losing the displays later follows the same rule: the windows stay in the workspace but
    // shrink to the zero display.
    resized.resize({}, {}, {}, 4);
    EXPECT_EQ(resized.displays, QList<Rect>{Rect(0, 0, 0, 0)});
    EXPECT_EQ(resized.window(App::browser)->frame, Rect(0, 0, 0, 0));
}

TEST(OnboardingWorkspaceTest, ResizeRefitsOnlyWhatChanged)
{
    // The base holds both kinds of window: mail was moved freely and has no layout, while music
    // has the left half and was raised to the front by being named.
    OnboardingWorkspace base = oneDisplayWorkspace(8);
    base.move(App::mail, {300, 300});
    ASSERT_TRUE(base.apply(WindowAction::leftHalf, App::music));

    {
        SCOPED_TRACE("nothing changed");
        OnboardingWorkspace workspace = base;
        workspace.resize({workspaceDesktop}, {}, {workspaceDesktop}, 8);
        EXPECT_EQ(workspace, base);
    }
    {
        SCOPED_TRACE("only the gap");
        OnboardingWorkspace workspace = base;
        workspace.resize({workspaceDesktop}, {}, {workspaceDesktop}, 20);
        EXPECT_EQ(workspace.gap, 20);
        EXPECT_EQ(workspace.window(App::mail)->frame, base.window(App::mail)->frame) << "freely placed";
        // Only a window with a layout depends on the gap, so music's left half is computed again
        // for a gap of 20 and mail keeps its place.
        EXPECT_EQ(workspace.window(App::music)->frame,
                  LayoutCalculator::frame(WindowAction::leftHalf, workspaceDesktop, 20));
        EXPECT_EQ(workspace.window(App::music)->layout, WindowAction::leftHalf);
    }
    {
        SCOPED_TRACE("a tiled display re-tiles with the new gap");
        OnboardingWorkspace workspace = base;
        ASSERT_TRUE(workspace.tile(WindowTilingArrangement::columns));
        workspace.resize({workspaceDesktop}, {}, {workspaceDesktop}, 30);
        const Rect frontTile = workspace.window(App::music)->frame;
        EXPECT_EQ(frontTile.minX(), 30) << "the front window leads";
        EXPECT_EQ(frontTile.minY(), 30);
        // The outer edge gets the full gap of 30 and neighbouring tiles are 15 apart, half of it.
        // The browser being second also shows that the earlier free move of mail did not raise it
        // above the others.
        EXPECT_EQ(workspace.window(App::browser)->frame.minX(), frontTile.maxX() + 15);
        EXPECT_EQ(workspace.window(App::browser)->layout, WindowAction::tileColumns);
    }
}

TEST(OnboardingWorkspaceTest, ResizeFollowsDisplayIdentifiers)
{
    const Rect left{0, 0, 1440, 900};
    const Rect right{1440, 0, 1280, 800};
    // Identifiers 10 and 20 belong to the displays at index 0 and 1. Mail is placed freely on the
    // second display and notes has a layout there, so the resizes below have one window of each
    // kind to carry over.
    OnboardingWorkspace base({left, right}, {10, 20}, {left, right}, 0, workspaceStartOrder);
    base.move(App::mail, {1500, 100}, std::nullopt, 1);
    ASSERT_TRUE(base.apply(WindowAction::rightHalf, App::notes, 1));

    {
        SCOPED_TRACE("the display of a window vanishes");
        OnboardingWorkspace workspace = base;
        workspace.resize({left}, {10}, {left}, 0);
        // Identifier 20 is gone, so both windows fall back to display 0. The free one gets its
        // scattered starting frame, since its old position lies outside the left desktop, and the
        // other gets its right half computed for the new desktop.
        EXPECT_EQ(workspace.window(App::mail)->display, 0);
        EXPECT_EQ(workspace.window(App::mail)->frame, OnboardingWorkspace::scatteredFrame(App::mail, left));
        EXPECT_EQ(workspace.window(App::notes)->display, 0);
        EXPECT_EQ(workspace.window(App::notes)->frame, LayoutCalculator::frame(WindowAction::rightHalf, left, 0));
    }
    {
        SCOPED_TRACE("the displays swap places");
        OnboardingWorkspace workspace = base;
        // Index 0 now carries identifier 20. A window follows the identifier, not the index, so
        // mail goes from 1 to 0 and the browser from 0 to 1.
        workspace.resize({right, left}, {20, 10}, {right, left}, 0);
        EXPECT_EQ(workspace.window(App::mail)->display, 0);
        EXPECT_EQ(workspace.window(App::browser)->display, 1);
    }
    {
        SCOPED_TRACE("identifiers all absent keep valid indices");
        OnboardingWorkspace workspace = base;
        // Without identifiers there is nothing to follow, so the old indices stay, as both still
        // exist in the new list.
        workspace.resize({right, left}, {std::nullopt, std::nullopt}, {right, left}, 0);
        EXPECT_EQ(workspace.window(App::mail)->display, 1);
        EXPECT_EQ(workspace.window(App::browser)->display, 0);
    }
}

TEST(OnboardingWorkspaceTest, ActionsWithoutAFrameAreRefusedAndChangeNothing)
{
    const OnboardingWorkspace base = oneDisplayWorkspace();
    // The display moves are refused because this workspace has one display; the other actions give
    // no single window a frame. Comparing the whole workspace shows that a refusal leaves no
    // partial change, with or without a named app.
    for (WindowAction action : {WindowAction::hideAll, WindowAction::hideOthers, WindowAction::cycleLeftSplit,
                                WindowAction::nextDisplay, WindowAction::previousDisplay}) {
        SCOPED_TRACE(rawValue(action).toStdString());
        OnboardingWorkspace workspace = base;
        EXPECT_FALSE(workspace.apply(action));
        EXPECT_FALSE(workspace.apply(action, App::mail));
        EXPECT_EQ(workspace, base);
    }
    // With no windows there is no front window to act on, so layouts and tilings are both refused.
    OnboardingWorkspace empty({workspaceDesktop}, {}, {workspaceDesktop}, 0, {});
    EXPECT_FALSE(empty.apply(WindowAction::leftHalf));
    EXPECT_FALSE(empty.tile(WindowTilingArrangement::columns));
}

TEST(OnboardingWorkspaceTest, ApplyLaysOutTheNamedOrTheFrontWindow)
{
    const Rect leftHalf{0, 0, 720, 900};

    OnboardingWorkspace named = oneDisplayWorkspace();
    EXPECT_TRUE(named.apply(WindowAction::leftHalf, App::music));
    EXPECT_EQ(named.window(App::music)->frame, leftHalf);
    EXPECT_EQ(named.window(App::music)->layout, WindowAction::leftHalf);
    EXPECT_EQ(named.frontApp(), App::music) << "a named app comes to the front";

    OnboardingWorkspace front = oneDisplayWorkspace();
    // Without a name the action goes to the front window, which is already on top, so the order
    // before and after must be the same.
    const auto order = front.stackingOrder();
    EXPECT_TRUE(front.apply(WindowAction::leftHalf));
    EXPECT_EQ(front.window(App::browser)->frame, leftHalf);
    EXPECT_EQ(front.stackingOrder(), order);
}

TEST(OnboardingWorkspaceTest, ATilingLimitTilesTheFrontmostAndMarksTheWholeDisplay)
{
    OnboardingWorkspace workspace = oneDisplayWorkspace();
    // The limit has to be set before tiling: with 2, the two frontmost windows share the 1440
    // points as 720 each, and music and mail stay where they are. Naming mail neither tiles nor
    // raises it.
    workspace.updateTilingLimit(2);
    const Rect musicBefore = workspace.window(App::music)->frame;
    ASSERT_TRUE(workspace.apply(WindowAction::tileColumns, App::mail)) << "the app is not used for tilings";
    EXPECT_EQ(workspace.window(App::browser)->frame, Rect(0, 0, 720, 900));
    EXPECT_EQ(workspace.window(App::notes)->frame, Rect(720, 0, 720, 900));
    EXPECT_EQ(workspace.window(App::music)->frame, musicBefore);
    EXPECT_EQ(workspace.window(App::music)->layout, std::nullopt);
    // The arrangement is recorded on windows beyond the limit too, although they get no layout.
    // That record is what lets a higher limit take them in later.
    for (App app : allOnboardingSampleApps)
        EXPECT_EQ(workspace.window(app)->tilingArrangement, WindowTilingArrangement::columns)
            << rawValue(app).toStdString();

    // Changing the limit tiles again by itself, without another apply(). Four columns are 1440 / 4
    // = 360 wide, and mail, last in the stack, starts at 3 × 360 = 1080.
    workspace.updateTilingLimit(4);
    for (App app : allOnboardingSampleApps) {
        SCOPED_TRACE(rawValue(app).toStdString());
        EXPECT_EQ(workspace.window(app)->layout, WindowAction::tileColumns);
        EXPECT_EQ(workspace.window(app)->frame.width(), 360);
    }
    EXPECT_EQ(workspace.window(App::mail)->frame.minX(), 1080) << "front to back, left to right";
}

TEST(OnboardingWorkspaceTest, ATileUnderTheMinimumFailsAndChangesNothing)
{
    // Four windows share the desktop: 316 / 4 = 79 points of width and 196 / 4 = 49 points of
    // height are both too small. A failing tile refuses the whole arrangement, so no window may
    // have moved.
    const struct {
        Rect desktop;
        WindowTilingArrangement arrangement;
    } cases[] = {
        {{0, 0, 316, 900}, WindowTilingArrangement::columns}, // 79 wide
        {{0, 0, 1440, 196}, WindowTilingArrangement::rows}, // 49 high
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.desktop).toStdString());
        OnboardingWorkspace workspace({c.desktop}, {}, {c.desktop}, 0, workspaceStartOrder);
        const OnboardingWorkspace before = workspace;
        EXPECT_FALSE(workspace.tile(c.arrangement));
        EXPECT_EQ(workspace, before);
    }
    OnboardingWorkspace noLimit = oneDisplayWorkspace();
    // A limit of 0 leaves no window to tile, which counts as a failure.
    noLimit.updateTilingLimit(0);
    EXPECT_FALSE(noLimit.tile(WindowTilingArrangement::grid));
}

TEST(OnboardingWorkspaceTest, MoveKeepsPartOfTheWindowOnItsDesktop)
{
    const Rect desktop{0, 24, 1440, 876};
    OnboardingWorkspace workspace({desktop}, {}, {desktop}, 0, workspaceStartOrder);
    // Maximizing first gives the browser a layout, so the first move can show that free placement
    // clears it.
    ASSERT_TRUE(workspace.apply(WindowAction::maximize));
    // The desktop spans 24 to 900 vertically. Horizontally the origin is held between 80 - 720 =
    // -640 and 1440 - 80 = 1360, vertically between 24 and 900 - 38 = 862, so a part of the
    // window's top can always be grabbed.
    const struct {
        Point origin;
        Point expected;
    } cases[] = {
        {{-5000, 100}, {80 - 720, 100}}, // 80 points stay at the left edge
        {{5000, 100}, {1440 - 80, 100}}, // and at the right edge
        {{100, -50}, {100, 24}}, // the top stays below the desktop's top
        {{100, 5000}, {100, 900 - 38}}, // 38 points of the top stay above the bottom
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.origin).toStdString());
        workspace.move(App::browser, c.origin, Size{720, 500});
        EXPECT_EQ(workspace.window(App::browser)->frame, Rect(c.expected, Size{720, 500}));
        EXPECT_EQ(workspace.window(App::browser)->layout, std::nullopt);
    }
    OnboardingWorkspace withoutMail({desktop}, {}, {desktop}, 0, {App::browser});
    // Moving an app that has no window must not create one.
    withoutMail.move(App::mail, {1, 1});
    EXPECT_EQ(withoutMail.windows.size(), 1);
}

TEST(OnboardingWorkspaceTest, DisplayMovesCycleLeftToRightAndBack)
{
    OnboardingWorkspace workspace = threeDisplayWorkspace();
    // The cycle follows the left edges, 0, 1440 and 2880, which belong to the indices 1, 0 and 2.
    EXPECT_EQ(workspace.displayCycleOrder(), (QList<qsizetype>{1, 0, 2}));
    // The browser starts on display 0, the middle one. Going right leads to 2, wraps to 1, then
    // reaches 0 and 2 again.
    const QList<qsizetype> forward{2, 1, 0, 2};
    for (qsizetype expected : forward) {
        ASSERT_TRUE(workspace.moveToDisplay(+1));
        EXPECT_EQ(workspace.window(App::browser)->display, expected);
    }
    // From display 2 the way back is 0, 1, a wrap to 2, and 0. The last step returns the window to
    // the middle display, whose left edge is 1440.
    const QList<qsizetype> backward{0, 1, 2, 0};
    for (qsizetype expected : backward) {
        ASSERT_TRUE(workspace.apply(WindowAction::previousDisplay));
        EXPECT_EQ(workspace.window(App::browser)->display, expected);
    }
    EXPECT_EQ(workspace.window(App::browser)->frame, Rect(1440 + 144, 72, 720, 558)) << "same relative place";
}

TEST(OnboardingWorkspaceTest, ALayoutSurvivesADisplayMoveOnlyWithinTwoPoints)
{
    const Rect main{0, 0, 1440, 900};
    // The left half of the main desktop is 720 wide. Half of 1439 is 719.5, within the two points
    // of tolerance, while half of 1000 is 500, so there the window no longer counts as a left half
    // and loses its layout.
    const struct {
        const char *name;
        Rect other;
        bool keepsLayout;
    } cases[] = {
        {"same size", {1440, 0, 1440, 900}, true},
        {"1 point narrower", {1440, 0, 1439, 900}, true},
        {"narrower", {1440, 0, 1000, 900}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingWorkspace workspace({main, c.other}, {}, {main, c.other}, 0, workspaceStartOrder);
        ASSERT_TRUE(workspace.apply(WindowAction::leftHalf, App::notes));
        ASSERT_TRUE(workspace.moveToDisplay(+1, App::notes));
        const auto notes = workspace.window(App::notes);
        EXPECT_EQ(notes->display, 1);
        EXPECT_EQ(notes->layout.has_value(), c.keepsLayout);
        EXPECT_EQ(notes->frame.minX(), 1440) << "the moved frame is kept, not the layout's";
    }
}
