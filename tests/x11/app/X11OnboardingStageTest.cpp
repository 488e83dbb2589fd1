/*
 * Runs the onboarding stages through the whole application on a two-monitor X desktop, comparing
 * them with what the server reports, and then checks which root pixmaps may serve as a stage's
 * desktop picture. The stage tests present the guide, or restart the application over saved
 * settings, and wait until the monitors are covered and the first stage has the keys before they
 * type. Windows, focus and model settle asynchronously, so such states are polled with runUntil
 * instead of being asserted at once. A restart replaces the controller but keeps the settings
 * object, so progress carries over through the preferences. The wallpaper fixture publishes
 * pixmaps in a root window property and removes the property before it frees them.
 */
#include "x11/app/X11AppWindowFixture.h"
#include "x11/app/X11PracticeStage.h"

#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Stage/OnboardingStageController.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11StagePresentation.h"

#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>

using namespace Vorazar;

namespace {

// The practice desktop as the application opens it on the two-monitor desktop, with the panel,
// an xterm and an xclock that must never move.
class X11OnboardingStageTest : public X11AppWindowFixture {
protected:
    void SetUp() override
    {
        X11AppWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto panel = desktop().startPanel();
        ASSERT_TRUE(panel) << panel.error().toStdString();
        auto started = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+60+300"),
                                             QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("600")});
        ASSERT_TRUE(started) << started.error().toStdString();
        term = *started;
        auto clock = desktop().startXclock({700, 200, 160, 120});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        xclock = *clock;
    }

    void TearDown() override
    {
        // The stages are dismissed while the controller still exists; it is null if the setup
        // failed before creating it.
        if (controller)
            controller->onboardingStage().dismiss();
        for (const xcb_keysym_t key : {practiceControlSym, practiceAltSym, practiceLeftSym, practiceReturnSym})
            if (const auto code = keycodeOf(key))
                xcb_test_fake_input(x().xcb(), XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
        // The clients, the panel and the choice of primary monitor are put back here and not at
        // the end of a test, because a failed ASSERT leaves the test body early.
        for (const auto &client : {term, xclock})
            if (client)
                (void)desktop().killClient(*client);
        (void)desktop().stopPanel();
        (void)desktop().setRightMonitorPrimary(false);
        X11AppWindowFixture::TearDown();
    }

    OnboardingStageController *stage()
    {
        // Looked up on each call because restartApplication replaces the controller. The cast
        // gives null if the controller holds another kind of stage, which is why tests assert on
        // it before going further.
        return dynamic_cast<OnboardingStageController *>(&controller->onboardingStage());
    }

    std::vector<std::uint32_t> windowProperty(QWidget &window, const char *name, xcb_atom_t type)
    {
        // A property that cannot be read becomes an empty list, so the comparisons built on it
        // fail in the ordinary way and a polling caller simply tries again.
        return x()
            .property32(xcb_window_t(window.winId()), x().atom(name), type)
            .value_or(std::vector<std::uint32_t>{});
    }

    // Full screen on its monitor, above, on every desktop, as the server has it.
    bool coversMonitor(QWidget &window, const Rect &monitor)
    {
        const auto state = windowProperty(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
        // The state has to be listed exactly once; a missing atom and a repeated one both fail.
        const auto has = [&](const char *name) { return std::ranges::count(state, x().atom(name)) == 1; };
        // In _NET_WM_DESKTOP the value 0xFFFFFFFF stands for all desktops. The whole list is
        // compared, so an absent property does not pass either.
        return window.isVisible() && outerFrame(xcb_window_t(window.winId())) == monitor
            && has("_NET_WM_STATE_FULLSCREEN") && has("_NET_WM_STATE_ABOVE")
            && windowProperty(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL) == std::vector<std::uint32_t>{0xFFFFFFFF};
    }

    // One stage on each monitor, the first on `primary`.
    bool stagesCoverMonitors(const Rect &primary)
    {
        // Equal counts, frames that are all monitors and no frame used twice together make a
        // one-to-one match. With monitors starting at 0 and 720, two stages that both lie at 0
        // have the right count, but the second is turned down because its frame is already
        // covered.
        const QList<Rect> monitors = desktop().monitors();
        if (!stage() || stage()->stageCount() != monitors.size())
            return false;
        QList<Rect> covered;
        for (qsizetype index = 0; index < monitors.size(); ++index) {
            QWidget &window = *stage()->stageWindow(index);
            const Rect frame = outerFrame(xcb_window_t(window.winId()));
            // The window's own frame is passed as the monitor, so coversMonitor contributes the
            // visibility and window manager state here; that the frame really is a monitor comes
            // from the last condition.
            if (!coversMonitor(window, frame) || covered.contains(frame) || !monitors.contains(frame))
                return false;
            covered.append(frame);
        }
        // The order of the stages matters as well: index 0 has to be the primary monitor's, since
        // other tests take its window for the one with the keys.
        return covered.front() == primary;
    }
    // The left or the right of the two monitors, whichever RandR lists first.
    Rect sideMonitor(bool right)
    {
        // A monitor that starts at 0 counts as the left one, one that starts at, say, 720 as the
        // right one. If none matches, the null rectangle is returned.
        for (const Rect &monitor : desktop().monitors())
            if ((monitor.minX() > 0) == right)
                return monitor;
        return Rect::null();
    }
    // Without an argument the left monitor is expected to be primary, which holds until a test
    // calls setRightMonitorPrimary(true).
    bool stagesCoverMonitors() { return stagesCoverMonitors(sideMonitor(false)); }

    // What the server shows of the stages, for a failure message.
    std::string describeStages()
    {
        std::string text = "monitors:";
        for (const Rect &monitor : desktop().monitors())
            text += " " + toString(monitor).toStdString();
        if (!stage())
            return text + " no stage controller";
        text += " stages: " + std::to_string(stage()->stageCount()) + " active 0x"
            + QString::number(activeWindow(), 16).toStdString();
        for (qsizetype index = 0; index < stage()->stageCount(); ++index) {
            QWidget &window = *stage()->stageWindow(index);
            // The frame after "for" is the screen the controller assigned and the one after "has"
            // is where the server shows the window, so a failure message tells a wrong assignment
            // from a window that has not been placed yet.
            text += "\n  0x" + QString::number(window.winId(), 16).toStdString() + " for "
                + toString(stage()->stageScreen(index).frame).toStdString() + " has "
                + toString(outerFrame(xcb_window_t(window.winId()))).toStdString() + " visible "
                + std::to_string(window.isVisible()) + " qt-active " + std::to_string(window.isActiveWindow())
                + " state";
            for (const std::uint32_t atom : windowProperty(window, "_NET_WM_STATE", XCB_ATOM_ATOM))
                text += " " + x().atomName(atom).toStdString();
            for (const std::uint32_t desk : windowProperty(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL))
                text += " desktop " + std::to_string(desk);
        }
        return text;
    }

    // Quits and starts the application again over the same settings.
    void restartApplication()
    {
        // The old controller is destroyed before the new one is built, so two of them do not work
        // on the same platform, scheduler and settings at once. A model or stage window obtained
        // before this call has to be fetched again through stage().
        controller.reset();
        AppControllerEnvironment environment{
            platform->controllerPlatform(), scheduler, notifications, defaults, *shell, false, {}, [](const QString &) {
                return std::optional<QString>();
            }};
        controller = std::make_unique<AppController>(std::move(environment));
        controller->permissions().refresh();
    }

    bool primaryStageHasTheKeys()
    {
        QWidget *first = stage() ? stage()->stageWindow(0) : nullptr;
        // Qt and the server have to agree. Either can be ahead of the other while the focus moves,
        // and typed keys follow the server's idea of it.
        return first && first->isActiveWindow() && activeWindow() == xcb_window_t(first->winId());
    }

    std::optional<X11TestClient> term;
    std::optional<X11TestClient> xclock;
};

} // namespace

TEST_F(X11OnboardingStageTest, TheGuideCoversEveryMonitorAndItsKeysPlaceOnlySampleWindows)
{
    // The frames are read before the guide opens, as the reference for the checks at the end that
    // real windows stayed in place.
    const Rect termFrame = outerFrame(term->window);
    const Rect clockFrame = outerFrame(xclock->window);
    controller->presentOnboarding();
    ASSERT_NE(stage(), nullptr);
    ASSERT_TRUE(runUntil([&] { return stagesCoverMonitors() && primaryStageHasTheKeys(); })) << describeStages();
    EXPECT_EQ(stage()->stageScreen(0).frame.minX(), 0) << "the primary (left) monitor's stage comes first";
    OnboardingStageModel &model = *stage()->model();
    EXPECT_EQ(model.step(), OnboardingStep::welcome);

    // Return presses "Let's Go" on the focused stage: both permissions are granted here, so the
    // keyboard lesson follows the welcome.
    typeChord({practiceReturnSym});
    ASSERT_TRUE(runUntil([&] { return model.step() == OnboardingStep::keyboard; })) << describeStages();
    // Reaching the step is not yet the moment to type: the introduction has to be over, the
    // keyboard listening and the first stage holding the keys.
    ASSERT_TRUE(runUntil([&] {
        return !model.introducing.value() && model.keyboard().isListening.value() && primaryStageHasTheKeys();
    }));
    // The app in front is remembered by value before the chord, so the wait below follows that
    // same sample window whatever happens to the stacking order.
    const auto front = *model.workspace.value().frontApp();
    typeChord({practiceControlSym, practiceAltSym, practiceLeftSym});
    ASSERT_TRUE(runUntil([&] { return model.workspace.value().window(front)->layout == WindowAction::leftHalf; }))
        << "keys " << model.keyboard().eventNumber.value();
    EXPECT_EQ(outerFrame(term->window), termFrame) << "the xterm never moves";
    EXPECT_EQ(outerFrame(xclock->window), clockFrame) << "the xclock never moves";
    // The chapter is already saved while the guide is still open, which is what lets a restart
    // resume here.
    EXPECT_EQ(controller->preferences().onboardingResumeChapter.value(), QStringLiteral("keyboard"));
}

TEST_F(X11OnboardingStageTest, AMonitorChangeRebuildsTheStages)
{
    controller->presentOnboarding();
    ASSERT_TRUE(runUntil([&] { return stagesCoverMonitors() && primaryStageHasTheKeys(); }));
    // A QPointer turns null when its widget is destroyed. It tells a rebuilt stage from an old
    // window that was merely moved to the other monitor.
    const QPointer<QWidget> before = stage()->stageWindow(0);

    auto moved = desktop().setRightMonitorPrimary(true);
    ASSERT_TRUE(moved) << moved.error().toStdString();
    // Both monitors were covered before the change too, so coverage alone proves nothing. The old
    // window has to be gone, and the first stage has to lie on the right monitor and hold the
    // keys.
    ASSERT_TRUE(runUntil([&] {
        return before.isNull() && stagesCoverMonitors(sideMonitor(true)) && primaryStageHasTheKeys();
    })) << describeStages();
    EXPECT_EQ(stage()->model()->targeting.value().displays.size(), 2);
}

TEST_F(X11OnboardingStageTest, ARestartResumesAtTheSavedChapter)
{
    controller->presentOnboarding();
    ASSERT_TRUE(runUntil([&] { return stagesCoverMonitors() && primaryStageHasTheKeys(); }));
    typeChord({practiceReturnSym});
    ASSERT_TRUE(runUntil([&] { return stage()->model()->step() == OnboardingStep::keyboard; })) << describeStages();
    // Asserted before the restart, because without a saved chapter the rest of the test would have
    // nothing to resume.
    ASSERT_EQ(controller->preferences().onboardingResumeChapter.value(), QStringLiteral("keyboard"));

    // Quit and start again over the same settings.
    restartApplication();
    // Checked before showMainWindow, so the answer comes from the restart over the saved settings
    // and not from opening the window.
    ASSERT_TRUE(controller->isShowingOnboarding.value());
    controller->showMainWindow();
    ASSERT_NE(stage(), nullptr);
    // The note hides itself after a few seconds, which a slow build can spend bringing the stages up.
    bool noteShown = stage()->model()->showsResumeNote.value();
    // The callback latches: a note that goes from shown to hidden while the stages come up leaves
    // noteShown true. The value read above covers a note that was showing before the subscription.
    // The subscription is declared after the flag it writes to, so it is destroyed first.
    const Subscription note =
        stage()->model()->showsResumeNote.subscribe([&](bool shows) { noteShown = noteShown || shows; });
    ASSERT_TRUE(runUntil([&] { return stagesCoverMonitors() && primaryStageHasTheKeys(); }));
    EXPECT_EQ(stage()->model()->step(), OnboardingStep::keyboard);
    EXPECT_TRUE(noteShown) << "Welcome back. Picking up where you left off.";
}

TEST_F(X11OnboardingStageTest, StartedAtTheFinaleReturnClosesTheStagesAndCompletesTheGuide)
{
    const Rect termFrame = outerFrame(term->window);
    // A first guide left at its last chapter; the application starts again over those settings.
    controller->preferences().hasCompletedOnboarding = false;
    controller->preferences().onboardingResumeChapter = QStringLiteral("finale");
    restartApplication();
    ASSERT_TRUE(controller->isShowingOnboarding.value());
    controller->showMainWindow();
    ASSERT_NE(stage(), nullptr);
    ASSERT_TRUE(runUntil([&] { return stagesCoverMonitors() && primaryStageHasTheKeys(); })) << describeStages();
    ASSERT_EQ(stage()->model()->step(), OnboardingStep::finale);
    // Both stages are at the finale, but only the view on the primary monitor carries confetti.
    EXPECT_NE(stage()->stageView(0)->confetti(), nullptr);
    EXPECT_EQ(stage()->stageView(1)->confetti(), nullptr);
    // Taken before Return is typed, since the windows can no longer be asked for by index once the
    // stages are closed. Both pointers turning null means the windows were destroyed and not just
    // hidden.
    const QPointer<QWidget> primary = stage()->stageWindow(0);
    const QPointer<QWidget> secondary = stage()->stageWindow(1);

    // Return presses "Start Using Vorazar" on the focused stage.
    typeChord({practiceReturnSym});
    ASSERT_TRUE(runUntil([&] { return primary.isNull() && secondary.isNull() && stage()->stageCount() == 0; }))
        << describeStages();
    // Completing the guide sets the flag and also clears the saved chapter, so a later start finds
    // no chapter to resume.
    EXPECT_TRUE(controller->preferences().hasCompletedOnboarding.value());
    EXPECT_EQ(controller->preferences().onboardingResumeChapter.value(), std::nullopt);
    EXPECT_FALSE(controller->isShowingOnboarding.value());
    EXPECT_EQ(outerFrame(term->window), termFrame) << "the xterm never moved";
}

namespace {

// The desktop picture of a stage: whatever a desktop setter published as the root pixmap, checked
// before it is read.
class X11StageWallpaperTest : public X11AppWindowFixture {
protected:
    void TearDown() override
    {
        // The property goes first, so the root window does not name a pixmap that has already been
        // freed. All of this needs the connection and therefore comes before the base TearDown.
        xcb_delete_property(x().xcb(), x().root(), x().atom("_XROOTPMAP_ID"));
        for (const xcb_pixmap_t pixmap : pixmaps)
            xcb_free_pixmap(x().xcb(), pixmap);
        x().flush();
        X11AppWindowFixture::TearDown();
    }

    // A pixmap of the root's depth, its left `split` columns red and the rest blue.
    xcb_pixmap_t makePixmap(int width, int height, int split)
    {
        // A new pixmap has undefined contents, so the two rectangles together have to cover all of
        // it. With width 1440 and split 720, columns 0 to 719 become red and 720 to 1439 blue. The
        // server runs the requests in order, so changing the foreground after the first fill does
        // not recolour it. The pixmap is recorded for TearDown to free.
        xcb_connection_t *c = x().xcb();
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, x().screen()->root_depth, pixmap, x().root(), std::uint16_t(width), std::uint16_t(height));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        std::uint32_t colour = 0xff0000;
        xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t left{0, 0, std::uint16_t(split), std::uint16_t(height)};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &left);
        colour = 0x0000ff;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t right{std::int16_t(split), 0, std::uint16_t(width - split), std::uint16_t(height)};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &right);
        xcb_free_gc(c, gc);
        pixmaps.push_back(pixmap);
        return pixmap;
    }

    void publish(xcb_pixmap_t pixmap)
    {
        // The property holds a single 32-bit pixmap id. The sync afterwards makes sure the server
        // has handled the drawing and the property before anyone reads them over another
        // connection, as the order between connections is not guaranteed.
        xcb_change_property(x().xcb(), XCB_PROP_MODE_REPLACE, x().root(), x().atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP,
                            32, 1, &pixmap);
        (void)x().sync();
    }

    std::vector<xcb_pixmap_t> pixmaps;
};

} // namespace

TEST(X11StageWallpaperCropTest, OnlyAPixmapLikeTheRootIsCroppedToTheMonitor)
{
    const X11RootPixmapFacts like{.readable = true,
                                  .depth = 24,
                                  .width = 1440,
                                  .height = 900,
                                  .rootDepth = 24,
                                  .rootWidth = 1440,
                                  .rootHeight = 900};
    EXPECT_EQ(x11WallpaperCrop(like, QRect(720, 0, 720, 900)), QRect(720, 0, 720, 900));
    // From 1000 a width of 720 would reach 1720; the root ends at 1440, so 440 columns remain.
    EXPECT_EQ(x11WallpaperCrop(like, QRect(1000, 0, 720, 900)), QRect(1000, 0, 440, 900)) << "clipped";
    // Column 1440 is the first one past the root, so nothing overlaps, and the result is no crop
    // instead of an empty rectangle.
    EXPECT_EQ(x11WallpaperCrop(like, QRect(1440, 0, 720, 900)), std::nullopt) << "outside";
    // Each copy differs from the good facts in one respect, so a refusal can be put down to that
    // one. The requested 720 by 900 would fit even into the smaller pixmap, which shows that it is
    // refused for differing from the root and not for lack of room.
    X11RootPixmapFacts gone = like;
    gone.readable = false;
    X11RootPixmapFacts deeper = like;
    deeper.depth = 32;
    X11RootPixmapFacts smaller = like;
    smaller.width = 720;
    for (const auto &facts : {gone, deeper, smaller})
        EXPECT_EQ(x11WallpaperCrop(facts, QRect(0, 0, 720, 900)), std::nullopt);
}

TEST_F(X11StageWallpaperTest, TheRootPixmapIsCroppedToEachMonitorAndABadOneGivesNone)
{
    // The application's own, which places screens by the server's monitor layout.
    const AppControllerPlatform environment = platform->controllerPlatform();
    ASSERT_NE(environment.stagePresentation, nullptr);
    Platform::StagePresentation &presentation = *environment.stagePresentation;
    const QList<Platform::Screen> screens = environment.displays.screens();
    ASSERT_EQ(screens.size(), 2);
    const xcb_screen_t *root = x().screen();
    const int width = root->width_in_pixels, height = root->height_in_pixels;
    Rect left;
    for (const Rect &monitor : desktop().monitors())
        if (monitor.minX() == 0)
            left = monitor;

    // This has to run before the first publish, while the root window has no picture property.
    EXPECT_EQ(presentation.desktopPicture(screens[0]), std::nullopt) << "Xvfb publishes none";

    // The colour changes exactly where the left monitor ends, so a correct crop has one colour:
    // red on the left, blue on the right.
    publish(makePixmap(width, height, int(left.width())));
    for (const Platform::Screen &screen : screens) {
        const auto picture = presentation.desktopPicture(screen);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->size(), QSize(int(screen.frame.width()), int(screen.frame.height())));
        const bool onLeft = screen.frame.minX() == 0;
        // Points near two opposite corners are sampled. A crop for the right monitor that forgot
        // its offset would start in the red half, and one that was shifted would show the wrong
        // colour at one of the corners.
        EXPECT_EQ(QColor(picture->pixel(5, 5)), onLeft ? QColor(Qt::red) : QColor(Qt::blue));
        EXPECT_EQ(QColor(picture->pixel(picture->width() - 5, picture->height() - 5)),
                  onLeft ? QColor(Qt::red) : QColor(Qt::blue));
    }

    // Half the root's width, so the pixmap is readable but does not match the root.
    publish(makePixmap(width / 2, height, 10));
    EXPECT_EQ(presentation.desktopPicture(screens[0]), std::nullopt) << "unlike the root";

    const xcb_pixmap_t gone = makePixmap(width, height, 10);
    publish(gone);
    // The property still names the pixmap after it is freed, which leaves a stale id for the
    // reader to deal with.
    xcb_free_pixmap(x().xcb(), gone);
    // Taken off the list so that TearDown does not free the same id again. The sync that follows
    // lets the server finish the free before the picture is asked for.
    std::erase(pixmaps, gone);
    (void)x().sync();
    EXPECT_EQ(presentation.desktopPicture(screens[0]), std::nullopt) << "freed";
}
