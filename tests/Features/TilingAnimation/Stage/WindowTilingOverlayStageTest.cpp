/*
 * Drives a real overlay stage through its life on a simulated desktop and checks what can be seen
 * from outside: layers, shields, mask, frames painted and panels handed back. Time moves only when
 * a test advances the fixture's scheduler, so asynchronous waits are stored in an optional that
 * stays empty until the wait has answered. Most tests begin with a stage that is shown, animated
 * and confirmed on screen, then report frames, retarget, freeze, reveal or close it. Item frames
 * are in accessibility coordinates, while layers, mask and motion starts are in stage coordinates,
 * so expected values are converted before they are compared.
 */
#include "TilingStageFixture.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerAnimation.h"
#include "Features/Animations/WindowAnimationCompletion.h"
#include "Platform/Sim/SimWindowServer.h"

#include <functional>

namespace Vorazar {
namespace {

using Stage = WindowTilingOverlayStage;
using Key = WindowProxyStagePanels::Pool::Key;

class WindowTilingOverlayStageTest : public Testing::TilingStageFixture {
public:
    // Uses the stage's own conversion with the fixture's screen and primary height, so the
    // expected frames follow the same flip and offset as the layers they are compared with.
    Rect toStage(const Rect &accessibility)
    {
        return Stage::stageFrame(accessibility, screen().frame, desktop.primaryHeight());
    }

    // Shown, moving and seen on screen.
    std::shared_ptr<Stage> moving(QList<Item> list, double duration = 0.3)
    {
        auto stage = makeStage(std::move(list));
        stage->show();
        stage->startAnimation(duration);
        std::optional<bool> presented;
        // The currency check passed here answers true, so the wait can end only by the frame being
        // seen. Stepping one 60 Hz refresh at a time stops at the first step that answers, which
        // leaves the rest of the motion still to run for the calling test.
        into(stage->waitForPresentation([] { return true; }), &presented);
        while (!presented)
            scheduler.advance(1.0 / 60);
        EXPECT_TRUE(*presented);
        return stage;
    }

    // Reports each window as standing exactly on its destination, for a run that is still current.
    // The empty last argument means that no diagnosis is collected.
    void landAll(Stage &stage, const QList<Item> &list)
    {
        for (const Item &item : list)
            stage.trackTargetRender(item.windowID, item.destination, [] { return true; }, {});
    }
};

TEST_F(WindowTilingOverlayStageTest, TheFirstItemIsTopmostAndEveryShieldStaysOnThePlacementFrame)
{
    QList<Item> list = items(2);
    // Starts 200 points left of the display and 100 points above it, as y grows downwards in
    // accessibility coordinates. The shield of this window therefore has something to be cut off.
    list[1].destination = {-200, -100, 700, 500}; // its write path reaches beyond the display
    const auto stage = makeStage(list);
    // The order is listed from bottom to top, so the first item, which must be topmost, comes
    // last.
    EXPECT_EQ(stage->proxyOrder(), (QList<std::uint32_t>{list[1].windowID, list[0].windowID}));
    const auto &layers = stage->root()->sublayers();
    ASSERT_EQ(layers.size(), 3u); // backdrop, then the proxies bottom to top
    EXPECT_EQ(layers.back().get(), stage->proxyLayer(list[0].windowID));
    EXPECT_EQ(layers[1].get(), stage->proxyLayer(list[1].windowID));
    const LayerProperties &proxy = stage->proxyLayer(list[0].windowID)->model();
    EXPECT_EQ(proxy.frame(), toStage(list[0].source));
    EXPECT_DOUBLE_EQ(proxy.shadowOpacity, 0.25);
    EXPECT_DOUBLE_EQ(proxy.shadowRadius, 12);
    EXPECT_EQ(proxy.shadowOffset, (Point{0, -3}));

    EXPECT_EQ(stage->panel()->level(), 1000);
    EXPECT_TRUE(stage->panel()->ignoresMouseEvents());
    const Rect placement = screen().visibleFrame;
    for (const Item &item : list) {
        const auto shield = stage->shield(item.windowID);
        ASSERT_TRUE(shield);
        EXPECT_EQ(shield->level(), 8);
        EXPECT_FALSE(shield->ignoresMouseEvents());
        // A frame equal to its own intersection with the placement frame lies wholly inside it,
        // which holds even for the second window with its path beyond the display.
        EXPECT_EQ(shield->frame().intersection(placement), shield->frame());
    }
    // The path that leaves the display at the top ends exactly at the upper edge of the placement
    // frame. That edge is maxY here because the panel's y axis grows upwards.
    EXPECT_EQ(stage->shield(list[1].windowID)->frame().maxY(), placement.maxY());
    stage->close();
}

// Each paint of a new stage draws the whole display: its first frame is painted once, by the
// presentation wait, not by the order front and the motion's start as well.
TEST_F(WindowTilingOverlayStageTest, TheFirstFrameIsPaintedOnce)
{
    const auto stage = makeStage(items());
    stage->show();
    stage->startAnimation(0.3);
    // Showing the stage and starting its motion must both leave the painting to the wait. The
    // count then goes to 1 inside the call to the wait, before the scheduler has advanced at all.
    EXPECT_EQ(stage->framesPainted(), 0u);
    std::optional<bool> presented;
    into(stage->waitForPresentation([] { return true; }), &presented);
    EXPECT_EQ(stage->framesPainted(), 1u);
    // Bounded at 600 refreshes, ten simulated seconds, so a presentation that is never confirmed
    // fails the assertion below instead of looping on.
    for (int refresh = 0; refresh < 600 && !presented; ++refresh)
        scheduler.advance(1.0 / 60);
    ASSERT_TRUE(presented);
    EXPECT_TRUE(*presented);
    stage->close();
}

TEST_F(WindowTilingOverlayStageTest, ClosingTwiceRecyclesOnceAndEndsTheMotionUnfinished)
{
    auto first = moving(items());
    // Fetched before the close, so that the result of this very motion can be read afterwards. A
    // result of false means that the motion was ended before it had run out.
    const auto completion = first->motionCompletion();
    first->close();
    scheduler.runUntilIdle();
    EXPECT_EQ(completion->result(), std::optional(false));
    EXPECT_FALSE(first->isPresented());
    EXPECT_FALSE(first->panel()->isVisible());
    const Key visual{displayID(), WindowProxyStageRole::visual};
    EXPECT_EQ(stagePanels.pool().idleCount(visual), 1u);

    auto second = makeStage(items()); // takes the pooled panels
    EXPECT_EQ(second->panel(), first->panel());
    // The panel now belongs to the second stage. If this second close gave it back again, the idle
    // count would rise to 1 and the pool could hand a panel in use to a third stage.
    first->close();
    EXPECT_EQ(stagePanels.pool().idleCount(visual), 0u);

    // The closed stage leaves the panel it gave back alone.
    scheduler.runUntilIdle();
    // Reads the sequence number last marked for the shared panel's window. It must stay the same
    // across a late report to the closed stage, since a change would disturb the stage that now
    // uses the panel.
    const auto marked = [&] { return overlays.record(second->panel()->windowNumber())->markedSequence; };
    const std::uint64_t before = marked();
    first->includeObservedFrame({40, 60, 500, 400}, items()[0].windowID);
    scheduler.runUntilIdle();
    EXPECT_EQ(marked(), before);
    const std::weak_ptr<Stage> gone = first;
    const auto panel = first->panel();
    // Drops the last reference, so the first stage is destroyed while the second is using the
    // panel. Its destruction must leave the panel's content widget in place.
    first.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_NE(panel->contentWidget(), nullptr);
    second->close();
}

TEST_F(WindowTilingOverlayStageTest, AStoppedWaitForPresentationAnswersAtOnceWithoutAFrame)
{
    // A run superseded while its stage is not yet seen on screen ends without waiting for the
    // next display frame, so its successor is not held back.
    auto stage = makeStage(items());
    stage->show();
    stage->startAnimation(0.3);
    std::stop_source stop;
    std::optional<bool> presented;
    into(stage->waitForPresentation([] { return true; }, stop.get_token()), &presented);
    EXPECT_FALSE(presented);
    // The answer must arrive inside this call: the next line reads it without advancing the
    // scheduler.
    stop.request_stop();
    EXPECT_EQ(presented, std::optional(false));
    // Two refreshes pass, enough for a late frame to turn up. The stopped wait must not be
    // confirmed by it, yet the stage itself stays presented until it is closed.
    scheduler.advance(1.0 / 30);
    EXPECT_FALSE(stage->hasConfirmedPresentation());
    EXPECT_TRUE(stage->isPresented());
    stage->close();
}

TEST_F(WindowTilingOverlayStageTest, ProxiesMoveFromTheirSourcesToTheirTilesTogether)
{
    const QList<Item> list = items();
    const auto stage = makeStage(list);
    stage->show();
    EXPECT_TRUE(stage->panel()->isVisible());
    stage->startAnimation(0.3);
    // Not yet seen on screen: every proxy counts as where it started.
    const auto shown = stage->visibleAccessibilityFrames();
    for (const Item &item : list) {
        EXPECT_EQ(shown.value(item.windowID), item.source);
        // The model takes the destination as soon as the motion starts, and the animation carries
        // the visible part. The model alone therefore can't tell where a proxy shows, which is why
        // the visible frames above still give the sources.
        EXPECT_EQ(stage->proxyLayer(item.windowID)->model().frame(), toStage(item.destination));
        EXPECT_TRUE(stage->proxyLayer(item.windowID)->animation(Stage::motionKey));
    }
    const auto first = stage->motionCompletion();
    stage->startAnimation(0.3); // again: from the model frames, the destinations
    // Starting again replaces the running motion, so whoever waits on the first completion is told
    // false at once instead of being left waiting.
    EXPECT_EQ(first->result(), std::optional(false));
    for (const Item &item : list)
        EXPECT_EQ(stage->animationStarts().value(item.windowID), toStage(item.destination));

    std::optional<bool> finished;
    into(stage->waitForMotion(), &finished);
    scheduler.advance(0.5);
    scheduler.runUntilIdle();
    EXPECT_EQ(finished, std::optional(true));
    stage->close();
}

// A stage with no proxy to move (no image came for any item) ends its motion at once: nothing
// else would report it.
TEST_F(WindowTilingOverlayStageTest, AMotionWithNothingToMoveEndsAtOnce)
{
    const QList<Item> list = items();
    const Platform::Screen s = screen();
    const auto stage = WindowTilingOverlayStage::make(
        {overlays, desktop.windowServer(), scheduler, &stagePanels, desktop.primaryHeight(), s.visibleFrame, {}},
        {s, list, QImage(), {}, {}, {}});
    stage->show();
    stage->startAnimation(0.3);
    std::optional<bool> finished;
    into(stage->waitForMotion(), &finished);
    // A hundredth of a second is far less than the 0.3 of the motion, so the completion can't have
    // come from the motion running its time.
    scheduler.advance(0.01);
    EXPECT_EQ(finished, std::optional(true));
    stage->close();
}

TEST_F(WindowTilingOverlayStageTest, TheRevealFadesOnlyWhereContentIsStale)
{
    // The expected fade is no fixed share of the motion: 0.12 of 0.3 is two fifths, while 0.03 of
    // 0.05 is three fifths. With no motion there is still a fade of one refresh, 1/60, even though
    // the sizes are unchanged.
    struct Case {
        const char *name;
        bool sameSizes;
        double duration;
        double fade; // 0: retired at once
    };
    const Case cases[] = {
        {"every window kept its size", true, 0.3, 0},
        {"a window changed size", false, 0.3, 0.12},
        {"a short motion and a changed size", false, 0.05, 0.03},
        {"no motion", true, 0, 1.0 / 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Item> list = items();
        if (c.sameSizes) {
            for (Item &item : list)
                item.destination.size = item.source.size;
        }
        const auto stage = moving(list, c.duration);
        // Each window is reported on its tile before the reveal, so the cases differ only in
        // motion length and in whether the size changed.
        landAll(*stage, list);
        const double start = scheduler.now();
        bool revealed = false;
        // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
        // into the coroutine frame and live through the suspension, whereas captures would belong
        // to the temporary lambda, which is gone once this statement ends.
        [](std::shared_ptr<Stage> s, bool *done) -> QCoro::Task<> {
            co_await s->reveal();
            *done = true;
        }(stage, &revealed);
        const double fade = c.fade;
        EXPECT_EQ(stage->isRevealRetired(), fade == 0);
        // The model opacity drops to 0 at once in all cases. Where there is a fade, only the
        // animation keeps the stage visible for that time, so a case without a fade must have no
        // such animation.
        EXPECT_DOUBLE_EQ(stage->root()->model().opacity, 0);
        EXPECT_EQ(stage->root()->animation(QStringLiteral("reveal")) != nullptr, fade > 0);
        // Steps of one millisecond keep the measured time within the tolerance of 1.5 milliseconds
        // checked below. A step of a whole refresh would be too coarse to tell 0.03 from its
        // neighbours.
        while (!revealed)
            scheduler.advance(0.001);
        EXPECT_NEAR(scheduler.now() - start, fade, 0.0015);
        stage->close();
    }
}

TEST_F(WindowTilingOverlayStageTest, LandedWindowsAreFreshOnlyAtTheirSize)
{
    QList<Item> list = items();
    list[0].destination.size = list[0].source.size; // keeps its size
    const auto stage = moving(list);
    QList<QMap<QString, QString>> reports;
    const auto diagnose = [&](QMap<QString, QString> d) { reports << d; };
    // Three reports for a window that keeps its size: 5 points off its tile is refused, the exact
    // tile is refused when the run is no longer current, and 2 points off is accepted. None of
    // them produces a diagnosis, as the single report counted further down shows.
    stage->trackTargetRender(
        list[0].windowID, list[0].destination.offsetBy(5, 0), [] { return true; }, diagnose);
    stage->trackTargetRender(
        list[0].windowID, list[0].destination, [] { return false; }, diagnose);
    EXPECT_TRUE(stage->freshRenders().isEmpty()); // off its tile, or for a run no longer current
    stage->trackTargetRender(
        list[0].windowID, list[0].destination.offsetBy(2, 0), [] { return true; }, diagnose);
    EXPECT_EQ(stage->freshRenders(), QSet<std::uint32_t>{list[0].windowID});
    // A resized window needs live content; without it the capture is reported missed.
    stage->trackTargetRender(
        list[1].windowID, list[1].destination, [] { return true; }, diagnose);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0],
              (QMap<QString, QString>{{"window_id", QString::number(list[1].windowID)}, {"result", "capture_missed"}}));
    // Freshness can be taken back: after this call the window counts as not rendered, although it
    // had landed.
    stage->invalidateTargetRender(list[0].windowID);
    EXPECT_TRUE(stage->freshRenders().isEmpty());
    stage->close();
}

TEST_F(WindowTilingOverlayStageTest, FreezingDuringTheFadeShowsTheStageAgain)
{
    const QList<Item> list = items();
    const auto stage = moving(list);
    // Passes the 0.3 of the motion, so the reveal that follows starts from a stage at rest.
    scheduler.advance(0.4);
    [](std::shared_ptr<Stage> s) -> QCoro::Task<> { co_await s->reveal(); }(stage);
    scheduler.advance(0.02);
    ASSERT_TRUE(stage->root()->animation(QStringLiteral("reveal")));
    // Only 0.02 into the fade the stage can still be saved: its opacity returns to 1 and it may be
    // reserved for the next run. Once the fade is over, as in the second half, the same call must
    // not bring it back.
    stage->freezeForRetarget();
    EXPECT_DOUBLE_EQ(stage->root()->model().opacity, 1);
    EXPECT_TRUE(stage->canBeReservedForRetarget());

    scheduler.runUntilIdle();
    [](std::shared_ptr<Stage> s) -> QCoro::Task<> { co_await s->reveal(); }(stage);
    scheduler.advance(0.5);
    stage->freezeForRetarget(); // after the fade: stays gone
    EXPECT_DOUBLE_EQ(stage->root()->model().opacity, 0);
    EXPECT_FALSE(stage->canBeReservedForRetarget());
    stage->close();
}

TEST_F(WindowTilingOverlayStageTest, CoverageOnlyGrows)
{
    const QList<Item> list = items();
    const auto stage = moving(list);
    const std::uint32_t id = list[0].windowID;
    const auto records = [&] { return stage->retainedCoverage().frames(id).size(); };
    const qsizetype initial = records();
    const Rect observed{40, 60, 500, 400};
    stage->includeObservedFrame(observed, id);
    // The path after the first report is the reference. Reporting the same frame again must
    // neither add a record nor change the mask.
    const auto path = stage->mask()->model().path;
    stage->includeObservedFrame(observed, id);
    EXPECT_EQ(records(), initial + 1);
    EXPECT_EQ(stage->mask()->model().path, path);
    stage->includeCommitCoverage(observed, observed, id);
    EXPECT_EQ(records(), initial + 1); // a write to the same frame covers that frame alone
    stage->includeObservedFrame(observed, 999); // not on the stage
    // A report for an unknown window is dropped, so the coverage still has entries for the 3
    // windows of the stage and none for 999.
    EXPECT_EQ(stage->retainedCoverage().framesByWindow.size(), 3);
    // Reports arrive in accessibility coordinates but input coverage is kept in stage coordinates,
    // hence the conversion.
    EXPECT_TRUE(stage->currentInputCoverage().value(id).contains(toStage(observed)));
    stage->close();
    stage->includeCommitCoverage(observed, {700, 100, 300, 300}, id);
    EXPECT_NE(stage->mask()->model().path, path); // the mask still follows; the shields no longer
}

// Each report re-frames the mask and the shields in the same change, painted at once: no turn of
// the loop shows the mask grown over a place the shields do not cover yet. Without carried-over
// input coverage nothing waits for the window server, so the report lists no window.
TEST_F(WindowTilingOverlayStageTest, ShieldsChangeWithTheMaskInOneChange)
{
    const QList<Item> list = items();
    const auto stage = moving(list);
    const std::uint32_t id = list[0].windowID;
    const Rect placement = screen().visibleFrame;
    int listings = 0;
    desktop.simWindowServer().setWindowListObserver([&] { ++listings; });
    // Checks mask and shield for one reported frame, grown on each side by the coverage margin,
    // since a negative inset enlarges. The mask is compared in stage coordinates. For the shield
    // the frame is moved by the screen's origin and cut to the placement frame, because shields
    // never reach beyond it.
    const auto covers = [&](const Rect &accessibility) {
        const Rect grown = toStage(accessibility).insetBy(-Stage::coverageMargin, -Stage::coverageMargin);
        const bool masked = stage->mask()->model().path->rectangles()->contains(grown);
        const Rect cocoa = grown.offsetBy(screen().frame.minX(), screen().frame.minY()).intersection(placement);
        return masked && stage->shield(id)->frame().contains(cocoa);
    };
    struct Case {
        const char *report;
        Rect reached;
        std::function<void()> make;
    };
    const Rect observed{1000, 500, 300, 200}, written{900, 600, 300, 200};
    const Case cases[] = {
        {"an observed frame", observed, [&] { stage->includeObservedFrame(observed, id); }},
        {"a correcting write", written, [&] { stage->includeCommitCoverage(written, written, id); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report);
        // The place must be uncovered beforehand, otherwise the check after the report would pass
        // without the report having done anything.
        ASSERT_FALSE(covers(c.reached));
        const std::uint64_t painted = stage->framesPainted();
        c.make();
        EXPECT_TRUE(covers(c.reached)) << "the mask and the shield together, before any turn of the loop";
        // Exactly one more paint shows that mask and shields went out together and not in two
        // steps.
        EXPECT_EQ(stage->framesPainted(), painted + 1);
        c.make();
        EXPECT_EQ(stage->framesPainted(), painted + 1) << "the same report again changes and paints nothing";
    }
    EXPECT_EQ(listings, 0);
    // The observer holds a reference to the local counter, so it has to be removed before the test
    // returns and the counter is gone.
    desktop.simWindowServer().setWindowListObserver({});
    stage->close();
}

// Carried-over input coverage goes in the same change once the window server shows the window at
// its committed frame; only then is the window list read.
TEST_F(WindowTilingOverlayStageTest, CarriedInputCoverageRetiresInTheReportThatPublishesIt)
{
    QList<Item> list = items();
    const auto stage = moving(list);
    scheduler.advance(0.1);
    // Committed where the window server does not show the windows: the carried coverage stays.
    for (Item &item : list) {
        item.source = item.source.offsetBy(40, 0);
        item.destination = item.destination.offsetBy(0, 10);
    }
    ASSERT_TRUE(stage->retarget(list, 0.3, {}, false, std::nullopt, {}));
    const std::uint32_t id = list[0].windowID;
    // Makes sure that the retarget has carried input coverage over, as the rest of the test is
    // about losing it.
    ASSERT_FALSE(stage->retainedInputCoverage().frames(id).isEmpty());
    int listings = 0;
    desktop.simWindowServer().setWindowListObserver([&] { ++listings; });
    // The list is read once, but the server shows the window 80 points away from the reported
    // frame, so the carried coverage must stay to catch input there.
    stage->includeObservedFrame(windows[0]->frame().offsetBy(80, 0), id); // not where the server shows it
    EXPECT_EQ(listings, 1);
    EXPECT_FALSE(stage->retainedInputCoverage().frames(id).isEmpty());
    // Now the report and the server agree. The carried coverage is gone when this call returns,
    // with no turn of the loop in between.
    stage->includeObservedFrame(windows[0]->frame(), id);
    EXPECT_EQ(listings, 2);
    EXPECT_TRUE(stage->retainedInputCoverage().frames(id).isEmpty());
    desktop.simWindowServer().setWindowListObserver({});
    stage->close();
}

TEST_F(WindowTilingOverlayStageTest, ARetargetStartsFromTheFrameOnThePanelNotFromTheMediaTime)
{
    QList<Item> list = items();
    const auto stage = moving(list);
    // Half-way between two refreshes: the frame painted last shows another time than the clock.
    scheduler.advance(0.1 + 0.5 / 60);
    const std::optional<double> painted = stage->lastFrameTime();
    ASSERT_TRUE(painted);
    // Half a refresh is about 8.3 milliseconds. The test needs painted time and clock to differ by
    // more than 1 millisecond, or the two sets of frames below could not be told apart.
    ASSERT_GT(std::abs(*painted - stage->mediaTime()), 0.001);
    const std::uint64_t frames = stage->framesPainted();
    QHash<std::uint32_t, Rect> shown, ahead;
    for (const Item &item : list) {
        const Layer *layer = stage->proxyLayer(item.windowID);
        // One layer is evaluated at two times: at the last painted frame, which is what the user
        // sees, and at the current clock, which is slightly further along. Starting the new motion
        // from the second would make the proxies jump.
        shown.insert(item.windowID, layer->presentation(*painted)->frame());
        ahead.insert(item.windowID, layer->presentation(stage->mediaTime())->frame());
    }
    for (Item &item : list)
        item.destination = item.destination.offsetBy(0, 10);
    ASSERT_TRUE(stage->retarget(list, 0.3, {}, false, std::nullopt, {}));
    EXPECT_EQ(stage->framesPainted(), frames); // nothing painted on the way
    for (const Item &item : list) {
        EXPECT_EQ(stage->animationStarts().value(item.windowID), shown.value(item.windowID));
        EXPECT_NE(stage->animationStarts().value(item.windowID), ahead.value(item.windowID));
    }
}

TEST_F(WindowTilingOverlayStageTest, PlainRetargetTakesOnlyTheWholeGroup)
{
    const QList<Item> list = items();
    const auto stage = moving(list);
    scheduler.advance(0.1);
    QMap<QString, QString> details;
    const auto diagnose = [&](QMap<QString, QString> d) { details = d; };

    // Without owners the call is a plain retarget, and a subset is refused without a diagnosis.
    // Passing owners, even an empty set, selects the survivor rules, where a refusal names its
    // reason.
    EXPECT_FALSE(stage->retarget(list.mid(0, 2), 0.3, {}, false, std::nullopt, diagnose));
    EXPECT_TRUE(details.isEmpty());
    EXPECT_FALSE(stage->retarget(list.mid(0, 2), 0.3, {}, false, WindowTilingStage::Owners{}, diagnose));
    EXPECT_EQ(details.value("reason"), "stage_owner_changed");
    details.clear();
    QList<Item> twice = list;
    // Three entries but only two different windows. The count alone would match the group, so
    // duplicates need a check of their own.
    twice[2] = twice[0];
    EXPECT_FALSE(stage->retarget(twice, 0.3, {}, false, std::nullopt, diagnose));
    EXPECT_EQ(details.value("reason"), "duplicate_retarget_id");
    EXPECT_EQ(details.value("retargeted"), "false");

    const auto shownBefore = stage->visibleAccessibilityFrames();
    QList<Item> again = list;
    for (Item &item : again) {
        // The new source is the old destination, which is also the model frame. A retarget that
        // started from either would jump ahead of what shows, so the starts are compared with the
        // visible frames taken just before.
        item.source = item.destination;
        item.destination = item.destination.offsetBy(0, 10);
    }
    const auto previous = stage->motionCompletion();
    ASSERT_TRUE(stage->retarget(again, 0.3, {}, true, std::nullopt, diagnose));
    EXPECT_EQ(previous->result(), std::optional(false));
    for (const Item &item : again) {
        EXPECT_EQ(stage->destinations().value(item.windowID), toStage(item.destination));
        // From where it showed, not from its old model frame (read back through accessibility
        // coordinates, so within rounding).
        const Rect start = stage->animationStarts().value(item.windowID);
        const Rect shown = toStage(shownBefore.value(item.windowID));
        EXPECT_NEAR(start.minX(), shown.minX(), 1e-9);
        EXPECT_NEAR(start.minY(), shown.minY(), 1e-9);
        EXPECT_NEAR(start.width(), shown.width(), 1e-9);
        EXPECT_NEAR(start.height(), shown.height(), 1e-9);
    }
    std::optional<bool> finished;
    into(stage->waitForMotion(), &finished);
    scheduler.advance(0.5);
    EXPECT_EQ(finished, std::optional(true));

    // A stage at opacity 0.001 is not carried.
    stage->root()->update([](LayerProperties &p) { p.opacity = 0.001; });
    scheduler.advance(0.02);
    EXPECT_FALSE(stage->canBeReservedForRetarget());
    stage->root()->update([](LayerProperties &p) { p.opacity = 0.0011; });
    scheduler.advance(0.02);
    EXPECT_TRUE(stage->canBeReservedForRetarget());
    stage->close();
}

} // namespace
} // namespace Vorazar
