#include "x11/app/X11AppWindowFixture.h"

#include "Core/Input/AppControllerLifecycleService.h"
#include "Core/Input/MouseInteractionService.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

using namespace Vorazar;

namespace {

// Shakes of an xterm's title bar made with XTest, with the application's mouse interactions
// listening and openbox moving the frame.
class X11WindowShakeTest : public X11AppWindowFixture {
protected:
    void SetUp() override
    {
        X11AppWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto &service = controller->mouseInteractions();
        service.diagnosticEventHandler = [this](const IssueDemoEvent &event) { events.push_back(event); };
        service.start();
    }

    void TearDown() override
    {
        if (controller)
            controller->mouseInteractions().stop();
        for (const auto &client : clients)
            (void)desktop().killClient(client);
        X11AppWindowFixture::TearDown();
    }

    X11TestClient start(std::expected<X11TestClient, QString> client)
    {
        EXPECT_TRUE(client) << (client ? "" : client.error().toStdString());
        if (!client)
            return {};
        clients.push_back(*client);
        EXPECT_TRUE(desktop().waitUntil([&] {
            auto tree = x().reply(xcb_query_tree(x().xcb(), client->window), xcb_query_tree_reply);
            return tree && (*tree)->parent != x().root();
        }));
        return *client;
    }

    void fake(std::uint8_t type, std::uint8_t detail, QPoint at = {})
    {
        xcb_test_fake_input(x().xcb(), type, detail, XCB_CURRENT_TIME,
                            type == XCB_MOTION_NOTIFY ? x().root() : xcb_window_t(XCB_WINDOW_NONE),
                            std::int16_t(at.x()), std::int16_t(at.y()), 0);
        x().flush();
    }
    static void pause(int milliseconds) { runFor(std::chrono::milliseconds(milliseconds)); }

    // Presses the title bar, drags until the service has recognised the move, and makes
    // `strokes` alternating strokes of 60 px in steps of 12 px, 15 ms apart, then releases.
    void shake(xcb_window_t window, int strokes)
    {
        const Rect outer = outerFrame(window);
        QPoint pointer{int(outer.minX()) + 60, int(outer.minY()) + 8};
        fake(XCB_MOTION_NOTIFY, 0, pointer);
        pause(30);
        const std::size_t drags = named("window_drag_started").size();
        fake(XCB_BUTTON_PRESS, 1);
        // The service takes the press before the pointer moves on, as in a hand's drag.
        EXPECT_TRUE(runUntil([&] {
            return dynamic_cast<MouseInteractionService &>(controller->mouseInteractions()).isDragCandidate();
        }));
        // The move is recognised by a frame read that sees openbox follow the pointer, and reads
        // are rationed until then: as a hand does, the drag goes on once openbox moved the
        // window (on a loaded machine only after a while), and the shake follows.
        for (int step = 0; step < 3; ++step) {
            pointer.rx() += 12;
            fake(XCB_MOTION_NOTIFY, 0, pointer);
            pause(15);
        }
        EXPECT_TRUE(runUntil([&] { return outerFrame(window).origin != outer.origin; })) << "openbox moves it";
        for (int nudge = 1; nudge <= 4 && named("window_drag_started").size() == drags; ++nudge) {
            pointer.rx() += nudge % 2 ? 2 : -2;
            fake(XCB_MOTION_NOTIFY, 0, pointer);
            pause(60); // a read at most every 50 ms of event time
        }
        EXPECT_TRUE(runUntil([&] { return named("window_drag_started").size() > drags; }));
        for (int stroke = 0; stroke < strokes; ++stroke)
            for (int step = 0; step < 5; ++step) {
                pointer.rx() += stroke % 2 == 0 ? 12 : -12;
                fake(XCB_MOTION_NOTIFY, 0, pointer);
                pause(15);
            }
        fake(XCB_BUTTON_RELEASE, 1);
    }

    std::vector<IssueDemoEvent> named(const QString &name) const
    {
        std::vector<IssueDemoEvent> found;
        for (const auto &event : events)
            if (event.name == name)
                found.push_back(event);
        return found;
    }
    bool isHidden(xcb_window_t window)
    {
        const auto states = x().property32(window, x().ewmh()->_NET_WM_STATE, XCB_ATOM_ATOM);
        return states && std::ranges::find(*states, x().ewmh()->_NET_WM_STATE_HIDDEN) != states->end();
    }
    // The topmost client that is not minimized.
    xcb_window_t topmostShown()
    {
        const auto stacking = x().property32(x().root(), x().ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW)
                                  .value_or(std::vector<uint32_t>{});
        for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
            if (!isHidden(*it))
                return *it;
        return XCB_WINDOW_NONE;
    }

    std::vector<X11TestClient> clients;
    std::vector<IssueDemoEvent> events;
};

TEST_F(X11WindowShakeTest, ShakingTheXtermMinimizesTheXclockAndAnotherShakeBringsItBack)
{
    const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+300+300")}));
    const auto clock = start(desktop().startXclock({500, 350, 200, 160}));
    ASSERT_FALSE(isHidden(clock.window));

    shake(term.window, 5);
    ASSERT_TRUE(runUntil([&] { return !named("aero_shake_triggered").empty(); })) << desktop().logs().toStdString();
    EXPECT_EQ(named("aero_shake_triggered")[0].details.value("owner_pid"), QString::number(term.pid));
    EXPECT_TRUE(runUntil([&] { return isHidden(clock.window); }));
    EXPECT_FALSE(isHidden(term.window));
    EXPECT_TRUE(runUntil([&] { return topmostShown() == term.window; }));

    shake(term.window, 5);
    ASSERT_TRUE(runUntil([&] { return named("aero_shake_triggered").size() == 2; }));
    EXPECT_TRUE(runUntil([&] { return !isHidden(clock.window); })) << "the new drag's shake brought it back";
}

} // namespace
