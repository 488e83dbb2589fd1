#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/Layouts/WindowTilingArrangement.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11WindowState.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "x11/X11HotKeyPlacementFixture.h"
#include "x11/X11ListPadder.h"

#include <gtest/gtest.h>

#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QScopeGuard>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

using namespace Vorazar;

namespace {

class X11HotKeyPlacementTest : public X11HotKeyPlacementFixture {
protected:
    // Animations off, the log's events kept in `events`, and a focused xterm of 60x15 at 500,300.
    std::expected<X11TestClient, QString> startFocusedXtermAnimationsOff()
    {
        preferences.windowAnimationsEnabled = false;
        service->setDiagnosticEventHandler([this](const IssueDemoEvent &event) { events << event; });
        auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
        if (term && !desktop.waitUntil([&] { return activeWindow() == term->window; }))
            return std::unexpected(desktop.describeWindows());
        return term;
    }

    QList<IssueDemoEvent> events;
};

// Also while another client puts thousands of new made-up ids back in front of the client lists
// at every rewrite (the key's own raise rewrites the stacking list): within the wait's bound.
TEST_F(X11HotKeyPlacementTest, ControlOptionLeftMovesTheFocusedXtermToTheLeftHalf)
{
    for (const bool padded : {false, true}) {
        SCOPED_TRACE(padded ? "padded lists" : "plain lists");
        auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
        ASSERT_TRUE(term) << term.error().toStdString();
        ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
            << desktop.describeWindows().toStdString();
        const Rect requested = *WindowLayoutDestination::frame(WindowAction::leftHalf, serverOuterFrame(term->window),
                                                               visibleFrame(), preferences.snapGap.value());
        std::optional<X11ListPadder> padder;
        if (padded) {
            padder.emplace(desktop.displayName(), 3 * X11LiveClients::checkedPerRead);
            ASSERT_TRUE(desktop.waitUntil([&] {
                const auto stacking = rootProperty(connection().ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
                return !stacking.empty() && stacking.front() >= X11ListPadder::firstMadeUpId;
            }));
        }

        const qsizetype before = reports.size();
        press({leftControl, leftOption, leftArrow});
        ASSERT_TRUE(waitUntil([&] { return reports.size() == before + 1; })) << "no transition was reported";

        EXPECT_EQ(reports.last().placement, WindowPlacementOutcome::placed)
            << reports.last().logDescription().toStdString();
        EXPECT_EQ(service->lastActionDescription().value(), QStringLiteral("Left Half"));
        // The xterm keeps whole character cells, so its frame starts where the half starts.
        EXPECT_EQ(serverOuterFrame(term->window).origin, requested.origin) << desktop.describeWindows().toStdString();
    }
}

// Openbox stopped around a layout key, animations off: the position and the size the move writes
// wait at openbox, unanswered, and the move is reported failed. Openbox resumed carries them out in
// order: the xterm ends where the move asked, never at its old place with its new size, and the
// log's last word on the move says where it stands.
TEST_F(X11HotKeyPlacementTest, WritesHeldByAStoppedOpenboxLandWhereTheMoveAsked)
{
    const auto term = startFocusedXtermAnimationsOff();
    ASSERT_TRUE(term) << term.error().toStdString();
    const Rect start = serverOuterFrame(term->window);
    const Rect requested =
        *WindowLayoutDestination::frame(WindowAction::leftHalf, start, visibleFrame(), preferences.snapGap.value());

    desktop.pauseWindowManager(true);
    const auto resume = qScopeGuard([&] { desktop.pauseWindowManager(false); });
    press({leftControl, leftOption, leftArrow});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; })) << "no transition was reported";
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::failed) << reports[0].logDescription().toStdString();
    // Its writes were not seen to land, and the report says so.
    EXPECT_TRUE(reports[0].accessibilityWriteErrors.has_value()) << reports[0].logDescription().toStdString();
    EXPECT_EQ(serverOuterFrame(term->window), start);
    desktop.pauseWindowManager(false);

    // The last word on the move: its report, a landing or a correction, as the log has it.
    const QString id = uuidText(reports[0].transition.id);
    const auto lastWord = [&]() -> QString {
        QString said;
        for (const IssueDemoEvent &event : std::as_const(events))
            if ((event.name == QStringLiteral("transition_finished")
                 || event.name == QStringLiteral("transition_landed_late")
                 || event.name == QStringLiteral("transition_corrected"))
                && event.details.value(QStringLiteral("transition_id")) == id)
                said = event.details.value(QStringLiteral("observed_frame"));
        return said;
    };
    const auto settled = [&] {
        return serverOuterFrame(term->window).origin == requested.origin
            && lastWord() == IssueDemoEvent::describe(serverOuterFrame(term->window));
    };
    // The follow-up looks again at 0.5, 1.5 and 3.5 s after the report.
    EXPECT_TRUE(waitUntil(settled) || waitUntil(settled))
        << toString(serverOuterFrame(term->window)).toStdString() << " asked " << toString(requested).toStdString()
        << "; the log's last word " << lastWord().toStdString();
    // Whole character cells: the xterm's size is the half's, rounded down to its cells.
    const Rect landed = serverOuterFrame(term->window);
    EXPECT_LE(landed.width(), requested.width());
    EXPECT_GT(landed.width(), requested.width() - 20);
    EXPECT_LE(landed.height(), requested.height());
    EXPECT_GT(landed.height(), requested.height() - 40);
}

// Openbox stopped around a tiling of three xterms in columns, animations off: every window's
// position and size wait at openbox, unanswered, and the tiling is reported failed. Openbox resumed
// carries them out in order: the three xterms stand in their columns, none over another, and the
// log tells each window's landing.
TEST_F(X11HotKeyPlacementTest, ATilingHeldByAStoppedOpenboxEndsInItsColumns)
{
    preferences.windowAnimationsEnabled = false;
    service->setDiagnosticEventHandler([&](const IssueDemoEvent &event) { events << event; });
    QList<xcb_window_t> terms;
    for (const char *geometry : {"60x15+100+60", "60x15+200+120", "60x15+300+180"}) {
        auto term = desktop.startXterm({QStringLiteral("-geometry"), QString::fromLatin1(geometry)});
        ASSERT_TRUE(term) << term.error().toStdString();
        ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
            << desktop.describeWindows().toStdString();
        terms << term->window;
    }
    const QList<Rect> columns = WindowLayoutDestination::tilingFrames(
        *windowTilingArrangementFromAction(WindowAction::tileColumns), 3, visibleFrame(), preferences.snapGap.value());

    desktop.pauseWindowManager(true);
    const auto resume = qScopeGuard([&] { desktop.pauseWindowManager(false); });
    ASSERT_TRUE(service->perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; })) << "no transition was reported";
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::failed) << reports[0].logDescription().toStdString();
    desktop.pauseWindowManager(false);

    const auto frames = [&] {
        QList<Rect> frames;
        for (const xcb_window_t term : std::as_const(terms))
            frames << serverOuterFrame(term);
        return frames;
    };
    const auto inColumns = [&] {
        const QList<Rect> now = frames();
        const bool each = std::all_of(now.cbegin(), now.cend(), [&](const Rect &frame) {
            return std::any_of(columns.cbegin(), columns.cend(),
                               [&](const Rect &column) { return frame.origin == column.origin; });
        });
        const auto landed = std::count_if(events.cbegin(), events.cend(), [](const IssueDemoEvent &event) {
            return event.name == QStringLiteral("transition_landed_late");
        });
        return each && !now[0].intersects(now[1]) && !now[1].intersects(now[2]) && !now[0].intersects(now[2])
            && landed == 3;
    };
    EXPECT_TRUE(waitUntil(inColumns) || waitUntil(inColumns)) << desktop.describeWindows().toStdString();
}

// Openbox stopped around a layout key, animations off, and resumed: its answer puts the xterm in
// the left half, and the log tells the landing. Then the user moves the xterm past the right edge
// (its client asks openbox to, as a drag or `xdotool windowmove` does): for as long as the move is
// followed, the xterm stays where the user put it.
TEST_F(X11HotKeyPlacementTest, AWindowTheUserMovesAfterTheAnswerStaysWhereTheUserPutIt)
{
    const auto term = startFocusedXtermAnimationsOff();
    ASSERT_TRUE(term) << term.error().toStdString();
    const Rect requested = *WindowLayoutDestination::frame(WindowAction::leftHalf, serverOuterFrame(term->window),
                                                           visibleFrame(), preferences.snapGap.value());

    desktop.pauseWindowManager(true);
    auto resume = qScopeGuard([&] { desktop.pauseWindowManager(false); });
    press({leftControl, leftOption, leftArrow});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; })) << "no transition was reported";
    const auto reportedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(reports[0].placement, WindowPlacementOutcome::failed) << reports[0].logDescription().toStdString();
    desktop.pauseWindowManager(false);
    resume.dismiss();

    const QString id = uuidText(reports[0].transition.id);
    const auto landed = [&] {
        return std::any_of(events.cbegin(), events.cend(), [&](const IssueDemoEvent &event) {
            return event.name == QStringLiteral("transition_landed_late")
                && event.details.value(QStringLiteral("transition_id")) == id;
        });
    };
    ASSERT_TRUE(waitUntil([&] { return serverOuterFrame(term->window).origin == requested.origin && landed(); }))
        << desktop.describeWindows().toStdString();

    X11Connection &c = connection();
    const Rect visible = visibleFrame();
    const std::uint32_t place[] = {std::uint32_t(visible.maxX() - 120), std::uint32_t(visible.minY() + 200)};
    xcb_configure_window(c.xcb(), term->window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    c.flush();
    ASSERT_TRUE(waitUntil([&] { return serverOuterFrame(term->window).maxX() > visible.maxX(); }))
        << desktop.describeWindows().toStdString();
    const Rect put = serverOuterFrame(term->window);

    // A look that took the user's move for the window manager's answer would move the xterm
    // within the following's half minute after the report.
    const auto followingOver = reportedAt + std::chrono::seconds(33);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(followingOver - std::chrono::steady_clock::now());
    EXPECT_FALSE(waitUntil([&] { return serverOuterFrame(term->window) != put; }, left))
        << toString(serverOuterFrame(term->window)).toStdString() << " after the user put it at "
        << toString(put).toStdString();
    const auto told = std::count_if(events.cbegin(), events.cend(), [&](const IssueDemoEvent &event) {
        return event.details.value(QStringLiteral("transition_id")) == id
            && (event.name == QStringLiteral("transition_moved_back")
                || event.name == QStringLiteral("transition_corrected"));
    });
    EXPECT_EQ(told, 0) << "the user's move was taken for the window manager's answer";
}

// The xterm in the left half, openbox stopped, Ctrl+Alt+Right, then Ctrl+Alt+Left, openbox
// resumed: openbox carries out both keys' requests in order, so the xterm ends in the left half.
// The Right key's report is corrected to superseded and its note withdrawn; the Left key's last
// word is placed.
TEST_F(X11HotKeyPlacementTest, TheLastKeyWinsAtAStoppedOpenbox)
{
    const auto term = startFocusedXtermAnimationsOff();
    ASSERT_TRUE(term) << term.error().toStdString();
    // Moved by the test's own request once openbox resumes: openbox has then carried out every
    // request made before it.
    auto marker = desktop.startXclock({700, 500, 120, 100});
    ASSERT_TRUE(marker) << marker.error().toStdString();
    X11Requests::activate(connection(), term->window);
    connection().flush();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }));
    QList<PlacementRefusal> refusals;
    QList<PlacementRefusal> withdrawn;
    const Subscription refusing =
        service->placementRefused.connect([&](const PlacementRefusal &refusal) { refusals << refusal; });
    const Subscription withdrawing =
        service->placementLandedLate.connect([&](const PlacementRefusal &refusal) { withdrawn << refusal; });

    press({leftControl, leftOption, leftArrow});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; })) << "no transition was reported";
    ASSERT_EQ(reports[0].placement, WindowPlacementOutcome::placed) << reports[0].logDescription().toStdString();
    const Rect left = serverOuterFrame(term->window);

    desktop.pauseWindowManager(true);
    auto resume = qScopeGuard([&] { desktop.pauseWindowManager(false); });
    press({leftControl, leftOption, rightArrow});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; })) << "no transition was reported";
    const WindowTransitionReport right = reports[1];
    EXPECT_EQ(right.placement, WindowPlacementOutcome::failed) << right.logDescription().toStdString();
    press({leftControl, leftOption, leftArrow});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 3; })) << "no transition was reported";
    const WindowTransitionReport back = reports[2];
    const Rect markerFrame = serverOuterFrame(marker->window);
    const Point markerPlace{markerFrame.minX(), markerFrame.minY() - 60};
    X11Requests::moveResize(connection(), marker->window, markerPlace, std::nullopt);
    connection().flush();
    desktop.pauseWindowManager(false);
    resume.dismiss();

    ASSERT_TRUE(waitUntil([&] { return serverOuterFrame(marker->window).origin == markerPlace; }))
        << desktop.describeWindows().toStdString();
    EXPECT_EQ(serverOuterFrame(term->window), left) << desktop.describeWindows().toStdString();

    const auto lastWord = [&](const WindowTransitionReport &report) {
        QString said;
        for (const IssueDemoEvent &event : std::as_const(events)) {
            if (event.details.value(QStringLiteral("transition_id")) != uuidText(report.transition.id))
                continue;
            if (event.name == QStringLiteral("transition_finished")
                || event.name == QStringLiteral("transition_corrected"))
                said = event.details.value(QStringLiteral("placement"));
            else if (event.name == QStringLiteral("transition_landed_late"))
                said = toString(WindowPlacementOutcome::placed);
        }
        return said;
    };
    const auto noNoteLeft = [&] {
        return std::all_of(refusals.cbegin(), refusals.cend(), [&](const PlacementRefusal &refusal) {
            return std::any_of(withdrawn.cbegin(), withdrawn.cend(),
                               [&](const PlacementRefusal &gone) { return gone.isSameRefusal(refusal); });
        });
    };
    EXPECT_FALSE(refusals.isEmpty());
    EXPECT_TRUE(waitUntil([&] {
        return noNoteLeft() && lastWord(right) == toString(WindowPlacementOutcome::superseded)
            && lastWord(back) == toString(WindowPlacementOutcome::placed);
    })) << "the Right key's last word "
        << lastWord(right).toStdString() << ", the Left key's " << lastWord(back).toStdString() << "; notes "
        << refusals.size() << ", withdrawn " << withdrawn.size();
}

// A client wrote made-up ids into the client list once, after the real ones or in front of them,
// more than a list is read of, or around them in both lists: the window manager's other list or
// the active window still name the xterm, so the first key that needs it places it.
TEST_F(X11HotKeyPlacementTest, ControlOptionLeftPlacesTheFocusedXtermWhereverAClientPaddedTheClientList)
{
    uint32_t firstMadeUp = X11ListPadder::firstMadeUpId;
    for (const X11PaddingCase &padding : x11PaddingWrittenOnce) {
        SCOPED_TRACE(padding.name);
        // A new xterm each time: no read has checked it yet.
        auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
        ASSERT_TRUE(term) << term.error().toStdString();
        ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
            << desktop.describeWindows().toStdString();
        const Rect requested = *WindowLayoutDestination::frame(WindowAction::leftHalf, serverOuterFrame(term->window),
                                                               visibleFrame(), preferences.snapGap.value());
        ASSERT_TRUE(x11PadListsOnce(connection(), padding, firstMadeUp));
        firstMadeUp += padding.count;

        const qsizetype before = reports.size();
        press({leftControl, leftOption, leftArrow});
        ASSERT_TRUE(waitUntil([&] { return reports.size() == before + 1; })) << "no transition was reported";
        EXPECT_EQ(reports.last().placement, WindowPlacementOutcome::placed)
            << reports.last().logDescription().toStdString();
        EXPECT_EQ(serverOuterFrame(term->window).origin, requested.origin) << desktop.describeWindows().toStdString();
    }
}

// The platform keeps the display layout between presses; the second press still lands in the
// monitors and work area as they are after a RandR change and a new strut.
TEST_F(X11HotKeyPlacementTest, aSecondPressUsesTheMonitorsAndStrutsOfItsMoment)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
        << desktop.describeWindows().toStdString();
    const double gap = preferences.snapGap.value();
    const Rect firstRequested = *WindowLayoutDestination::frame(WindowAction::leftHalf, serverOuterFrame(term->window),
                                                                Rect(0, 0, 1440, 900), gap);
    press({leftControl, leftOption, leftArrow});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; })) << "no transition was reported";
    ASSERT_EQ(serverOuterFrame(term->window).origin, firstRequested.origin) << desktop.describeWindows().toStdString();

    // The xterm's centre is now on "side"; a panel reserves its top 350 rows of the root.
    setMonitors(QStringLiteral("main"), Rect(600, 0, 840, 900), QStringLiteral("side"), Rect(0, 300, 600, 500));
    X11Connection &c = connection();
    const uint32_t dock = c.ewmh()->_NET_WM_WINDOW_TYPE_DOCK;
    const uint32_t strut[12] = {0, 0, 350, 0, 0, 0, 0, 0, 0, 599, 0, 0};
    createManagedWindow({0, 0, 600, 20}, [&](xcb_window_t w) {
        setProperty(w, c.ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, &dock, 1);
        setProperty(w, c.ewmh()->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32, strut, 12);
    });
    ASSERT_EQ(activeWindow(), term->window);

    // "side" less the panel, in the accessibility space whose origin is root (600, 0).
    const Rect sideVisible(-600, 350, 600, 450);
    const Rect secondRequested = *WindowLayoutDestination::frame(
        WindowAction::leftHalf, serverOuterFrame(term->window).offsetBy(-600, 0), sideVisible, gap);
    press({leftControl, leftOption, leftArrow});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; })) << "no second transition was reported";
    EXPECT_EQ(serverOuterFrame(term->window).origin, secondRequested.offsetBy(600, 0).origin)
        << desktop.describeWindows().toStdString();
}

// icewm as installed, on two monitors. It grabs the bare Super key in every state for its menu
// and hands the key pressed next on past every grab on the root: with Super pressed last, the
// arrow is ours through the grab on the xterm's client window.
class X11IcewmHotKeyPlacementTest : public X11HotKeyPlacementFixture {
protected:
    X11IcewmHotKeyPlacementTest()
        : X11HotKeyPlacementFixture(X11TestDesktopOptions{
            .screenSize = {2560, 900}, .windowManagerKind = X11WindowManager::icewm, .twoMonitorsAtStart = true})
    {
    }
};

TEST_F(X11IcewmHotKeyPlacementTest, ControlAltSuperArrowsMoveTheActiveWindowAcrossMonitorsInAnyOrderOfPressing)
{
    ASSERT_EQ(desktop.monitors().size(), 2);
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+200+200")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
        << desktop.describeWindows().toStdString();
    ASSERT_LT(serverOuterFrame(term->window).maxX(), 1280);
    // Our grabs reach the xterm once its client window is listed.
    ASSERT_TRUE(waitUntil([&] { return hotKeys->holdsGrabsOn(term->window); }));
    ASSERT_TRUE(keyboardConnection->sync());
    const struct {
        const char *order;
        std::initializer_list<std::uint16_t> keys;
        bool toRight;
    } steps[] = {
        {"Ctrl, Alt, Super, Right", {leftControl, leftOption, leftCommand, rightArrow}, true},
        {"Ctrl, Alt, Super, Left", {leftControl, leftOption, leftCommand, leftArrow}, false},
        {"Super, Ctrl, Alt, Right", {leftCommand, leftControl, leftOption, rightArrow}, true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.order);
        const qsizetype before = reports.size();
        // Over the xterm, as a hand working in it leaves it: in a replay the server looks for
        // grabs on the focused window's branch only while the pointer is inside a root's child.
        const Rect frame = serverOuterFrame(term->window);
        xcb_test_fake_input(desktop.connection().xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
                            desktop.connection().root(), std::int16_t(frame.midX()), std::int16_t(frame.midY()), 0);
        press(step.keys);
        ASSERT_TRUE(waitUntil([&] { return reports.size() == before + 1; })) << "no transition was reported";
        EXPECT_EQ(reports.last().placement, WindowPlacementOutcome::placed)
            << reports.last().logDescription().toStdString();
        const Rect landed = serverOuterFrame(term->window);
        EXPECT_EQ(landed.minX() >= 1280, step.toRight) << desktop.describeWindows().toStdString();
        EXPECT_EQ(landed.maxX() <= 1280, !step.toRight) << desktop.describeWindows().toStdString();
    }
}

} // namespace
