/*
 * Drives activateWindowThroughMenu against a simulated application and checks which menu items it
 * presses. A test builds the menu bar, asks for a window by title, then reads the presses back
 * from the desktop's accessibility log. That log grows through the whole test, so it is cleared
 * before a second request is judged. The budget tests also derive their clock from the log's
 * length, which ties elapsed time to the number of accessibility calls.
 */
#include "Core/Windows/WindowManagerServiceFixture.h"
#include "Core/Windows/WindowMenuTraversalBudget.h"

#include "Platform/AXNames.h"
#include "Platform/Sim/SimMenus.h"

using namespace Vorazar;
namespace AX = Platform::AXName;
using Platform::AXError;

namespace {

// An editor with a menu bar; its Window menu lists its windows.
class WindowMenuSelectionTest : public Testing::WindowManagerServiceFixture {
protected:
    WindowMenuSelectionTest()
        : app(addApplication(QStringLiteral("editor")))
        , bar(SimMenus::addMenuBar(app))
    {
    }

    // Menus join the bar in the order of the calls, and the search depends on that order when no
    // Window menu is recognised. The result is the menu that takes items, not the titled entry in
    // the bar.
    SimElement &menu(const QString &title) { return SimMenus::addMenu(bar, title); }

    SimElement &item(SimElement &menu, const QString &title, bool enabled = true)
    {
        return SimMenus::addItem(menu, {.title = title, .enabled = enabled});
    }

    // The standard bar: application, File, Edit, Window, Help.
    SimElement &standardMenus()
    {
        menu(QStringLiteral("Editor"));
        // A decoy: it has the title most tests ask for, so a search that strays outside the Window
        // menu shows up as a wrong press.
        item(menu(QStringLiteral("File")), QStringLiteral("Report.txt"));
        menu(QStringLiteral("Edit"));
        // The Window menu starts with 4 items, the separator included. The element and time limits
        // tested below count on that number.
        SimElement &window = menu(QStringLiteral("Window"));
        item(window, QStringLiteral("Minimize"));
        item(window, QStringLiteral("Zoom"));
        item(window, QString()); // a separator
        item(window, QStringLiteral("Bring All to Front"));
        menu(QStringLiteral("Help"));
        return window;
    }

    // The descriptor carries a title and nothing else, so the match rests on the title. This form
    // leaves the budget to the service; the other one passes in a budget with a clock the test
    // controls.
    bool press(const QString &title)
    {
        WindowDescriptor window;
        window.title = title;
        return service().activateWindowThroughMenu(window, app.handle());
    }

    bool press(const QString &title, WindowMenuTraversalBudget &budget)
    {
        WindowDescriptor window;
        window.title = title;
        return service().activateWindowThroughMenu(window, app.handle(), budget);
    }

    // The elements pressed, in order.
    QList<Platform::AXElement> presses() const
    {
        // Presses that the application answered with an error are listed too, because the log
        // records the call and not its success. Tests use this to see that a failed press was
        // tried before the next one.
        QList<Platform::AXElement> pressed;
        for (const SimCallRecord &call : desktop.accessibilityLog())
            if (call.call == SimCall::action && call.attributes == QStringList{AX::pressAction})
                pressed << call.element;
        return pressed;
    }

    using Pressed = QList<Platform::AXElement>;

    // The order of these two members matters: bar is built from app in the constructor, and
    // members are initialised in the order of their declaration.
    SimApplication &app;
    SimElement &bar;
};

TEST_F(WindowMenuSelectionTest, PressesTheWindowsItemInTheWindowMenu)
{
    SimElement &window = standardMenus();
    item(window, QStringLiteral("Notes"));
    SimElement &report = item(window, QStringLiteral("Report.txt"));
    // This title begins with the one asked for and would score 510 by itself; the exact item must
    // win over it.
    item(window, QStringLiteral("Report.txt - Draft"));

    EXPECT_TRUE(press(QStringLiteral("Report.txt")));
    // Only the Window menu is searched: the File menu's item of the same title is left alone.
    EXPECT_EQ(presses(), Pressed{report.handle()});
}

TEST_F(WindowMenuSelectionTest, RecognisesTheWindowMenuInOtherLanguages)
{
    menu(QStringLiteral("Editor"));
    // The spaces around the title check that it is trimmed before it is compared with the known
    // names.
    SimElement &fenster = menu(QStringLiteral(" Fenster "));
    SimElement &report = item(fenster, QStringLiteral("Bericht.txt"));
    menu(QStringLiteral("Hilfe"));
    EXPECT_TRUE(press(QStringLiteral("Bericht.txt")));
    EXPECT_EQ(presses(), Pressed{report.handle()});
}

TEST_F(WindowMenuSelectionTest, PressesNothingWhenTheBestTitleIsShared)
{
    SimElement &window = standardMenus();
    item(window, QStringLiteral("Report.txt"));
    item(window, QStringLiteral("Report.txt"));
    // Pressing either item could raise the wrong window, so the answer is false and the log stays
    // without a press.
    EXPECT_FALSE(press(QStringLiteral("Report.txt")));
    EXPECT_EQ(presses(), Pressed{});
}

TEST_F(WindowMenuSelectionTest, PassesOverADisabledItem)
{
    SimElement &window = standardMenus();
    item(window, QStringLiteral("Report.txt"), false);
    SimElement &next = item(window, QStringLiteral("Report"));
    EXPECT_TRUE(press(QStringLiteral("Report.txt")));
    EXPECT_EQ(presses(), Pressed{next.handle()});
}

TEST_F(WindowMenuSelectionTest, WithoutAWindowMenuSearchesRightToLeftLeavingOutTheFirstTwoAndTheLast)
{
    item(menu(QStringLiteral("Editor")), QStringLiteral("Report.txt"));
    item(menu(QStringLiteral("File")), QStringLiteral("Report.txt"));
    SimElement &view = item(menu(QStringLiteral("View")), QStringLiteral("Report.txt"));
    SimElement &documents = item(menu(QStringLiteral("Documents")), QStringLiteral("Report.txt"));
    item(menu(QStringLiteral("Help")), QStringLiteral("Report.txt"));

    // Of the five menus, leaving out the first two and the last keeps View and Documents.
    // Documents lies further right and is searched first, and its successful press ends the
    // search.
    EXPECT_TRUE(press(QStringLiteral("Report.txt")));
    EXPECT_EQ(presses(), Pressed{documents.handle()});

    // A press that fails sends the search on to the next menu.
    desktop.clearAccessibilityLog();
    documents.setAction(AX::pressAction, [] { return AXError::cannotComplete; });
    EXPECT_TRUE(press(QStringLiteral("Report.txt")));
    // Both are listed: the press on Documents failed, and the one on View then made the answer
    // true.
    EXPECT_EQ(presses(), (Pressed{documents.handle(), view.handle()}));
}

TEST_F(WindowMenuSelectionTest, WithTwoMenusOnlyBothAreSearched)
{
    SimElement &first = item(menu(QStringLiteral("Editor")), QStringLiteral("Report.txt"));
    menu(QStringLiteral("File"));
    // Leaving out the first two and the last would leave nothing to search in a bar of two, so the
    // exclusion does not apply here.
    EXPECT_TRUE(press(QStringLiteral("Report.txt")));
    EXPECT_EQ(presses(), Pressed{first.handle()});
}

TEST_F(WindowMenuSelectionTest, OutsideTheWindowMenuATitleNeverPicksACommand)
{
    menu(QStringLiteral("Mail"));
    menu(QStringLiteral("File"));
    // The third of four menus, and so the one that is left to search after the exclusions.
    SimElement &mailbox = menu(QStringLiteral("Mailbox"));
    item(mailbox, QStringLiteral("Erase Deleted Items"));
    SimElement &erase = item(mailbox, QStringLiteral("Erase"));
    // The submenu makes "Erase" an item that opens something, which rules it out even when the
    // window has exactly that title.
    SimMenus::addItem(SimMenus::addSubmenu(erase), {.title = QStringLiteral("Everything")});
    menu(QStringLiteral("Help"));

    // A page titled like a command, or beginning like one, runs nothing.
    EXPECT_FALSE(press(QStringLiteral("Erase Deleted Items and more")));
    EXPECT_FALSE(press(QStringLiteral("Erase")));
    EXPECT_FALSE(press(QStringLiteral("erase deleted items")));
    EXPECT_EQ(presses(), Pressed{});
}

TEST_F(WindowMenuSelectionTest, AWalkOverTheElementLimitIsDiscardedWhole)
{
    // The menu-bar item and its menu count too: 148 items make 150 elements.
    SimElement &window = standardMenus();
    SimElement &report = item(window, QStringLiteral("Report.txt"));
    // The 4 standard items, the report and these 143 make the 148.
    for (int i = 0; i < 143; ++i)
        item(window, QStringLiteral("Document %1").arg(i));
    EXPECT_TRUE(press(QStringLiteral("Report.txt")));
    EXPECT_EQ(presses(), Pressed{report.handle()});

    desktop.clearAccessibilityLog();
    item(window, QStringLiteral("One too many"));
    // Now 151 elements. The report's item comes early in the menu, yet it is not pressed: an item
    // beyond the limit might share its title, and a partial list could not show the tie.
    EXPECT_FALSE(press(QStringLiteral("Report.txt")));
    EXPECT_EQ(presses(), Pressed{});
}

TEST_F(WindowMenuSelectionTest, AWalkDeeperThanSixLevelsIsDiscardedWhole)
{
    SimElement &window = standardMenus();
    SimElement &report = item(window, QStringLiteral("Report.txt"));
    // Depths: the menu-bar item 0, its menu 1, items 2, a submenu 3, its items 4, ...
    SimElement &level2 = item(window, QStringLiteral("Groups"));
    SimElement &level4 = SimMenus::addItem(SimMenus::addSubmenu(level2), {.title = QStringLiteral("Work")});
    SimElement &level6 = SimMenus::addItem(SimMenus::addSubmenu(level4), {.title = QStringLiteral("Old")});
    EXPECT_TRUE(press(QStringLiteral("Report.txt")));
    EXPECT_EQ(presses(), Pressed{report.handle()});

    desktop.clearAccessibilityLog();
    SimMenus::addSubmenu(level6); // depth 7
    // The report sits at depth 2 and outside the deep branch, but the walk is given up as a whole
    // and not cut off at the limit.
    EXPECT_FALSE(press(QStringLiteral("Report.txt")));
    EXPECT_EQ(presses(), Pressed{});
}

TEST_F(WindowMenuSelectionTest, AnUnreadableItemDiscardsTheWalk)
{
    SimElement &window = standardMenus();
    item(window, QStringLiteral("Report.txt"));
    // The failing item comes after the report and has another title, so the test shows that one
    // unreadable role is enough to drop what was already read.
    item(window, QStringLiteral("Notes")).failAttribute(AX::role, AXError::cannotComplete);
    EXPECT_FALSE(press(QStringLiteral("Report.txt")));
    EXPECT_EQ(presses(), Pressed{});
}

TEST_F(WindowMenuSelectionTest, ItemsAreReadSinglyWhenTheBatchFails)
{
    SimElement &window = standardMenus();
    SimElement &report = item(window, QStringLiteral("Report.txt"));
    // The fault hits one batch read of this item. The search has to fetch the same attributes one
    // by one and still arrive at the match.
    report.failNext(SimCall::batchRead, AXError::notImplemented);
    EXPECT_TRUE(press(QStringLiteral("Report.txt")));
    EXPECT_EQ(presses(), Pressed{report.handle()});
}

TEST_F(WindowMenuSelectionTest, AnApplicationWithoutMenusAnswersFalse)
{
    auto &bare = addApplication(QStringLiteral("terminal"));
    WindowDescriptor window;
    window.title = QStringLiteral("Report.txt");
    EXPECT_FALSE(service().activateWindowThroughMenu(window, bare.handle()));
    // An unreadable top-level title ends the search at once.
    SimElement &windowMenu = standardMenus();
    item(windowMenu, QStringLiteral("Report.txt"));
    // The title belongs to the entry in the bar, so the fault is set there and not on the menu.
    // The search does not go on to treat the bar as one without a Window menu.
    SimMenus::menuBarItem(windowMenu).failAttribute(AX::title, AXError::cannotComplete);
    EXPECT_FALSE(press(QStringLiteral("Report.txt")));
    EXPECT_EQ(presses(), Pressed{});
}

// Time passes with every accessibility call, 10 ms each.
class WindowMenuSelectionBudgetTest : public WindowMenuSelectionTest {
protected:
    // The clock is computed from the log's length, so clearing the log sets it back. Clear it
    // before a budget is made, not while one is in use. Setting up menus costs no time unless it
    // logs calls.
    double now() const { return 1000 + 0.01 * double(desktop.accessibilityLog().size()) + extra; }
    WindowMenuTraversalBudget budget()
    {
        // The limits are the service's own constants, so the tests follow them; the clock alone is
        // replaced. The function keeps a pointer to the fixture, so a budget must not outlive the
        // test.
        return WindowMenuTraversalBudget(WindowManagerService::windowMenuSearchSeconds,
                                         WindowManagerService::windowMenuSearchElements, [this] { return now(); });
    }
    // Seconds added to the clock by hand, for time that passes within a single call.
    double extra = 0;
};

TEST_F(WindowMenuSelectionBudgetTest, ASearchEndsWhenItsHalfSecondIsUsedUp)
{
    SimElement &window = standardMenus();
    // 6 calls to find the Window menu, 37 to walk it, one press: 0.44 s.
    for (int i = 0; i < 30; ++i)
        item(window, QStringLiteral("Document %1").arg(i));
    SimElement &report = item(window, QStringLiteral("Report.txt"));
    auto enough = budget();
    EXPECT_TRUE(press(QStringLiteral("Report.txt"), enough));
    EXPECT_EQ(presses(), Pressed{report.handle()});

    // Ten more items raise the walk from 37 to 47 calls. With the 6 before it that makes 53, or
    // 0.53 s, which is over the limit before any press.
    for (int i = 0; i < 10; ++i)
        item(window, QStringLiteral("More %1").arg(i));
    desktop.clearAccessibilityLog();
    auto tooShort = budget();
    EXPECT_FALSE(press(QStringLiteral("Report.txt"), tooShort));
    EXPECT_EQ(presses(), Pressed{});
    // The search stops at exactly 50 calls, 0.50 s, part of the way through the walk. The report
    // had been read by then, but an unfinished walk leads to no press.
    EXPECT_EQ(desktop.accessibilityLog().size(), 50);
}

TEST_F(WindowMenuSelectionBudgetTest, APressMadeAsTheTimeRunsOutCountsAsPressed)
{
    SimElement &report = item(standardMenus(), QStringLiteral("Report.txt"));
    report.setAction(AX::pressAction, [this] {
        // One second is more than the whole budget, so the time is over when the press returns.
        extra += 1; // the application takes its time to answer
        return AXError::success;
    });
    auto limited = budget();
    // The item has been pressed by then, and answering false would tell the caller that nothing
    // happened. Time is therefore no reason to reject a press that succeeded.
    EXPECT_TRUE(press(QStringLiteral("Report.txt"), limited));
    EXPECT_EQ(presses(), Pressed{report.handle()});
}

} // namespace
