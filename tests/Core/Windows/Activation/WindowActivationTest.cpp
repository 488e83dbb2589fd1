/*
 * Activates simulated windows through the service and checks the accessibility writes, the
 * diagnostic events and the switcher history that result. Attempt 0 runs inside activate(); if the
 * window is not focused by then, retries follow on virtual time, on a short list of waits or, for
 * a window without an element, a longer one. While the application is coming forward,
 * activatingWindow() names the window until the application's activation is noted or the run ends
 * unsuccessfully. The tests therefore activate, move the scheduler, and then read the events
 * collected by the fixture. A second fixture adds a window on another Space.
 */
#include "Core/Windows/WindowManagerServiceFixture.h"

#include "Core/Windows/Activation/WindowActivationCoordinator.h"
#include "Core/Windows/Activation/WindowActivationRetryController.h"
#include "Platform/AXNames.h"
#include "Platform/Sim/SimMenus.h"
#include "Platform/Sim/SimWindowServer.h"

using namespace Vorazar;
namespace AX = Platform::AXName;
using Platform::AXError;

namespace {

// The editor is frontmost; activations bring windows of the viewer forward.
class WindowActivationTest : public Testing::WindowManagerServiceFixture {
protected:
    WindowActivationTest()
        : editor(addApplication(QStringLiteral("editor")))
        , viewer(addApplication(QStringLiteral("viewer")))
    {
        editor.addWindow({.title = QStringLiteral("Draft")});
        // The handler stores each event next to its time, so events[i] and eventTimes[i] belong
        // together until a test clears events alone.
        service().setDiagnosticEventHandler([this](const IssueDemoEvent &event) {
            events << event;
            eventTimes << scheduler.uptime() - start;
        });
    }

    // The inventory's descriptor of a window (on any Space, minimized or not).
    WindowDescriptor descriptorOf(const SimWindow &window)
    {
        for (const WindowDescriptor &candidate :
             service().windows(window.application()->processIdentifier(), true, true))
            if (candidate.windowID == window.windowNumber())
                return candidate;
        // A function that returns a value cannot use a fatal assertion, so the failure is recorded
        // and the test goes on with an empty descriptor.
        ADD_FAILURE() << "no descriptor for " << window.title().toStdString();
        return {};
    }

    bool activate(const WindowDescriptor &descriptor, WindowActivationSpace space = WindowActivationSpace::original)
    {
        return service().activation().activate(descriptor, space);
    }

    bool isFocusedAndFrontmost(const SimWindow &window) const
    {
        // Both halves matter: an application can have the right focused window while another
        // application is frontmost, and the reverse.
        return desktop.frontmostApplication() == window.application()
            && window.application()->focusedWindow() == &window;
    }

    QStringList detail(const QString &key) const
    {
        QStringList values;
        // An event without the key yields "-", which keeps the list aligned with the events: "-"
        // in second place means that the second event lacked the key.
        for (const IssueDemoEvent &event : events)
            values << event.details.value(key, QStringLiteral("-"));
        return values;
    }

    // The writes and actions made, as "<attribute or action> on <window title or app>".
    QStringList writes() const
    {
        QStringList list;
        for (const SimCallRecord &call : desktop.accessibilityLog()) {
            // Reads are left out, so a test can compare the exact sequence of changes without
            // depending on how often state is queried.
            if (call.call != SimCall::write && call.call != SimCall::action)
                continue;
            const SimElement *element = desktop.element(call.element);
            // The cast gives null for anything that is not a window, and such an element is listed
            // as "app", even a menu item.
            const auto *window = dynamic_cast<const SimWindow *>(element);
            list << QStringLiteral("%1 on %2")
                        .arg(call.attributes.join(','), window ? window->title() : QStringLiteral("app"));
        }
        return list;
    }

    // Every focus write of a window fails, and so does the application's focus write.
    void makeUnfocusable(SimWindow &window)
    {
        // The empty attribute matches any attribute, so this one fault covers the minimized, main
        // and focused writes of the window.
        window.addFault(
            {.call = SimCall::write, .attribute = {}, .error = AXError::cannotComplete, .times = SimFault::always});
        window.addFault(
            {.call = SimCall::action, .attribute = {}, .error = AXError::cannotComplete, .times = SimFault::always});
        // Limited to the focused-window attribute: the write that makes the application frontmost
        // still succeeds, so the application comes forward without the right window.
        window.application()->addFault({.call = SimCall::write,
                                        .attribute = AX::focusedWindow,
                                        .error = AXError::cannotComplete,
                                        .times = SimFault::always});
    }

    SimApplication &editor;
    SimApplication &viewer;
    const double start = scheduler.uptime();
    QList<IssueDemoEvent> events;
    QList<double> eventTimes;
};

// Compared with the keys() of a QMap, which come in ascending order, so a new key has to be put in
// its sorted place here.
const QStringList attemptKeys{"activation_accepted",
                              "app",
                              "app_focus_error",
                              "attempt",
                              "final_app_focus_error",
                              "frontmost",
                              "frontmost_error",
                              "main_error",
                              "raise_error",
                              "target_focused",
                              "unminimize_error",
                              "window_focus_error",
                              "window_id"};

TEST_F(WindowActivationTest, BringsTheWindowForwardInOneAttempt)
{
    SimWindow &back = viewer.addWindow({.title = QStringLiteral("Back")});
    viewer.addWindow({.title = QStringLiteral("Front")});
    const WindowDescriptor window = descriptorOf(back);
    // Cleared after the descriptor lookup, so that the log holds the calls of the activation
    // alone.
    desktop.clearAccessibilityLog();

    EXPECT_TRUE(activate(window));
    EXPECT_TRUE(isFocusedAndFrontmost(back));
    // One full attempt makes seven calls: three writes and one action on the window, and three
    // writes on the application, whose focused window is set both before it becomes frontmost and
    // again at the end. The comparison is exact, so a changed order fails here.
    EXPECT_EQ(writes(),
              (QStringList{"AXMinimized on Back", "AXMain on Back", "AXFocusedWindow on app", "AXFrontmost on app",
                           "AXRaise on Back", "AXFocused on Back", "AXFocusedWindow on app"}));
    ASSERT_EQ(events.size(), 1);
    const IssueDemoEvent &event = events.front();
    EXPECT_EQ(event.category, QStringLiteral("windowing"));
    EXPECT_EQ(event.name, QStringLiteral("window_activation_attempt"));
    EXPECT_EQ(event.details.keys(), attemptKeys);
    EXPECT_EQ(event.details.value("app"), QStringLiteral("com.example.viewer"));
    EXPECT_EQ(event.details.value("attempt"), QStringLiteral("0"));
    EXPECT_EQ(event.details.value("window_id"), QString::number(back.windowNumber()));
    EXPECT_EQ(event.details.value("activation_accepted"), QStringLiteral("true"));
    EXPECT_EQ(event.details.value("frontmost"), QStringLiteral("true"));
    EXPECT_EQ(event.details.value("target_focused"), QStringLiteral("true"));
    EXPECT_EQ(event.details.value("raise_error"), QStringLiteral("0"));

    // Not frontmost before: the activation names the window for the switcher history.
    EXPECT_EQ(service().activation().activatingWindow(),
              (ActivatingWindow{viewer.processIdentifier(), back.windowNumber(),
                                service().activation().activationRetry().generation()}));
    // The history already has the window first, before the application's activation has been
    // noted.
    EXPECT_EQ(service().switcherHistory().windowOrder.value(0), back.windowNumber());
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // The note that the application became active ends the naming and puts the application first
    // in its own history list.
    service().activation().noteApplicationActivation(viewer.processIdentifier());
    EXPECT_EQ(service().activation().activatingWindow(), std::nullopt);
    EXPECT_EQ(service().switcherHistory().applicationOrder.value(0), viewer.processIdentifier());
}

TEST_F(WindowActivationTest, AFrontmostApplicationStillGetsEveryWrite)
{
    SimWindow &draft = *editor.windows().front();
    SimWindow &other = editor.addWindow({.title = QStringLiteral("Other")});
    Q_UNUSED(other);
    desktop.clearAccessibilityLog();
    EXPECT_TRUE(activate(descriptorOf(draft)));
    // The editor was frontmost already, so no application activation is to be expected and no
    // window is named.
    EXPECT_EQ(service().activation().activatingWindow(), std::nullopt);
    // The same seven calls as for an application in the background; nothing is skipped because it
    // is already in front.
    EXPECT_EQ(writes().size(), 7);
    EXPECT_TRUE(isFocusedAndFrontmost(draft));
}

TEST_F(WindowActivationTest, UnminimisesAndShowsAHiddenApplication)
{
    SimWindow &window = viewer.addWindow({.title = QStringLiteral("Doc"), .minimized = true});
    viewer.setHidden(true);
    // The lookup still finds a window that is minimized in a hidden application, and the
    // activation has to undo both states for it to be seen.
    EXPECT_TRUE(activate(descriptorOf(window)));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(viewer.isHidden());
    EXPECT_TRUE(isFocusedAndFrontmost(window));
}

TEST_F(WindowActivationTest, RetriesOnTheShortScheduleUntilTheWindowIsFocused)
{
    SimWindow &window = viewer.addWindow({.title = QStringLiteral("Slow")});
    viewer.addWindow({.title = QStringLiteral("Front")});
    // Attempts 0 and 1 cannot focus it; attempt 2 can.
    window.addFault({.call = SimCall::write, .attribute = {}, .error = AXError::cannotComplete, .times = 6});
    // The fault counts are two attempts' worth of calls: an attempt writes three attributes of the
    // window (2 x 3 = 6), raises it once (2 x 1 = 2) and sets the application's focused window
    // twice (2 x 2 = 4). A change in the number of calls per attempt shifts the attempt that
    // succeeds.
    window.addFault({.call = SimCall::action, .attribute = {}, .error = AXError::cannotComplete, .times = 2});
    viewer.addFault(
        {.call = SimCall::write, .attribute = AX::focusedWindow, .error = AXError::cannotComplete, .times = 4});

    // True says that the activation was taken up, not that the window has focus; the next line
    // shows it has not.
    EXPECT_TRUE(activate(descriptorOf(window)));
    EXPECT_FALSE(isFocusedAndFrontmost(window));
    scheduler.runUntilIdle();
    EXPECT_TRUE(isFocusedAndFrontmost(window));
    EXPECT_EQ(detail("attempt"), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(detail("target_focused"), (QStringList{"false", "false", "true"}));
    EXPECT_EQ(detail("main_error"), (QStringList{"-25204", "-25204", "0"}));
    ASSERT_EQ(eventTimes.size(), 3);
    // Attempt 0 happens at time zero inside activate(), so retry n is found at eventTimes[n]:
    // 0.05, then 0.05 + 0.12 = 0.17.
    EXPECT_NEAR(eventTimes[1], 0.05, 1e-9);
    EXPECT_NEAR(eventTimes[2], 0.17, 1e-9);
    // Still named for the history: the application's activation clears it.
    EXPECT_TRUE(service().activation().activatingWindow());
}

TEST_F(WindowActivationTest, GivesUpAfterTheLastRetry)
{
    SimWindow &window = viewer.addWindow({.title = QStringLiteral("Stuck")});
    viewer.addWindow({.title = QStringLiteral("Front")});
    makeUnfocusable(window);
    EXPECT_TRUE(activate(descriptorOf(window)));
    scheduler.runUntilIdle();
    // Attempt 0 plus one attempt for each of the three waits of the short list.
    EXPECT_EQ(detail("attempt"), (QStringList{"0", "1", "2", "3"}));
    EXPECT_NEAR(eventTimes.last(), 0.41, 1e-9);
    // Running out of retries drops the name, since the application's activation was never noted to
    // do it.
    EXPECT_EQ(service().activation().activatingWindow(), std::nullopt);
    EXPECT_EQ(service().activation().activationRetry().task(), nullptr);
}

TEST_F(WindowActivationTest, ANewerActivationCancelsTheOlderOne)
{
    SimWindow &stuck = viewer.addWindow({.title = QStringLiteral("Stuck")});
    SimWindow &front = viewer.addWindow({.title = QStringLiteral("Front")});
    // The faults keep the first activation unfinished, so it still has a retry waiting when the
    // second one starts.
    makeUnfocusable(stuck);
    auto &third = addApplication(QStringLiteral("third"));
    SimWindow &slow = third.addWindow({.title = QStringLiteral("Slow")});
    third.addWindow({.title = QStringLiteral("Cover")});
    makeUnfocusable(slow);

    EXPECT_TRUE(activate(descriptorOf(stuck)));
    scheduler.advance(0.06); // attempt 1 of the first
    // Held here because the controller's task() will return the second run once that has started.
    const auto first = service().activation().activationRetry().task();
    EXPECT_TRUE(activate(descriptorOf(slow)));
    EXPECT_TRUE(first->isCancelled());
    // The generation is read after the second activation, which has moved it on; an entry left
    // over from the first would differ in all three fields.
    const ActivatingWindow second{third.processIdentifier(), slow.windowNumber(),
                                  service().activation().activationRetry().generation()};
    EXPECT_EQ(service().activation().activatingWindow(), second);

    // Attempt 0 of the second activation is dropped with the rest, which leaves its three retries,
    // and a retry of the first would show the wrong window number.
    events.clear();
    scheduler.runUntilIdle();
    // Only the second activation's retries ran; the first never completes or clears anything.
    EXPECT_EQ(detail("window_id"), QStringList(3, QString::number(slow.windowNumber())));
    EXPECT_EQ(service().activation().activatingWindow(), std::nullopt); // cleared by the second's exhaustion
    Q_UNUSED(front);
}

TEST_F(WindowActivationTest, StoppingTheServiceEndsTheRetries)
{
    SimWindow &stuck = viewer.addWindow({.title = QStringLiteral("Stuck")});
    viewer.addWindow({.title = QStringLiteral("Front")});
    makeUnfocusable(stuck);
    EXPECT_TRUE(activate(descriptorOf(stuck)));
    ASSERT_TRUE(service().activation().activatingWindow());

    // Stopped at time zero, before the first retry is due at 0.05, so attempt 0 stays the sole
    // event.
    service().stop();
    scheduler.runUntilIdle();
    EXPECT_EQ(detail("attempt"), QStringList{"0"});
    EXPECT_EQ(service().activation().activatingWindow(), std::nullopt);
}

TEST_F(WindowActivationTest, ALateEndOfAnOlderActivationLeavesTheNewerOneAlone)
{
    SimWindow &stuck = viewer.addWindow({.title = QStringLiteral("Stuck")});
    viewer.addWindow({.title = QStringLiteral("Front")});
    makeUnfocusable(stuck);
    auto &third = addApplication(QStringLiteral("third"));
    SimWindow &quick = third.addWindow({.title = QStringLiteral("Quick")});

    EXPECT_TRUE(activate(descriptorOf(stuck)));
    EXPECT_TRUE(activate(descriptorOf(quick))); // done at once
    // The quick window is focused at attempt 0 but stays named, because the viewer's faults do not
    // touch it and its application's activation has not been noted.
    const auto named = service().activation().activatingWindow();
    ASSERT_TRUE(named);
    EXPECT_EQ(named->windowID, quick.windowNumber());
    scheduler.runUntilIdle();
    // The first activation would have cleared the name on running out of retries; it was cancelled
    // instead and must not touch what the newer one set.
    EXPECT_EQ(service().activation().activatingWindow(), named);
    // One attempt 0 from each activation; a surviving retry of the first would add a third event
    // at 0.05.
    EXPECT_EQ(events.size(), 2);
}

TEST_F(WindowActivationTest, TheMasterSwitch)
{
    SimWindow &window = viewer.addWindow({.title = QStringLiteral("Stuck")});
    viewer.addWindow({.title = QStringLiteral("Front")});
    makeUnfocusable(window);
    EXPECT_TRUE(activate(descriptorOf(window)));
    // Attempts 0 and 1 have run by 0.06, and the next one is due at 0.17.
    scheduler.advance(0.06);
    EXPECT_EQ(events.size(), 2);

    // Off during the retries: the next attempt ends them without an event.
    preferences.masterEnabled = false;
    // The switch is looked at again when the waiting attempt comes due, so turning it off needs no
    // cancel from outside.
    scheduler.runUntilIdle();
    EXPECT_EQ(events.size(), 2);
    EXPECT_EQ(service().activation().activationRetry().task(), nullptr);

    // Off at the start: nothing at all.
    desktop.clearAccessibilityLog();
    // False, as opposed to the true of an activation that was taken up but has not succeeded yet.
    EXPECT_FALSE(activate(descriptorOf(window)));
    EXPECT_EQ(events.size(), 2);
    EXPECT_EQ(writes(), QStringList{});
}

TEST_F(WindowActivationTest, AClosedWindowIsUnavailable)
{
    SimWindow &window = viewer.addWindow({.title = QStringLiteral("Gone")});
    const WindowDescriptor descriptor = descriptorOf(window);
    window.close();
    EXPECT_FALSE(activate(descriptor));
    ASSERT_EQ(events.size(), 1);
    // The whole map is compared: an attempt that finds no window reports a result and none of the
    // error codes of the writes.
    EXPECT_EQ(events.front().details,
              (QMap<QString, QString>{{"app", "com.example.viewer"},
                                      {"attempt", "0"},
                                      {"result", "window_unavailable"},
                                      {"window_id", QString::number(window.windowNumber())}}));
    EXPECT_EQ(service().activation().activatingWindow(), std::nullopt);
    // A window missing at attempt 0 ends the matter at once, without retries.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(WindowActivationTest, AWindowThatClosesDuringTheRetriesIsReportedGoneUntilTheyEnd)
{
    SimWindow &window = viewer.addWindow({.title = QStringLiteral("Closing")});
    viewer.addWindow({.title = QStringLiteral("Front")});
    makeUnfocusable(window);
    EXPECT_TRUE(activate(descriptorOf(window)));
    window.close();
    scheduler.runUntilIdle();
    // Attempt 0 ran before the window closed and has no result, hence "-". The three retries each
    // report the window as gone, so a window missing during a retry does not cut the run short as
    // it does at attempt 0.
    EXPECT_EQ(detail("result"), (QStringList{"-", "window_unavailable", "window_unavailable", "window_unavailable"}));
    EXPECT_EQ(service().activation().activatingWindow(), std::nullopt);
}

TEST_F(WindowActivationTest, AnApplicationThatIsGoneIsUnavailable)
{
    SimWindow &window = viewer.addWindow({.title = QStringLiteral("Listed")});
    // A descriptor without element for a process that no longer runs, whose number the window
    // server still lists.
    WindowDescriptor stale = descriptorOf(window);
    // Without the element, the window number is what still ties the descriptor to something
    // listed.
    stale.element.reset();
    stale.processIdentifier = 9999;
    // True here, although a missing window gives false: the number is still listed, and the lack
    // of a running process is reported as a result of the attempt.
    EXPECT_TRUE(activate(stale));
    EXPECT_EQ(detail("result").value(0), QStringLiteral("application_unavailable"));
    EXPECT_EQ(events.front().details.keys(), (QStringList{"app", "attempt", "result", "window_id"}));
}

TEST_F(WindowActivationTest, FindsTheWindowAgainFromAStaleDescriptor)
{
    SimWindow &report = viewer.addWindow({.title = QStringLiteral("Report")});
    SimWindow &notes = viewer.addWindow({.title = QStringLiteral("Notes")});

    // No number: matched by its element.
    WindowDescriptor byElement = descriptorOf(report);
    byElement.windowID.reset();
    // The wrong title shows that the element decides before any title is compared.
    byElement.title = QStringLiteral("Old title");
    EXPECT_TRUE(activate(byElement));
    EXPECT_TRUE(isFocusedAndFrontmost(report));

    // Neither element nor number: by identifier, else by title.
    WindowDescriptor byTitle = descriptorOf(notes);
    byTitle.windowID.reset();
    byTitle.element.reset();
    // The descriptor still carries its identifier, so this call does not depend on the title.
    EXPECT_TRUE(activate(byTitle));
    EXPECT_TRUE(isFocusedAndFrontmost(notes));
    // Brings the other window forward first; otherwise Notes would still be focused and the next
    // check would pass without any match.
    activate(descriptorOf(report));
    // With the identifier spoiled as well, the exact title "Notes" is all that is left to match.
    byTitle.id = QStringLiteral("stale");
    EXPECT_TRUE(activate(byTitle));
    EXPECT_TRUE(isFocusedAndFrontmost(notes));

    // Closest title.
    byTitle.title = QStringLiteral("Report (copy)");
    EXPECT_TRUE(activate(byTitle));
    EXPECT_TRUE(isFocusedAndFrontmost(report));
}

TEST_F(WindowActivationTest, ATitleThatNamesTwoWindowsEquallyFindsNone)
{
    viewer.addWindow({.title = QStringLiteral("Report 1")});
    viewer.addWindow({.title = QStringLiteral("Report 2")});
    WindowDescriptor byTitle;
    byTitle.processIdentifier = viewer.processIdentifier();
    // "Report" fits "Report 1" and "Report 2" equally well, and a tie gives no window instead of
    // the first one found.
    byTitle.title = QStringLiteral("Report");
    EXPECT_FALSE(activate(byTitle));
    EXPECT_EQ(detail("result"), QStringList{"window_unavailable"});
    // The descriptor never had a number and no window was found to supply one, so the event says
    // "unknown".
    EXPECT_EQ(detail("window_id"), QStringList{"unknown"});
}

TEST_F(WindowActivationTest, AnElementNoLongerListedIsKeptWhileItIsStillAWindowOfItsProcess)
{
    SimWindow &unlisted = viewer.addWindow({.title = QStringLiteral("Unlisted")});
    const WindowDescriptor descriptor = descriptorOf(unlisted);
    // With both flags off, the window is missing from the accessibility list and from the window
    // server's, so the element in the descriptor is the one way left to reach it.
    unlisted.state().accessible = false;
    unlisted.state().listedByWindowServer = false;
    desktop.clearAccessibilityLog();
    EXPECT_TRUE(activate(descriptor));
    EXPECT_TRUE(isFocusedAndFrontmost(unlisted));
    // A standard window's title is never read to decide it is manageable.
    for (const SimCallRecord &call : desktop.accessibilityLog())
        EXPECT_FALSE(call.element == unlisted.handle() && call.attributes == QStringList{AX::title});

    // The same element claimed for another process is not that process's window.
    events.clear();
    WindowDescriptor claimed = descriptor;
    // The element is still valid, but it belongs to the viewer; the owner is checked, or the wrong
    // application would be brought forward.
    claimed.processIdentifier = editor.processIdentifier();
    EXPECT_FALSE(activate(claimed));
    EXPECT_EQ(detail("result"), QStringList{"window_unavailable"});

    // A panel of unknown kind without a title is no manageable window.
    events.clear();
    // A title of one space counts as no title, and with the unknown subrole nothing else marks
    // this as a window to manage.
    SimWindow &blank = viewer.addWindow({.title = QStringLiteral(" "), .subrole = AX::unknownSubrole});
    WindowDescriptor blankDescriptor = descriptor;
    // Number and identifier are spoiled below and the copied title belongs to the unlisted window,
    // so the element alone can lead to the blank one.
    blankDescriptor.element = blank.handle();
    blankDescriptor.windowID.reset();
    blankDescriptor.id = QStringLiteral("none");
    EXPECT_FALSE(activate(blankDescriptor));
    EXPECT_EQ(detail("result"), QStringList{"window_unavailable"});
}

// A window on another Space: no element until the system switches there.
class WindowActivationAcrossSpacesTest : public WindowActivationTest {
protected:
    WindowActivationAcrossSpacesTest()
        : otherSpace(desktop.mainDisplay()->addSpace())
        , away(viewer.addWindow({.title = QStringLiteral("Away"), .space = otherSpace}))
    {
        viewer.addWindow({.title = QStringLiteral("Here")});
        // The item bears the window's title; pressing it is how an activation asks the system to
        // go to a window that has no element yet.
        SimElement &windowMenu = SimMenus::addMenu(SimMenus::addMenuBar(viewer), QStringLiteral("Window"));
        awayItem = &SimMenus::addItem(windowMenu, {.title = QStringLiteral("Away")});
    }

    // Has to be declared before the window, whose initialiser uses it; the order of declaration
    // counts, not that of the constructor's list.
    const std::int64_t otherSpace;
    SimWindow &away;
    SimElement *awayItem = nullptr;
};

TEST_F(WindowActivationAcrossSpacesTest, PressesTheMenuItemOnTheFirstAndThirdAttempt)
{
    const WindowDescriptor window = descriptorOf(away);
    ASSERT_TRUE(window.isOnOtherSpace);
    // A missing element is what selects the longer list of waits and the menu item in place of
    // direct writes.
    ASSERT_FALSE(window.element);
    int presses = 0;
    awayItem->setAction(AX::pressAction, [&] {
        ++presses;
        return AXError::success; // the system never switches
    });

    EXPECT_TRUE(activate(window));
    scheduler.runUntilIdle();
    // Pressed at attempts 0 and 2; the others report "not_attempted", so a system slow to switch
    // is not asked again on each retry.
    EXPECT_EQ(presses, 2);
    // Attempt 0 plus the five waits of the longer list, the last of which ends at 1.80 s.
    EXPECT_EQ(detail("attempt"), (QStringList{"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(detail("menu_action"),
              (QStringList{"pressed", "not_attempted", "pressed", "not_attempted", "not_attempted", "not_attempted"}));
    EXPECT_EQ(detail("result"), QStringList(6, QStringLiteral("awaiting_space_switch")));
    // No keys for raise, main or focus errors: without an element those calls cannot be made,
    // though the application itself is still activated.
    EXPECT_EQ(events.front().details.keys(),
              (QStringList{"activation_accepted", "app", "attempt", "frontmost_error", "menu_action", "result",
                           "window_id"}));
    ASSERT_EQ(eventTimes.size(), 6);
    EXPECT_NEAR(eventTimes.last(), 1.8, 1e-9);
    EXPECT_EQ(service().activation().activatingWindow(), std::nullopt);
}

TEST_F(WindowActivationAcrossSpacesTest, FocusesTheWindowOnceTheSystemHasSwitched)
{
    awayItem->setAction(AX::pressAction, [this] {
        desktop.setCurrentSpace(otherSpace);
        return AXError::success;
    });
    EXPECT_TRUE(activate(descriptorOf(away)));
    scheduler.runUntilIdle();
    EXPECT_TRUE(isFocusedAndFrontmost(away));
    // The press switches the Space during attempt 0, which still reports that it is waiting; the
    // element is picked up by the next attempt.
    EXPECT_EQ(detail("result"), (QStringList{"awaiting_space_switch", "-"}));
    // The first wait of the longer list, 0.15 s, and not the 0.05 s of the short one.
    EXPECT_NEAR(eventTimes.last(), 0.15, 1e-9);
}

TEST_F(WindowActivationAcrossSpacesTest, AMenuItemThatFailsIsReportedFailed)
{
    awayItem->setAction(AX::pressAction, [] { return AXError::cannotComplete; });
    EXPECT_TRUE(activate(descriptorOf(away)));
    // Long enough for the retries at 0.15 and 0.40 but not the one at 0.75, so three events are
    // expected.
    scheduler.advance(0.5);
    // A failed press does not rule out the second try at attempt 2.
    EXPECT_EQ(detail("menu_action"), (QStringList{"failed", "not_attempted", "failed"}));
}

TEST_F(WindowActivationAcrossSpacesTest, APlatformThatSwitchesSpacesItselfIsAskedWhenNoMenuItemIsPressed)
{
    awayItem->setAction(AX::pressAction, [] { return AXError::cannotComplete; });
    desktop.simWindowServer().setSpaceSwitchingAvailable(true);
    EXPECT_TRUE(activate(descriptorOf(away)));
    // Checked before the scheduler runs: the switch is made within attempt 0, right after the menu
    // item has failed.
    EXPECT_TRUE(desktop.isSpaceShown(otherSpace));
    scheduler.runUntilIdle();
    EXPECT_TRUE(isFocusedAndFrontmost(away));
    // The failure of the menu item is still reported although the Space was switched by other
    // means; attempt 1 finds the element and has no menu action to report.
    EXPECT_EQ(detail("menu_action"), (QStringList{"failed", "-"}));
    EXPECT_EQ(desktop.simWindowServer().spaceSwitchCount(), 1);
}

TEST_F(WindowActivationAcrossSpacesTest, AMinimizedWindowComesIntoTheCurrentSpace)
{
    SimWindow &minimized =
        viewer.addWindow({.title = QStringLiteral("Tucked"), .minimized = true, .space = otherSpace});
    const WindowDescriptor window = descriptorOf(minimized);
    // Unlike the window set up by the fixture, a minimized one has an element even while it
    // belongs to another Space.
    ASSERT_TRUE(window.element);
    // Noted before the activation, to show that the window is moved to the display's Space and the
    // display does not follow the window.
    const std::int64_t shown = desktop.mainDisplay()->currentSpace();

    EXPECT_TRUE(activate(window, WindowActivationSpace::current));
    EXPECT_EQ(minimized.spaces(), QList<std::int64_t>{shown});
    EXPECT_FALSE(minimized.isMinimized());
    EXPECT_TRUE(isFocusedAndFrontmost(minimized));
    EXPECT_EQ(desktop.mainDisplay()->currentSpace(), shown);
}

TEST_F(WindowActivationAcrossSpacesTest, AMoveIntoTheCurrentSpaceThatIsImpossibleDoesNothing)
{
    SimWindow &minimized =
        viewer.addWindow({.title = QStringLiteral("Tucked"), .minimized = true, .space = otherSpace});
    const WindowDescriptor window = descriptorOf(minimized);
    // Turned off after the lookup, so the descriptor is complete and it is the move itself that
    // cannot be done.
    desktop.setSpacesAvailable(false);
    desktop.clearAccessibilityLog();
    EXPECT_FALSE(activate(window, WindowActivationSpace::current));
    EXPECT_EQ(detail("result"), QStringList{"current_space_restore_unavailable"});
    EXPECT_EQ(events.front().details.keys(), (QStringList{"app", "attempt", "result", "window_id"}));
    // The window is not unminimized either: giving up comes before the first write, so it does not
    // reappear on a Space that was not asked for.
    EXPECT_EQ(writes(), QStringList{});
    EXPECT_EQ(service().activation().activatingWindow(), std::nullopt);
}

TEST_F(WindowActivationAcrossSpacesTest, TheCurrentSpaceMovesOnlyMinimizedWindows)
{
    // Taken before the next window is added, while this one is still the last in the list.
    SimWindow &here = *viewer.windows().last();
    viewer.addWindow({.title = QStringLiteral("Cover")});
    // A baseline, so that Space writes made during set-up do not count against the activation.
    const int before = desktop.simWindowServer().spaceWriteCount();
    makeUnfocusable(here);
    EXPECT_TRUE(activate(descriptorOf(here), WindowActivationSpace::current));
    scheduler.runUntilIdle();
    // The request for the current Space has no effect on a window that is not minimized.
    EXPECT_EQ(desktop.simWindowServer().spaceWriteCount(), before);
    // The short list: the window has an element and was not moved.
    EXPECT_EQ(detail("attempt"), (QStringList{"0", "1", "2", "3"}));
}

TEST_F(WindowActivationTest, NotingAnotherApplicationRecordsItsFrontWindow)
{
    SimWindow &window = viewer.addWindow({.title = QStringLiteral("Doc")});
    makeUnfocusable(window);
    EXPECT_TRUE(activate(descriptorOf(window)));
    ASSERT_TRUE(service().activation().activatingWindow());
    // A different application from the one being activated came forward; the name is dropped all
    // the same, and the history gets the editor's front window instead of the viewer's.
    service().activation().noteApplicationActivation(editor.processIdentifier());
    EXPECT_EQ(service().activation().activatingWindow(), std::nullopt);
    EXPECT_EQ(service().switcherHistory().windowOrder.value(0), editor.windows().front()->windowNumber());
}

// The list is read when the note arrives: a window that came forward a moment ago is the one
// recorded, though an older read of the list is still fresh enough for other uses.
TEST_F(WindowActivationTest, NotingAnApplicationReadsTheWindowListAfresh)
{
    SimWindow &back = viewer.addWindow({.title = QStringLiteral("Back")});
    SimWindow &front = viewer.addWindow({.title = QStringLiteral("Front")});
    front.raise();
    service().activation().noteApplicationActivation(viewer.processIdentifier());
    ASSERT_EQ(service().switcherHistory().windowOrder.value(0), front.windowNumber());

    // Fills the cache while Front is on top. Virtual time does not move afterwards, so the cached
    // list stays fresh, and a note that used it would record Front instead of Back.
    service().cachedCGWindowMetadata();
    back.raise();
    service().activation().noteApplicationActivation(viewer.processIdentifier());
    EXPECT_EQ(service().switcherHistory().windowOrder.value(0), back.windowNumber());
}

} // namespace
