#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Platform/Displays.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowState.h"
#include "support/AwaitTask.h"
#include "support/SlowMotionScheduler.h"
#include "x11/X11MagentaArea.h"
#include "x11/overlays/X11OverlayFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QUuid>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Vorazar;

namespace {

// Where the magenta of a root grab lies (its bounding box and how many pixels it has), and the
// desktop far from the motion.
// A proxy run on the real stage, driven straight through the controller: an xclock with a
// magenta face moved under xcompmgr, the real window written at once with
// _NET_MOVERESIZE_WINDOW, the screen read back from the root while the proxy moves.
class X11ProxyStageTest : public X11CaptureFixture {
protected:
    void TearDown() override
    {
        controller.reset();
        slowMotion.reset();
        if (capture)
            capture->stop();
        if (backend)
            backend->stop();
        // The desktop is shared: a test stopped early leaves no compositor to the next.
        if (overlays && overlays->isCompositing())
            (void)desktop().stopCompositor();
        X11OverlayFixture::TearDown();
    }

    void glide(Size growth);

    std::unique_ptr<WindowProxyAnimationController> makeController()
    {
        WindowProxyAnimationController::System system{
            *capture,  access,      coordinator, backend->windowServer(), backend->workspace(), backend->displays(),
            *overlays, *slowMotion, {}};
        // This test is about what the stage shows, not how fast a loaded machine captures and
        // paints: longer than the product's budget, which the benchmarks measure.
        system.preparationDeadline = 10;
        system.presentationDeadline = 10;
        auto made = std::make_unique<WindowProxyAnimationController>(std::move(system), false);
        made->setDiagnosticEventHandler([this](const IssueDemoEvent &event) {
            events << event.name;
            QString line = event.name;
            for (auto it = event.details.cbegin(); it != event.details.cend(); ++it)
                line += QStringLiteral(" %1=%2").arg(it.key(), it.value());
            eventLog << line;
        });
        made->start();
        return made;
    }

    // The outer frame of a managed client, in root coordinates.
    std::optional<Rect> outerFrame(xcb_window_t client)
    {
        auto reply = x().reply(xcb_get_geometry(x().xcb(), frameOf(client)), xcb_get_geometry_reply);
        if (!reply)
            return std::nullopt;
        return Rect((*reply)->x, (*reply)->y, (*reply)->width, (*reply)->height);
    }

    // Writes an outer frame as openbox takes it: the top left as given, the client's size less
    // the frame's extents.
    void write(xcb_window_t client, Rect outer)
    {
        const auto now = outerFrame(client);
        auto inner = x().reply(xcb_get_geometry(x().xcb(), client), xcb_get_geometry_reply);
        std::optional<Size> size;
        if (now && inner)
            size = Size{outer.width() - (now->width() - (*inner)->width),
                        outer.height() - (now->height() - (*inner)->height)};
        X11Requests::moveResize(x(), client, outer.origin, size);
        x().flush();
    }

    // Writes the outer frame and, as the platform's frame writes do, answers once the server
    // shows the window there (or after 10 s).
    QCoro::Task<> writeAndSettle(xcb_window_t client, Rect outer)
    {
        write(client, outer);
        const double until = scheduler.now() + 10;
        for (;;) {
            const auto now = outerFrame(client);
            if ((now && std::abs(now->minX() - outer.minX()) <= 4 && std::abs(now->minY() - outer.minY()) <= 4
                 && std::abs(now->width() - outer.width()) <= 4 && std::abs(now->height() - outer.height()) <= 4)
                || scheduler.now() >= until)
                co_return;
            co_await scheduler.sleep(0.005);
        }
    }

    MagentaArea magenta(QImage *grab = nullptr) { return findMagenta(x(), grab); }

    // Answers once the compositing manager has composed everything the server did before the
    // call: a marker pixel drawn into the stage panel shows on the root only once the compositor
    // has taken every damage queued ahead of the marker's (it takes them in order, and one
    // repaint composes all it took); the panel's own pixel then goes back and is awaited too.
    // No event is handled meanwhile, so nothing of ours paints. A compositor without frame sync
    // (picom) composes another window's damage with the panel's content as it is at that moment:
    // a paint of ours that landed after it took the events shows there before the rest of it
    // shows at its next repaint, a mix of two whole frames for one repaint.
    bool awaitCompositorCaughtUp()
    {
        const auto &session = controller ? controller->activeSession() : nullptr;
        const xcb_window_t panel = session && session->panel ? session->panel->windowNumber() : 0;
        if (!panel)
            return false;
        xcb_connection_t *c = x().xcb();
        // Everything the panels' connection sent goes ahead of the marker.
        auto *qt = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!qt)
            return false;
        std::free(xcb_get_input_focus_reply(qt->connection(), xcb_get_input_focus(qt->connection()), nullptr));
        auto geometry = x().reply(xcb_get_geometry(c, panel), xcb_get_geometry_reply);
        if (!geometry)
            return false;
        // The bottom-left pixel: far from the glide, the open probe and the panel's own tell.
        const std::int16_t px = 0, py = std::int16_t((*geometry)->height - 1);
        auto onRoot =
            x().reply(xcb_translate_coordinates(c, panel, x().root(), px, py), xcb_translate_coordinates_reply);
        if (!onRoot)
            return false;
        const auto read = [&](xcb_drawable_t drawable, std::int16_t at,
                              std::int16_t y) -> std::optional<std::uint32_t> {
            auto reply =
                x().reply(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, at, y, 1, 1, ~0u), xcb_get_image_reply);
            if (!reply || xcb_get_image_data_length(reply->get()) < 4)
                return std::nullopt;
            return *reinterpret_cast<const std::uint32_t *>(xcb_get_image_data(reply->get()));
        };
        const auto rootPixel = [&] { return read(x().root(), (*onRoot)->dst_x, (*onRoot)->dst_y); };
        const auto own = read(panel, px, py);
        const auto before = rootPixel();
        if (!own || !before)
            return false;
        const std::uint32_t alpha = (*geometry)->depth == 32 ? 0xff000000u : 0u;
        const auto fill = [&](std::uint32_t value) {
            const xcb_gcontext_t gc = xcb_generate_id(c);
            const std::uint32_t values[] = {value, 0};
            xcb_create_gc(c, gc, panel, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
            const xcb_rectangle_t pixel{px, py, 1, 1};
            xcb_poly_fill_rectangle(c, panel, gc, 1, &pixel);
            xcb_free_gc(c, gc);
            x().flush();
        };
        const auto awaitRoot = [&](auto shows) {
            return waitUntil(
                [&] {
                    const auto now = rootPixel();
                    return now && shows(*now & 0xffffff);
                },
                std::chrono::seconds(10), [](std::chrono::milliseconds) {});
        };
        const std::uint32_t marker = (*before ^ 0x405060u) & 0xffffff;
        fill(alpha | marker);
        const bool marked = awaitRoot([&](std::uint32_t now) { return now == marker; });
        fill(*own);
        return awaitRoot([&](std::uint32_t now) { return now != marker; }) && marked;
    }
    // A fault's grab, kept in the temporary folder, and the stage panel's state with it.
    QString keep(const QImage &grab, int index)
    {
        const QString dir = QDir::temp().filePath(QStringLiteral("vorazar-proxy-stage"));
        QDir().mkpath(dir);
        const QString path =
            QStringLiteral("%1/%2-%3-grab%4.png")
                .arg(dir)
                .arg(QCoreApplication::applicationPid())
                .arg(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()).left(24))
                .arg(index);
        grab.save(path);
        const auto &session = controller ? controller->activeSession() : nullptr;
        const std::string state = session && session->panel ? session->panel->presentationState() : "no stage";
        return QStringLiteral("saved %1; the stage panel %2").arg(path, QString::fromStdString(state));
    }
    static QString describe(const MagentaArea &area)
    {
        return QStringLiteral("%1 px in %2x%3+%4+%5")
            .arg(area.pixels)
            .arg(area.box.width())
            .arg(area.box.height())
            .arg(area.box.left())
            .arg(area.box.top());
    }

    // Ours and shown: a viewable top-level our overlays keep out of captures.
    std::vector<xcb_window_t> oursMapped()
    {
        std::vector<xcb_window_t> mapped;
        for (const xcb_window_t window : stacking())
            if (exclusions.contains(window) && showing(window))
                mapped.push_back(window);
        return mapped;
    }

    ScreenCaptureActivityCoordinator coordinator{scheduler};
    ScreenRecordingAccess access{[] { return true; }, [this] { return scheduler.now(); },
                                 ScreenRecordingAccess::threadPoolRunner()};
    // The controller's clock: the product's glide at its full length, slowed down for the grabs.
    std::unique_ptr<SlowMotionScheduler> slowMotion;
    std::unique_ptr<WindowProxyAnimationController> controller;
    QStringList events;
    // Each event with its details.
    QStringList eventLog;
};

// The clock moved by (700, 400) and grown by `growth`: under the compositor every grab after the
// submission shows one magenta box, of a size between the two ends, never back at the start, over
// an unchanged desktop; some show it strictly between while the server has the clock at its
// target already; a click on the path while the run commits reaches the stage, not the client;
// at the end the clock is at the target and nothing of ours is mapped.
void X11ProxyStageTest::glide(Size growth)
{
    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
    auto started = desktop().startClient(QStringLiteral("xclock"),
                                         {QStringLiteral("-bg"), QStringLiteral("#ff00ff"), QStringLiteral("-geometry"),
                                          QStringLiteral("200x150+100+100")});
    ASSERT_TRUE(started) << started.error().toStdString();
    clients.push_back(*started);
    const xcb_window_t clock = started->window;
    ASSERT_TRUE(pumpUntil([&] { return magenta().pixels > 20000; })) << "the composited screen shows the clock";
    const auto start = outerFrame(clock);
    ASSERT_TRUE(start);
    const Rect target(start->minX() + 700, start->minY() + 400, start->width() + growth.width,
                      start->height() + growth.height);
    // The glide lasts at least thirty of the slowest of three grabs of what the server shows,
    // however slow this build and this machine read the screen; 1.5 s at the least. The product
    // caps its motion at 0.45 s: the controller runs on a clock slowed down to make that last as
    // long as the grabs need.
    MagentaArea before;
    double slowestGrab = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer grabTime;
        grabTime.start();
        before = magenta();
        slowestGrab = std::max(slowestGrab, double(grabTime.nsecsElapsed()) / 1e9);
    }
    const double glideSeconds = std::max(1.5, 30 * slowestGrab);
    constexpr double productGlide = 0.45;
    slowMotion = std::make_unique<SlowMotionScheduler>(scheduler, glideSeconds / productGlide);
    const QRect startBox = before.box;
    const int smallest = startBox.width() + int(std::min(0.0, growth.width));
    const int largest = startBox.width() + int(std::max(0.0, growth.width));

    // A client's window on the path, selecting button events; clicked once mid-motion.
    auto own = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(own);
    ButtonWatcher watcher(**own, {450, 320, 120, 80});
    ASSERT_TRUE(pumpUntil([&] { return viewable(watcher.window()); }));
    bool clicked = false;

    controller = makeController();
    const auto screen = backend->displays().mainScreen();
    ASSERT_TRUE(screen && screen->displayID);
    auto request =
        WindowProxyAnimationRequest::make(clock, *screen->displayID, *start, target, 900, productGlide, std::nullopt,
                                          64, {}, {QUuid::createUuid()}, slowMotion->now(), std::int32_t(started->pid));
    WindowProxyAnimationCallbacks callbacks;
    QList<std::pair<Rect, Rect>> writes;
    // The run commits while its stage covers the path, and waits for the commit: the click then
    // lands on our panels for sure.
    bool shieldTookTheClick = false;
    callbacks.commitTarget = [&](Rect from, Rect to) -> QCoro::Task<WindowProxyAnimationCommitResult> {
        writes << std::pair{from, to};
        if (!clicked) {
            clicked = true;
            std::vector<std::unique_ptr<QtConnectionButtons>> onOurs;
            for (const xcb_window_t window : oursMapped())
                onOurs.push_back(std::make_unique<QtConnectionButtons>(window));
            const auto count = [&] {
                std::pair<int, int> seen;
                for (const auto &buttons : onOurs) {
                    seen.first += buttons->presses;
                    seen.second += buttons->releases;
                }
                return seen;
            };
            click(510, 360);
            const double until = scheduler.now() + 10;
            while (count() != std::pair{1, 1} && scheduler.now() < until)
                co_await scheduler.sleep(0.005);
            shieldTookTheClick = count() == std::pair{1, 1};
        }
        co_await writeAndSettle(clock, to);
        co_return WindowProxyAnimationCommitResult::committed;
    };
    std::optional<WindowProxyAnimationOutcome> outcome;
    into(controller->animate(request, callbacks), &outcome);

    ASSERT_TRUE(pumpUntil([&] { return events.contains(u"proxy_animation_submitted") || outcome.has_value(); },
                          std::chrono::seconds(20)))
        << eventLog.join(u'\n').toStdString();
    ASSERT_TRUE(events.contains(u"proxy_animation_submitted")) << eventLog.join(u'\n').toStdString();

    // Grabs until the run ends; each first asks where the server has the clock.
    int between = 0, grabs = 0;
    std::size_t mappedDuring = 0;
    bool moved = false;
    std::vector<QString> faults;
    while (!outcome) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto real = outerFrame(clock);
        const bool atTarget =
            real && std::abs(real->minX() - target.minX()) <= 4 && std::abs(real->minY() - target.minY()) <= 4;
        QImage grab;
        MagentaArea seen = magenta(&grab);
        ++grabs;
        const std::size_t faultsBefore = faults.size();
        mappedDuring = std::max(mappedDuring, oursMapped().size());
        const auto judge = [&](const MagentaArea &area) {
            std::vector<QString> found;
            if (area.farCorner != before.farCorner)
                found.push_back(QStringLiteral("the stage hides the desktop at grab %1 (%2 in place of %3)")
                                    .arg(grabs)
                                    .arg(area.farCorner, 0, 16)
                                    .arg(before.farCorner, 0, 16));
            // The clock shows in every grab, as the real window or as its proxy: a frame without
            // it is a flash of the stage (dark under picom, whose desktop here is black).
            if (area.pixels == 0)
                found.push_back(QStringLiteral("nothing of the clock at grab %1").arg(grabs));
            else if (area.box.width() > largest + 8)
                found.push_back(QStringLiteral("two boxes at grab %1 (%2)").arg(grabs).arg(describe(area)));
            else if (area.box.width() < smallest - 8)
                found.push_back(QStringLiteral("a clipped box at grab %1 (%2)").arg(grabs).arg(describe(area)));
            const bool atStart =
                std::abs(area.box.left() - startBox.left()) <= 4 && std::abs(area.box.top() - startBox.top()) <= 4;
            if (area.pixels > 0 && atStart && moved)
                found.push_back(QStringLiteral("back at the start at grab %1").arg(grabs));
            return found;
        };
        auto found = judge(seen);
        // A grab can fall between two repaints of the compositor (awaitCompositorCaughtUp): what
        // the stage shows is judged once the compositor has composed all it was given.
        if (!found.empty() && awaitCompositorCaughtUp()) {
            const QString first = QStringList(found.begin(), found.end()).join(u", ");
            seen = magenta(&grab);
            found = judge(seen);
            if (found.empty())
                qInfo("%s; gone once the compositor had caught up", qPrintable(first));
            for (QString &fault : found)
                fault += QStringLiteral(" (still so once the compositor had caught up; at first: %1)").arg(first);
        }
        faults.insert(faults.end(), found.begin(), found.end());
        if (seen.pixels == 0) {
            if (faults.size() > faultsBefore)
                faults.back() += QStringLiteral("; ") + keep(grab, grabs);
            continue;
        }
        const int targetLeft = startBox.left() + int(target.minX() - start->minX());
        if (seen.box.left() > startBox.left() + 4 && seen.box.left() < targetLeft - 4) {
            moved = true;
            between += atTarget;
        }
        if (faults.size() > faultsBefore)
            faults.back() += QStringLiteral("; ") + keep(grab, grabs);
    }
    // Once the run has ended, the clock shows whole at its target in every grab, through the
    // stage going away: no dark flash over it.
    const auto whole = [&] {
        const MagentaArea seen = magenta();
        return std::pair{seen.pixels, seen};
    };
    const int settled = whole().first;
    int afterwards = 0;
    std::vector<QString> flashes;
    for (bool gone = false; afterwards < 10 || !gone; ++afterwards) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        gone = oursMapped().empty();
        const auto [pixels, seen] = whole();
        if (pixels < settled * 95 / 100)
            flashes.push_back(QStringLiteral("grab %1 after the end: %2").arg(afterwards).arg(describe(seen)));
        if (afterwards > 2000)
            break;
    }
    EXPECT_TRUE(flashes.empty()) << settled << " px at the end\n"
                                 << QStringList(flashes.begin(), flashes.end()).join(u'\n').toStdString();
    EXPECT_GT(between, 0) << grabs << " grabs; none showed the box between while the clock was at its target";
    EXPECT_TRUE(faults.empty()) << QStringList(faults.begin(), faults.end()).join(u'\n').toStdString();
    EXPECT_EQ(writes.size(), 1) << eventLog.join(u'\n').toStdString();
    // The stills' transparent margin measures no shadow: nothing is captured again.
    EXPECT_FALSE(events.contains(u"proxy_preparation_retry")) << eventLog.join(u'\n').toStdString();
    EXPECT_EQ(*outcome, WindowProxyAnimationOutcome::completed()) << toString(*outcome).toStdString() << "\n"
                                                                  << eventLog.join(u'\n').toStdString();

    const auto end = outerFrame(clock);
    ASSERT_TRUE(end);
    EXPECT_LE(std::abs(end->minX() - target.minX()), 4);
    EXPECT_LE(std::abs(end->minY() - target.minY()), 4);
    EXPECT_LE(std::abs(end->width() - target.width()), 4);
    EXPECT_LE(std::abs(end->height() - target.height()), 4);

    EXPECT_EQ(mappedDuring, 2u) << "the stage panel and its shield";
    EXPECT_TRUE(pumpUntil([&] { return oursMapped().empty(); })) << oursMapped().size() << " still mapped";
    EXPECT_TRUE(shieldTookTheClick) << "the click mid-motion reaches the stage, and so no client";
    EXPECT_EQ(watcher.buttons(), 0);
    click(510, 360);
    EXPECT_TRUE(pumpUntil([&] { return watcher.buttons() == 2; })) << "the same click once the stage is gone";
}

TEST_F(X11ProxyStageTest, TheProxyGlidesBetweenStartAndTargetWhileTheRealWindowIsAlreadyThere) { glide({0, 0}); }

TEST_F(X11ProxyStageTest, AGrowingProxyIsScaledAlongTheWay) { glide({200, 125}); }

} // namespace
