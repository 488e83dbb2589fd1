/*
 * Drives the window switcher controller through whole sessions over a simulated desktop: opening,
 * moving the selection, closing and quitting windows, and loading thumbnails. The fixture is the
 * world the controller sees. It asks for windows, captures and delays through an environment of
 * callbacks that read the fixture's members and record each request. Time is virtual, so polls,
 * refreshes and animations run when a test advances the scheduler. A test fills the listing, makes
 * the controller, shows it, then edits the listing or answers recorded captures and checks the
 * model. A second fixture adds the full-size preview.
 */
#include "Features/WindowSwitcher/Controller/WindowSwitcherController.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Previews/WindowFullPreviewController.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Features/WindowSwitcher/Views/SwitcherCard.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Features/WindowSwitcher/WindowSwitcherLayout.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Completion.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

using namespace Vorazar;

namespace {

using Images = QHash<QString, QImage>;

// Tests choose the colour to show where an image came from: magenta is from the cache, the default
// from a capture request.
QImage switcherTestImage(QColor colour = Qt::darkCyan)
{
    QImage image(388, 264, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A window of process `pid` numbered `number`, its top left at `x`, 0 (accessibility space).
WindowDescriptor switcherWindow(int number, std::int32_t pid, double x = 100)
{
    WindowDescriptor w;
    // The identifier depends on process and number alone, so a test can build the same window
    // again and compare identifiers.
    w.id = WindowDescriptor::identifier(pid, std::uint32_t(number));
    w.processIdentifier = pid;
    w.appName = QStringLiteral("App %1").arg(pid);
    // Process 3 becomes com.example.app3, the name the priority test relies on.
    w.bundleIdentifier = QStringLiteral("com.example.app%1").arg(pid);
    w.title = QStringLiteral("Window %1").arg(number);
    w.frame = {x, 100, 400, 300};
    w.element = Platform::AXElement{std::uint64_t(number)};
    w.windowID = std::uint32_t(number);
    return w;
}

QStringList idsOf(const QList<WindowDescriptor> &windows)
{
    QStringList ids;
    for (const auto &w : windows)
        ids << w.id;
    return ids;
}

// The completion is taken by value, so the waiting coroutine keeps its own handle while the list
// that recorded the request grows and moves its entries. The copies share one answer, which lets a
// test resolve the recorded one later.
QCoro::Task<Images> awaitSwitcherBatch(Completion<Images> answer) { co_return co_await answer; }

QCoro::Task<std::optional<QImage>> awaitSwitcherImage(Completion<std::optional<QImage>> answer)
{
    co_return co_await answer;
}

// The cache's captures are magenta, so a card drawn with that colour must have taken its image
// from the cache.
QCoro::Task<std::optional<QImage>> switcherCacheCapture(std::uint32_t, std::int32_t, Size, double)
{
    co_return switcherTestImage(Qt::magenta);
}

QCoro::Task<> switcherNoPreparation() { co_return; }

class WindowSwitcherControllerTest : public ::testing::Test {
protected:
    // One recorded request for several thumbnails. It stays open until the test resolves the
    // answer, so answers can arrive late, in another order or after the session.
    struct Batch {
        QList<WindowDescriptor> windows;
        Completion<Images> answer;
    };
    struct Single {
        WindowDescriptor window;
        Completion<std::optional<QImage>> answer;
    };

    // A known resting place for the pointer, from which the hover test measures its moves.
    WindowSwitcherControllerTest() { sim().setPointerLocation(Point{10, 10}); }

    ~WindowSwitcherControllerTest() override
    {
        // The controller goes first, so the empty answers below no longer meet a live session.
        // Captures that a test has already answered are resolved once more here.
        controller.reset();
        // Captures left unanswered end empty, so the thumbnail tasks awaiting them finish.
        for (Batch &batch : batches)
            batch.answer.resolve({});
        for (Single &single : singles)
            single.answer.resolve(std::nullopt);
    }

    SimDisplays &sim() { return static_cast<SimDisplays &>(desktop.displays()); }

    WindowSwitcherController::Environment environment()
    {
        WindowSwitcherController::Environment e;
        // Both ways of reading the list raise the same counter. Tests use it to tell exactly when
        // the controller looked, so a callback added for listing windows must count too.
        e.initialWindows = [this](std::optional<std::int32_t> pid) {
            ++listings;
            return pid ? candidatesOf(*pid) : listing;
        };
        e.candidates = [this](std::int32_t pid) {
            ++listings;
            return candidatesOf(pid);
        };
        e.activate = [this](const WindowDescriptor &w) {
            activated << w.id;
            return true;
        };
        // Reporting success does not take the window out of the listing. The test does that
        // itself, which lets it choose whether the window vanishes before the first look, later or
        // not at all.
        e.close = [this](const WindowDescriptor &w) {
            closed << w.id;
            return closeSucceeds;
        };
        e.quit = [this](const WindowDescriptor &w) {
            quit << w.processIdentifier;
            return quitSucceeds;
        };
        // Reads the listing as it stands and does not count as a look.
        e.isAvailable = [this](const WindowDescriptor &w) { return idsOf(listing).contains(w.id); };
        // The request is recorded before it is answered, so the tests can inspect it either way.
        // With answersAtOnce the completion is already resolved when the controller starts to
        // wait.
        e.snapshot = [this](WindowDescriptor w, Size size) {
            EXPECT_EQ(size, WindowSwitcherController::thumbnailSize);
            singles.append({w, {}});
            if (answersAtOnce)
                singles.back().answer.resolve(switcherTestImage());
            return awaitSwitcherImage(singles.back().answer);
        };
        e.snapshots = [this](QList<WindowDescriptor> ws, Size size) {
            EXPECT_EQ(size, WindowSwitcherController::thumbnailSize);
            batches.append({ws, {}});
            if (answersAtOnce) {
                Images images;
                for (const auto &w : ws)
                    images.insert(w.id, switcherTestImage());
                batches.back().answer.resolve(images);
            }
            return awaitSwitcherBatch(batches.back().answer);
        };
        // Goes to the real cache, so the age limit and the stored images are the genuine ones;
        // tests fill it beforehand with prefetch.
        e.cachedSnapshots = [this](const QList<WindowDescriptor> &ws, Size size, double maximumAge) {
            return cache->cachedSnapshots(ws, size, WindowSwitcherController::thumbnailScale, maximumAge);
        };
        e.prepareCapture = [] { return switcherNoPreparation(); };
        // Sleeps use the virtual clock and accept the stop token, so a loop can be both timed to
        // the millisecond and cancelled.
        e.sleep = [this](double seconds, std::stop_token token) { return scheduler.sleep(seconds, std::move(token)); };
        e.reduceMotion = [this] { return reduceMotion; };
        // A fixed two seconds between thumbnail refreshes, which is why tests advance by 2 to see
        // the next batch.
        e.thumbnailRefreshDelay = [this](std::stop_token token) { return scheduler.sleep(2, std::move(token)); };
        return e;
    }

    // Keeps the order of the listing, so tests on one application can compare positions directly.
    QList<WindowDescriptor> candidatesOf(std::int32_t pid) const
    {
        QList<WindowDescriptor> own;
        for (const auto &w : listing)
            if (w.processIdentifier == pid)
                own << w;
        return own;
    }

    // The callbacks read the fixture's members when they are called, so the listing and the
    // success flags may still change after this. The preview is optional and ownership passes to
    // the controller.
    void make(std::unique_ptr<WindowFullPreviewController> preview = {})
    {
        controller = std::make_unique<WindowSwitcherController>(
            environment(), preferences,
            WindowSwitcherController::System{.overlays = overlays,
                                             .displays = desktop.displays(),
                                             .scheduler = scheduler,
                                             .keyboardLayout = keyboardLayout},
            nullptr, std::move(preview));
        // Counts sessions that ended by something other than the switcher's own keys, such as a
        // click or the loss of a window.
        controller->sessionDidEndBeforeModifierRelease = [this] { ++endedBeforeRelease; };
    }

    // `count` windows of processes 1, 2, 3, ... in turn.
    void list(int count)
    {
        listing.clear();
        // Window 1 belongs to process 1, window 3 to process 3 and window 4 to process 1 again.
        for (int i = 1; i <= count; ++i)
            listing << switcherWindow(i, (i - 1) % 3 + 1);
    }

    QStringList shownIDs() const { return idsOf(controller->model().windows.value()); }
    QString selectedID() const
    {
        const auto selected = controller->model().selectedWindow();
        return selected ? selected->id : QString();
    }
    Rect visibleFrameOf(std::uint32_t displayID)
    {
        return ScreenGeometry(desktop.displays()).screen(displayID)->visibleFrame;
    }
    // Runs what is due now without moving the clock.
    void turn() { scheduler.advance(0); }

    // Declared first and so destroyed last, because the desktop, the overlays, the cache and the
    // controller are all built on it.
    VirtualScheduler scheduler{1.0};
    SimDesktop desktop{&scheduler};
    SimKeyboardLayout keyboardLayout;
    SimOverlayWindows overlays{desktop, scheduler};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    std::shared_ptr<WindowThumbnailCaptureCache> cache = std::make_shared<WindowThumbnailCaptureCache>(
        switcherCacheCapture, switcherNoPreparation, std::make_shared<ScreenCaptureActivityCoordinator>(scheduler),
        scheduler);
    // What the window service would report at this moment, in its order. Changing it does not
    // touch the cards already shown; the controller notices at its next look.
    QList<WindowDescriptor> listing;
    bool closeSucceeds = true;
    bool quitSucceeds = true;
    bool reduceMotion = false;
    // Captures answer inside the call, as the cache does with fresh images.
    bool answersAtOnce = false;
    int listings = 0;
    int endedBeforeRelease = 0;
    QStringList activated, closed;
    QList<std::int32_t> quit;
    QList<Batch> batches;
    QList<Single> singles;
    std::unique_ptr<WindowSwitcherController> controller;
};

// --- Opening -----------------------------------------------------------------------------------

TEST_F(WindowSwitcherControllerTest, OpeningSelectsByDirectionAndScope)
{
    struct Case {
        const char *name;
        QList<std::int32_t> pids;
        bool reverse;
        std::optional<std::int32_t> application;
        std::int64_t selection;
    };
    // Forward picks index 1, the window behind the current one. Reverse stops before the first
    // repeated process: in 1, 2, 3, 1, 2 the repeat is at index 3, so index 2 is chosen. In 4, 4,
    // 4 the repeat comes at index 1, which would leave just the current window, so the last window
    // is taken instead.
    const Case cases[] = {
        {"two windows: the second", {1, 2}, false, {}, 1},
        {"forward, many: the second", {1, 2, 3, 1}, false, {}, 1},
        {"reverse: end of the leading distinct run", {1, 2, 3, 1, 2}, true, {}, 2},
        {"reverse, no repeat: the last", {1, 2, 3}, true, {}, 2},
        {"reverse, one application: the last", {4, 4, 4}, true, {}, 2},
        {"reverse in one application: the last", {5, 5, 5, 5}, true, 5, 3},
    };
    make();
    // One controller serves each case in turn, so hide must leave nothing behind for the next
    // show.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        listing.clear();
        for (int i = 0; i < c.pids.size(); ++i)
            listing << switcherWindow(i + 1, c.pids[i]);
        const bool shown =
            c.application ? controller->showCurrentApplication(*c.application, c.reverse) : controller->show(c.reverse);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(controller->isShowing());
        EXPECT_EQ(controller->model().selectionIndex.value(), c.selection);
        EXPECT_EQ(controller->panel().level(), OverlayWindowLevel::screenSaver);
        controller->hide();
        EXPECT_FALSE(controller->isShowing());
        EXPECT_TRUE(controller->model().windows.value().isEmpty());
    }
}

TEST_F(WindowSwitcherControllerTest, PriorityAppsReorderForwardOnlyAndRefreshesKeepTheShownOrder)
{
    preferences.switcherPriorityApps = QList<SwitcherPriorityApp>{{"com.example.app3", "Three"}};
    listing = {switcherWindow(1, 1), switcherWindow(2, 2), switcherWindow(3, 3)};
    make();
    // The current window keeps the first place even though application 3 has priority; that
    // application moves from third to second.
    ASSERT_TRUE(controller->show(false));
    EXPECT_EQ(shownIDs(), idsOf({listing[0], listing[2], listing[1]})) << "app 3 right behind the current window";
    controller->hide();

    ASSERT_TRUE(controller->show(true));
    EXPECT_EQ(shownIDs(), idsOf(listing)) << "reverse keeps the service's order";

    // A quit in the reverse session takes the fresh order, which has app 2 first now.
    listing = {switcherWindow(2, 2), switcherWindow(1, 1), switcherWindow(3, 3), switcherWindow(4, 4)};
    // The reverse session opened at index 2 of windows 1, 2, 3, so one step forward wraps to
    // window 1. The quit therefore hits process 1, and the fresh listing without it is 2, 3, 4.
    controller->select(1);
    const auto doomed = controller->model().selectedWindow()->processIdentifier;
    controller->quitSelection();
    // The application is gone before the first look, so a single turn is enough to see the new
    // order.
    listing.removeIf([&](const WindowDescriptor &w) { return w.processIdentifier == doomed; });
    turn();
    QStringList expected = idsOf(listing);
    EXPECT_EQ(shownIDs(), expected);
}

TEST_F(WindowSwitcherControllerTest, PanelCentredOnTheFirstWindowsDisplayAndFewerThanTwoWindowsShowNothing)
{
    desktop.addDisplay({.frame = {1440, 0, 1280, 800}});
    const auto second = desktop.displayList().back()->id();
    // The new display begins at x 1440, so only the first window, at 1700, lies on it. The other
    // two are on the main display and must not pull the panel there.
    listing = {switcherWindow(1, 1, 1700), switcherWindow(2, 2, 100), switcherWindow(3, 3, 200)};
    make();
    ASSERT_TRUE(controller->show(false));
    EXPECT_EQ(controller->panel().frame(), WindowSwitcherLayout::panelFrame(3, visibleFrameOf(second)));
    // Each card takes 220 points and the panel adds 44 around them, 704 for three cards.
    EXPECT_EQ(controller->panel().frame().width(), 3 * 220 + 44);
    controller->hide();

    // With a single window there is nothing to switch to, so show refuses and opens no session.
    listing = {switcherWindow(1, 1)};
    EXPECT_FALSE(controller->show(false));
    EXPECT_FALSE(controller->isShowing());
    listing.clear();
    EXPECT_FALSE(controller->showCurrentApplication(1, false));
}

TEST_F(WindowSwitcherControllerTest, HoverSelectsOnlyAfterThePointerMovedMoreThanHalfAPoint)
{
    struct Case {
        const char *name;
        std::optional<Point> moveTo;
        bool selects;
    };
    // Distances are measured from 10, 10, where the pointer rests when the panel opens. A move of
    // exactly 0.5 is still rest; 0.6 is the first in the table to count. This keeps a panel that
    // appears under a still pointer from changing the selection.
    const Case cases[] = {
        {"resting pointer", std::nullopt, false},
        {"0.5 pt", Point{10.5, 10}, false},
        {"0.6 pt", Point{10.6, 10}, true},
    };
    list(3);
    make();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer goes back before the show, because the place it has at the opening is the
        // starting point.
        sim().setPointerLocation(Point{10, 10});
        ASSERT_TRUE(controller->show(false));
        if (c.moveTo)
            sim().setPointerLocation(*c.moveTo);
        controller->selectFromPointer(listing[2]);
        // Index 1 is what a forward opening selects, so seeing it means the hover was ignored.
        EXPECT_EQ(selectedID(), c.selects ? listing[2].id : listing[1].id);
        controller->hide();
    }
}

TEST_F(WindowSwitcherControllerTest, KeysMoveTheSelectionAndActivationHides)
{
    list(3);
    make();
    controller->select(1); // hidden: nothing
    ASSERT_TRUE(controller->show(false));
    // The session opened at index 1, so this step reaches the last of three cards and the next one
    // wraps to the first.
    controller->select(1);
    EXPECT_EQ(selectedID(), listing[2].id);
    controller->select(1);
    EXPECT_EQ(selectedID(), listing[0].id) << "wraps";
    // Numbers count from 1, so 2 is the card at index 1.
    controller->selectNumber(2);
    EXPECT_EQ(selectedID(), listing[1].id);
    controller->activateSelection();
    EXPECT_EQ(activated, QStringList{listing[1].id});
    EXPECT_FALSE(controller->isShowing());
    EXPECT_EQ(endedBeforeRelease, 0) << "the keys ended their own state";

    ASSERT_TRUE(controller->show(false));
    // A pointer activation ends the session while the modifier may still be held, so the key
    // handling has to be told; activation by the keys above made no such call.
    controller->activateFromPointer(listing[0]);
    EXPECT_EQ(activated.last(), listing[0].id);
    EXPECT_EQ(endedBeforeRelease, 1) << "a click ends the key handling's state first";
}

// --- Changes -----------------------------------------------------------------------------------

TEST_F(WindowSwitcherControllerTest, ACloseKeepsTheCardUntilAPollMissesItThenTheListAndPanelShrink)
{
    struct Case {
        const char *name;
        int closing; // index of the closed window
        int selectBefore; // selection when closing
        QString selectAfter;
    };
    list(3);
    const QString a = listing[0].id, b = listing[1].id, c = listing[2].id;
    // In the first case b is selected at index 1 and a disappears, so the selection must follow b
    // to index 0. In the second the selected c disappears from index 2; two cards remain, so the
    // index drops to 1, which is b.
    const Case cases[] = {
        {"another card closed: the selection keeps its window", 0, 1, b},
        {"the selected last card closed: the index is clamped", 2, 2, b},
    };
    make();
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        // The previous case removed a window, so the list is filled afresh.
        list(3);
        ASSERT_TRUE(controller->show(false));
        controller->selectNumber(tc.selectBefore + 1);
        const Rect wide = controller->panel().frame();
        // Opening read the list as well; the counter starts over so that it holds just the polls
        // after the close.
        listings = 0;
        controller->close(listing[tc.closing]);
        turn();
        EXPECT_EQ(listings, 1) << "the first look without delay";
        EXPECT_EQ(shownIDs().size(), 3) << "still listed by the service";

        const QString gone = listing[tc.closing].id;
        listing.removeAt(tc.closing);
        // One millisecond short of the pause nothing may have happened; the next millisecond
        // completes the 120 and brings the second look.
        scheduler.advance(0.119);
        EXPECT_EQ(shownIDs().size(), 3);
        scheduler.advance(0.001);
        EXPECT_EQ(listings, 2) << "the second look 120 ms later";
        EXPECT_FALSE(shownIDs().contains(gone));
        EXPECT_EQ(selectedID(), tc.selectAfter);
        EXPECT_FALSE(controller->isRefreshingAfterMutation());
        ASSERT_NE(controller->host().panelAnimation("frame"), nullptr) << "the panel narrows in an animation";
        // Long enough for the animation to finish, so the final frame can be checked.
        scheduler.advance(0.3);
        // One card less makes the panel 220 narrower around the same centre, so each side moves in
        // by 110.
        EXPECT_EQ(controller->panel().frame().width(), wide.width() - 220);
        EXPECT_EQ(controller->panel().frame().midX(), wide.midX());
        controller->hide();
    }
    (void)a;
    (void)c;
}

TEST_F(WindowSwitcherControllerTest, ClosingOneOfTwoEndsTheSessionWithTheCallback)
{
    list(2);
    make();
    ASSERT_TRUE(controller->show(false));
    controller->closeSelection();
    EXPECT_EQ(closed, QStringList{listing[1].id});
    // The window is gone before the first look, which finds one window left. That is too few for a
    // session, so it ends by itself and the key handling is told.
    listing.removeAt(1);
    turn();
    EXPECT_FALSE(controller->isShowing());
    EXPECT_EQ(endedBeforeRelease, 1);
}

TEST_F(WindowSwitcherControllerTest, ARefusedCloseRemovesTheCardAtOnceOnlyWhenTheWindowIsGone)
{
    list(3);
    make();
    ASSERT_TRUE(controller->show(false));
    closeSucceeds = false;
    // The refusal leads to a check of the listing. The window is still there, so the card stays
    // and no polling starts.
    controller->close(listing[0]);
    EXPECT_EQ(shownIDs().size(), 3) << "refused and still there: unchanged";
    EXPECT_FALSE(controller->isRefreshingAfterMutation());
    const QString gone = listing[0].id;
    listing.removeAt(0);
    // The listing no longer holds this window, so the card is taken from the model. There is no
    // turn before the checks: the removal must happen inside close.
    controller->close(controller->model().windows.value()[0]);
    EXPECT_FALSE(shownIDs().contains(gone)) << "refused but gone: removed at once";
    EXPECT_EQ(shownIDs().size(), 2);
}

TEST_F(WindowSwitcherControllerTest, AQuitDropsTheApplicationsCardsAndAppendsNewcomers)
{
    listing = {switcherWindow(1, 1), switcherWindow(2, 2), switcherWindow(3, 2), switcherWindow(4, 3)};
    make();
    ASSERT_TRUE(controller->show(false));
    // The forward opening selected index 1. Windows 2 and 3 both belong to process 2, so one quit
    // has to remove both cards.
    controller->quitSelection(); // window 2 of process 2
    EXPECT_EQ(quit, QList<std::int32_t>{2});
    // The application is still quitting at the first look; then it is gone and a newcomer is there.
    turn();
    EXPECT_EQ(shownIDs().size(), 4);
    // Window 5 is new and stands first in the service's list. The session takes this order as it
    // is: 5, 1, 4.
    listing = {switcherWindow(5, 4), switcherWindow(1, 1), switcherWindow(4, 3)};
    scheduler.advance(0.12);
    EXPECT_EQ(shownIDs(), idsOf(listing)) << "without priority order the all-windows session takes the fresh order";
}

TEST_F(WindowSwitcherControllerTest, InOneApplicationAChangeKeepsTheShownOrderAndAppendsNewcomers)
{
    listing = {switcherWindow(1, 7), switcherWindow(2, 7), switcherWindow(3, 7)};
    make();
    ASSERT_TRUE(controller->showCurrentApplication(7, false));
    closeSucceeds = true;
    controller->close(listing[1]);
    // The fresh order is 9, 3, 1, but the shown order was 1, 2, 3. Windows 1 and 3 keep their
    // places, 2 drops out and the new 9 goes to the end.
    listing = {switcherWindow(9, 7), switcherWindow(3, 7), switcherWindow(1, 7)};
    turn();
    EXPECT_EQ(shownIDs(), QStringList({switcherWindow(1, 7).id, switcherWindow(3, 7).id, switcherWindow(9, 7).id}));
}

TEST_F(WindowSwitcherControllerTest, ACloseThatNeverLandsPollsEvery400MsUntilHideAndAPresentationEndsTheLoop)
{
    list(3);
    make();
    ASSERT_TRUE(controller->show(false));
    listings = 0;
    controller->close(listing[0]);
    EXPECT_EQ(listings, 0) << "not inside the close";
    turn();
    EXPECT_EQ(listings, 1) << "the first look on the next turn";
    int looks = 1;
    // The pauses grow and then stay at 400 ms, so the looks fall at 0, 0.12, 0.30, 0.60, 1.00,
    // 1.40 and 1.80 seconds after the close. Checking just before and at the end of each pause
    // catches a look that is early as well as one that is late.
    for (const double pause : {0.12, 0.18, 0.30, 0.40, 0.40, 0.40}) {
        scheduler.advance(pause - 0.001);
        EXPECT_EQ(listings, looks) << "before the pause of " << pause << " s ends";
        scheduler.advance(0.001);
        EXPECT_EQ(listings, ++looks) << "after the pause of " << pause << " s";
    }
    // The window stays in the listing, so the one expected removal is still open and the loop goes
    // on.
    EXPECT_TRUE(controller->isRefreshingAfterMutation());
    EXPECT_EQ(controller->pendingMutationExpectations().size(), 1);

    // Showing again without hiding starts a new session, which drops the expectation and its loop.
    ASSERT_TRUE(controller->show(false));
    EXPECT_FALSE(controller->isRefreshingAfterMutation());
    EXPECT_TRUE(controller->pendingMutationExpectations().isEmpty());
    // Taken after the show, because opening reads the list itself.
    const int after = listings;
    scheduler.advance(2);
    EXPECT_EQ(listings, after) << "the old loop ended";

    controller->close(listing[0]);
    // The first look was due on the next turn and must not happen once the session is over.
    controller->hide();
    scheduler.advance(2);
    EXPECT_EQ(listings, after) << "a hide before the first look ends the loop";
}

TEST_F(WindowSwitcherControllerTest, SwitchingTheFeatureOffHidesAndRefusesShows)
{
    list(3);
    make();
    ASSERT_TRUE(controller->show(false));
    // The argument is the set of features that are off, so an empty set turns the switcher on
    // again.
    controller->setFeatureAvailability({{ProductFeature::commandTab}});
    EXPECT_FALSE(controller->isShowing());
    EXPECT_FALSE(controller->show(false));
    EXPECT_FALSE(controller->showCurrentApplication(1, false));
    controller->setFeatureAvailability({});
    EXPECT_TRUE(controller->show(false));
}

// --- Thumbnails --------------------------------------------------------------------------------

TEST_F(WindowSwitcherControllerTest, TwentyWindowsAskForTheSelectedAndTheFirstElevenAndShowCachedOnesAtOnce)
{
    list(20);
    // Window 3 was captured 10 s ago, window 4 20 s ago.
    {
        // Window 4 is captured at the start and window 3 ten seconds later. After another ten
        // their ages are 20 and 10 seconds, one on each side of the age limit.
        auto task = cache->prefetch({listing[3]}, WindowSwitcherController::thumbnailSize, 2);
        scheduler.advance(10);
        auto fresh = cache->prefetch({listing[2]}, WindowSwitcherController::thumbnailSize, 2);
        scheduler.advance(10);
    }
    make();
    ASSERT_TRUE(controller->show(false));
    const auto &model = controller->model();
    EXPECT_TRUE(model.thumbnails.value().contains(listing[2].id)) << "10 s old: shown at once";
    EXPECT_FALSE(model.thumbnails.value().contains(listing[3].id)) << "20 s old: too old";

    ASSERT_EQ(batches.size(), 1);
    QStringList expected{listing[1].id, listing[0].id};
    // The selected window and the first one are already in the list; indices 2 to 11 add ten more,
    // twelve in all.
    for (int i = 2; i < 12; ++i)
        expected << listing[i].id;
    EXPECT_EQ(idsOf(batches[0].windows), expected) << "the selected first, then the list, twelve in all";
    ASSERT_EQ(singles.size(), 1);
    EXPECT_EQ(singles[0].window.id, listing[1].id) << "the selection has its own request";
    EXPECT_TRUE(model.thumbnailLoadingIDs.value().contains(listing[11].id));
    EXPECT_FALSE(model.thumbnailLoadingIDs.value().contains(listing[12].id)) << "further cards wait";
    // Window 3 is part of the batch all the same, so its cached image is renewed without the card
    // showing a loading mark.
    EXPECT_FALSE(model.thumbnailLoadingIDs.value().contains(listing[2].id)) << "cached: not loading";

    // The answer names one window of the twelve. Its image is installed and its mark cleared
    // straight away.
    batches[0].answer.resolve({{listing[0].id, switcherTestImage()}});
    EXPECT_TRUE(model.thumbnails.value().contains(listing[0].id));
    EXPECT_FALSE(model.thumbnailLoadingIDs.value().contains(listing[0].id));
    singles[0].answer.resolve(std::nullopt);
    EXPECT_FALSE(model.thumbnailLoadingIDs.value().contains(listing[1].id)) << "no image still clears the mark";
}

TEST_F(WindowSwitcherControllerTest, ASelectionBeyondTwelveHasItsOwnRequestAndLeadsTheNextBatch)
{
    list(20);
    make();
    ASSERT_TRUE(controller->show(false));
    controller->selectNumber(15);
    // The first request belongs to the card selected at the opening; this second one is for the
    // card at index 14, which lies outside the batch.
    ASSERT_EQ(singles.size(), 2);
    EXPECT_EQ(singles[1].window.id, listing[14].id);
    batches[0].answer.resolve({});
    scheduler.advance(2);
    ASSERT_EQ(batches.size(), 2) << "refreshed after 2 s";
    // The selection leads and the first twelve follow in list order, 13 in all. Had the selection
    // been among the twelve, there would be twelve.
    EXPECT_EQ(batches[1].windows.size(), 13);
    EXPECT_EQ(batches[1].windows.front().id, listing[14].id);
    EXPECT_EQ(idsOf(batches[1].windows.mid(1)), idsOf(listing.mid(0, 12)));
}

TEST_F(WindowSwitcherControllerTest, ThePanelsFirstFrameHoldsEveryCardWithItsCachedThumbnail)
{
    list(4);
    make();
    const auto expectComplete = [&](const char *when) {
        // Nothing has turned since the show: this is what the panel's first paint draws.
        const QList<SwitcherCard *> &cards = controller->view().cards();
        ASSERT_EQ(cards.size(), 4) << when;
        for (qsizetype i = 0; i < cards.size(); ++i) {
            SwitcherCard *card = cards[i];
            EXPECT_EQ(card->content().descriptor.id, listing[i].id) << when;
            EXPECT_FALSE(card->content().isThumbnailLoading) << when;
            EXPECT_DOUBLE_EQ(card->presence(), 1) << when << ": no fade in from an empty card";
            const QImage drawn = card->grab().toImage();
            // The rectangle is in widget coordinates while the grabbed image is in device pixels,
            // so the centre is scaled to hit the right pixel on a dense display.
            const QPoint centre = card->thumbnailRect().center().toPoint() * drawn.devicePixelRatio();
            EXPECT_EQ(drawn.pixelColor(centre), QColor(Qt::magenta)) << when << ", card " << i;
        }
        // Searching the children finds cards that are fading out and no longer in the view's list.
        // None of them may still be visible over the new session.
        const auto leftovers = controller->view().findChildren<SwitcherCard *>();
        EXPECT_EQ(std::count_if(leftovers.cbegin(), leftovers.cend(),
                                [](SwitcherCard *card) { return !card->isHidden() && card->isLeaving(); }),
                  0)
            << when;
    };
    {
        // The turn lets the cache's captures finish; five seconds later they are still young
        // enough to be shown at once.
        auto task = cache->prefetch(listing, WindowSwitcherController::thumbnailSize, 2);
        turn();
    }
    scheduler.advance(5);
    ASSERT_TRUE(controller->show(false));
    expectComplete("first opening");

    controller->activateSelection();
    turn(); // the cards of the ended session start fading out
    // The reopening falls 50 ms after the old cards began to fade, so cards of both sessions could
    // overlap if the old ones were not removed first.
    scheduler.advance(0.05);
    ASSERT_TRUE(controller->show(false));
    expectComplete("warm opening");
}

TEST_F(WindowSwitcherControllerTest, ASelectionsCaptureAnsweredAfterTheSelectionMovedOnIsStillInstalled)
{
    list(20);
    make();
    ASSERT_TRUE(controller->show(false));
    controller->selectNumber(15);
    controller->select(1);
    ASSERT_EQ(selectedID(), listing[15].id);
    // The requests are, in order, the opening selection, the card at index 14 and the card at
    // index 15.
    ASSERT_EQ(singles.size(), 3);
    ASSERT_EQ(singles[1].window.id, listing[14].id);
    ASSERT_EQ(singles[2].window.id, listing[15].id);

    // Its card is no longer selected, but the session is the same, so the image is still wanted.
    singles[1].answer.resolve(switcherTestImage(Qt::red));
    const auto &model = controller->model();
    ASSERT_TRUE(model.thumbnails.value().contains(listing[14].id)) << "the card behind the selection keeps it";
    EXPECT_EQ(model.thumbnails.value().value(listing[14].id).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(model.thumbnailLoadingIDs.value().contains(listing[14].id)) << "no lasting \"Loading preview…\"";
    EXPECT_TRUE(model.thumbnailLoadingIDs.value().contains(listing[15].id));

    singles[2].answer.resolve(switcherTestImage(Qt::blue));
    EXPECT_TRUE(model.thumbnails.value().contains(listing[15].id));
    // Moves back to the card whose late image was installed above.
    controller->select(-1);
    EXPECT_EQ(singles.size(), 3) << "card 15 has its image: no new request";

    // One moved past and answered in the next session installs nothing.
    controller->selectNumber(18);
    controller->select(1);
    // Entry 3 is the card at index 17 and entry 4 the one at index 18; neither is answered before
    // the session ends.
    ASSERT_EQ(singles.size(), 5);
    controller->hide();
    ASSERT_TRUE(controller->show(false));
    singles[3].answer.resolve(switcherTestImage());
    EXPECT_FALSE(model.thumbnails.value().contains(listing[17].id));
    EXPECT_FALSE(model.thumbnailLoadingIDs.value().contains(listing[17].id));
}

TEST_F(WindowSwitcherControllerTest, CapturesAnsweredAtOnceAreInstalledAndKeepRefreshing)
{
    list(3);
    // Has to be set before the show, because the captures are asked for and answered inside it.
    answersAtOnce = true;
    make();
    ASSERT_TRUE(controller->show(false));
    EXPECT_EQ(controller->model().thumbnails.value().size(), 3) << "answered while the panel opened";
    EXPECT_TRUE(controller->model().thumbnailLoadingIDs.value().isEmpty());
    ASSERT_EQ(batches.size(), 1);
    // An answer that arrives before the controller begins to wait must not end the refresh loop,
    // so a second batch is due after two seconds.
    scheduler.advance(2);
    EXPECT_EQ(batches.size(), 2) << "the refresh loop lives on";
}

TEST_F(WindowSwitcherControllerTest, ABatchAnsweredAfterTheHideInstallsNothing)
{
    list(3);
    make();
    ASSERT_TRUE(controller->show(false));
    controller->hide();
    // Both kinds of request are answered late, since each could install an image on its own.
    batches[0].answer.resolve({{listing[0].id, switcherTestImage()}});
    singles[0].answer.resolve(switcherTestImage());
    EXPECT_TRUE(controller->model().thumbnails.value().isEmpty());

    ASSERT_TRUE(controller->show(false));
    ASSERT_EQ(batches.size(), 2);
    // There is no hide in between: a show over an open session must also make the batch at index 1
    // stale.
    ASSERT_TRUE(controller->show(false)); // a new session: the earlier batch is stale
    batches[1].answer.resolve({{listing[0].id, switcherTestImage()}});
    EXPECT_FALSE(controller->model().thumbnails.value().contains(listing[0].id));
}

// Adds a real full-size preview controller to the same world. Its captures go into the same list
// of single requests as the selection's thumbnails, so tests here should not rely on positions in
// that list. They stay unanswered until the base destructor ends them.
class WindowSwitcherFullPreviewTest : public WindowSwitcherControllerTest {
protected:
    WindowSwitcherFullPreviewTest()
    {
        WindowFullPreviewController::Environment e;
        // The preview finds nothing cached, so its target has to be set without waiting for an
        // image.
        e.cachedImage = [](const WindowDescriptor &, Size, double) -> std::optional<QImage> { return std::nullopt; };
        e.capture = [this](WindowDescriptor w, Size, double, std::stop_token) {
            singles.append({w, {}});
            return awaitSwitcherImage(singles.back().answer);
        };
        e.placement = [](const WindowDescriptor &w, const std::optional<Platform::Screen> &) -> std::optional<Rect> {
            return w.frame;
        };
        e.sleep = [this](double seconds, std::stop_token token) { return scheduler.sleep(seconds, std::move(token)); };
        e.refreshDelay = [this](std::stop_token token) { return scheduler.sleep(2, std::move(token)); };
        make(std::make_unique<WindowFullPreviewController>(
            OverlayWindowLevel::screenSaver, overlays, std::move(e),
            [](std::uint32_t) { return std::optional<Platform::Screen>(); }));
        // Filling the list after making the controller is fine, because the list is read at the
        // show.
        list(3);
    }
    // Empty while no window is being previewed.
    std::optional<QString> previewed() const { return controller->fullPreview()->targetID(); }
};

TEST_F(WindowSwitcherFullPreviewTest, TheSettingOffHidesAtOnceAndOnWaitsForASelection)
{
    preferences.switcherFullWindowPreview = true;
    ASSERT_TRUE(controller->show(false));
    EXPECT_EQ(previewed(), listing[1].id);

    // No turn follows the change, so the controller must react while the preference is being set.
    preferences.switcherFullWindowPreview = false;
    EXPECT_FALSE(previewed()) << "off hides at once";
    preferences.switcherFullWindowPreview = true;
    EXPECT_FALSE(previewed()) << "on waits for the next selection";
    controller->select(1);
    EXPECT_EQ(previewed(), listing[2].id);
    controller->hide();
    EXPECT_FALSE(previewed());
}

TEST_F(WindowSwitcherFullPreviewTest, APendingCloseHidesOnlyThatWindowsPreview)
{
    preferences.switcherFullWindowPreview = true;
    ASSERT_TRUE(controller->show(false));
    controller->closeSelection();
    // The listing is left alone, so the window counts as closing but its card stays. Its preview
    // must be held back for as long as that close is pending.
    turn();
    EXPECT_FALSE(previewed()) << "the closing window";
    controller->select(1);
    EXPECT_EQ(previewed(), listing[2].id);
    // The close is still pending, so returning to the card must not bring its preview back.
    controller->select(-1);
    EXPECT_FALSE(previewed()) << "back on the closing window";

    // The quit is refused, so no removal is expected for window 3 and its preview has to return,
    // while the closing window stays without one.
    quitSucceeds = false;
    controller->select(1);
    controller->quitSelection();
    EXPECT_EQ(previewed(), listing[2].id) << "a failed quit shows the preview again";
}

} // namespace
