/*
 * Checks the confetti burst at three levels, then the finale screen above it. The first tests call
 * the generator and the placement function with plain numbers, so no widget or clock is involved.
 * The stage tests build views at the finale step and move a virtual scheduler, which makes frame
 * times exact. The finale tests go through showFinale(), which builds the stage, activates the
 * model and hands back the chapter screen inside the view. Settings such as reduceMotion,
 * preferences and permissions are set before that call, because the first layout and the entrance
 * depend on them.
 */
#include "OnboardingStageViewFixture.h"

#include "Features/Onboarding/Views/OnboardingConfetti.h"
#include "Features/Onboarding/Views/OnboardingFinale.h"
#include "Features/Onboarding/Views/OnboardingKeycaps.h"
#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Confetti = OnboardingConfetti;

// Adds shortcuts for reaching the finale inside a stage view. A test that calls showFinale() twice
// gets a newly made stage the second time, so its model has not left yet.
class OnboardingFinaleTest : public OnboardingStageViewFixture {
protected:
    // The finale on the main display, shown now unless `show` is false.
    OnboardingFinale &showFinale(const StageTargetingOptions &targeting = {}, bool show = true)
    {
        make(Options{.start = OnboardingStep::finale, .targeting = targeting});
        model->activate();
        // The view is added hidden, so a test that passes show = false can look at the screen
        // before its entrance begins and then show it through views.front().
        auto &view = addView(0, std::nullopt, false);
        if (show)
            view.show();
        return finale(view);
    }

    static OnboardingFinale &finale(const OnboardingStageView &view)
    {
        auto *screen = dynamic_cast<OnboardingFinale *>(view.chapterScreen());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }

    static void pressReturn(OnboardingStageView &view)
    {
        // The key press has to reach an active window for the default button to take it.
        // Activation arrives as an event, so events are processed before the check. The ASSERT
        // returns from this helper alone; the calling test goes on and its own expectations then
        // fail too.
        view.activateWindow();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), &view);
        QTest::keyClick(&view, Qt::Key_Return);
    }
};

} // namespace

// --- the confetti's pieces ---

TEST(OnboardingConfettiPiecesTest, SplitMixStartsAtSeedTimesTheIncrementAndMixesLikeSplitMix64)
{
    // The state starts at 0, and a draw adds the increment before mixing. That is why the first
    // output belongs to state 0x9E3779B97F4A7C15 and not to state 0, and why the state equals the
    // increment afterwards.
    Confetti::SplitMix zero(0);
    EXPECT_EQ(zero.state, 0u);
    EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFULL) << "SplitMix64's first output for seed 0";
    EXPECT_EQ(zero.state, 0x9E3779B97F4A7C15ULL) << "the first draw uses state 0x9E3779B97F4A7C15";
    EXPECT_EQ(Confetti::SplitMix(3).state, 3 * 0x9E3779B97F4A7C15ULL) << "modulo 2^64";

    // unit() is the top 53 bits of the same draw.
    Confetti::SplitMix a(7);
    // A second generator with the same seed is needed because a draw advances the state. Shifting
    // right by 11 leaves 64 - 11 = 53 bits, and 9007199254740992 is 2^53, so the quotient is exact
    // in a double and lies in [0, 1). Exact equality is therefore a fair check.
    Confetti::SplitMix b(7);
    EXPECT_EQ(a.unit(), double(b.next() >> 11) / 9007199254740992.0);
}

TEST(OnboardingConfettiPiecesTest, EveryPieceComesFromItsIndexWithinItsRanges)
{
    const QList<Confetti::Piece> pieces = Confetti::makePieces();
    ASSERT_EQ(pieces.size(), 140);
    EXPECT_EQ(pieces, Confetti::makePieces()) << "two constructions give identical lists";
    QSet<int> colours;
    for (int n = 0; n < pieces.size(); ++n) {
        SCOPED_TRACE(n);
        const auto &piece = pieces[n];
        // A piece is a function of its index alone: building piece n by itself gives the same
        // values as the list does. This lets the burst look the same on each run and needs no
        // stored random state.
        EXPECT_EQ(piece, Confetti::Piece(std::uint64_t(n)));
        EXPECT_TRUE(piece.vx >= -1 && piece.vx < 1);
        // Negative means upward, as y grows downward. The open end is the lower one here, unlike
        // the other ranges, so -0.8 can occur and -2.2 cannot.
        EXPECT_TRUE(piece.vy > -2.2 && piece.vy <= -0.8);
        EXPECT_TRUE(piece.spin >= -8 && piece.spin < 8);
        EXPECT_TRUE(piece.delay >= 0 && piece.delay < 0.25);
        EXPECT_TRUE(piece.width >= 8 && piece.width < 18);
        EXPECT_TRUE(piece.height >= 6 && piece.height < 14);
        EXPECT_TRUE(piece.color >= 0 && piece.color < 7);
        colours.insert(piece.color);
    }
    // The loop has already limited the colours to 0 to 6, so seven distinct values mean that no
    // palette entry is left out.
    EXPECT_EQ(colours.size(), 7) << "all seven colours show";
    EXPECT_NE(pieces[0], pieces[1]);
}

TEST(OnboardingConfettiPiecesTest, AFrameDrawsOnlyPiecesThatLeftAndHaveNotFallenOffWithinTheBurst)
{
    const QList<Confetti::Piece> pieces = Confetti::makePieces();
    const QSizeF canvas(1440, 900);
    // The piece that leaves last.
    const auto late = std::ranges::max_element(pieces, {}, &Confetti::Piece::delay) - pieces.begin();
    // Used as a time on the burst's clock: a piece's own time is t = elapsed - delay, so at this
    // moment the last piece is at t = 0 while the others are already under way.
    const double lastDelay = pieces[late].delay;

    struct Case {
        const char *name;
        double elapsed;
        QSizeF canvas;
        qsizetype expected; // -1: some, but not every piece
    };
    // The two late cases use a canvas 1e7 high so that falling off cannot explain the empty
    // result; the 4.5 s limit must. The last case is the reverse: at 3 s the burst still runs, but
    // even a piece with the extreme vy of -2.2 and a delay of 0.25 has t = 2.75 and y = 378 -
    // 2722.5 + 3403.1, about 1059, beyond 900 + 40.
    const Case cases[] = {
        {"at the start nothing has left", 0, canvas, 0},
        {"once every delay has passed every piece flies", lastDelay + 0.01, canvas, 140},
        {"at 4.5 s nothing is drawn", 4.5, QSizeF(1440, 1e7), 0},
        {"nor later", 6, QSizeF(1440, 1e7), 0},
        {"near the end pieces have fallen 40 points below the bottom", 3, canvas, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Confetti::placements(pieces, c.elapsed, c.canvas).size(), c.expected);
    }

    // Just before the last piece leaves, it alone is missing (t ≤ 0 is not drawn).
    const auto before = Confetti::placements(pieces, lastDelay, canvas);
    // 139 also shows that the longest delay belongs to one piece and that no early piece has
    // fallen off yet.
    EXPECT_EQ(before.size(), 139);
    EXPECT_TRUE(std::ranges::none_of(before, [&](const auto &p) { return p.index == late; }));
}

TEST(OnboardingConfettiPiecesTest, APieceMovesFromJustAboveTheMiddleUnderGravityAndFadesOutByFourSeconds)
{
    // Checks the motion by formula for one piece. Speeds are in half canvases per second, 500
    // across and 400 down here, while gravity adds 450 t² points whatever the canvas size. At t =
    // 0.5 a vy of -1 would give y = 336 - 200 + 112.5 = 248.5. Opacity falls by 0.25 a second,
    // hence 1 - 0.125 = 0.875.
    const QList<Confetti::Piece> pieces = Confetti::makePieces();
    const Confetti::Piece &piece = pieces[0];
    const QSizeF canvas(1000, 800);
    const double t = 0.5;
    const auto shown = Confetti::placements(pieces, piece.delay + t, canvas);
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_EQ(shown.first().index, 0);
    EXPECT_NEAR(shown.first().centre.x(), 500 + piece.vx * t * 500, 1e-9);
    EXPECT_NEAR(shown.first().centre.y(), 0.42 * 800 + piece.vy * t * 400 + 450 * t * t, 1e-9);
    EXPECT_NEAR(shown.first().angle, piece.spin * t, 1e-9);
    EXPECT_NEAR(shown.first().opacity, 0.875, 1e-9);

    // At t = 4 s the opacity has reached 0 (on a canvas tall enough to keep the piece).
    const auto late = Confetti::placements(pieces, piece.delay + 4, QSizeF(1000, 1e7));
    // The piece is still listed at zero opacity, since its elapsed time stays below 4.5 s. On this
    // canvas it is also far above the top edge by now, so leaving upward does not drop a piece;
    // falling below the bottom does.
    ASSERT_EQ(late.first().index, 0);
    EXPECT_NEAR(late.first().opacity, 0, 1e-9);

    // A piece is dropped once y reaches H + 40, whatever its opacity.
    const double h = 800;
    // Repeats the vertical formula to find, in steps of 0.01 s, the first time at which y is 840
    // or more. With vy = -1 that is t = 1.60: y is about 838 at 1.59 and 848 at 1.60.
    const auto reach = [&](double tt) { return 0.42 * h + piece.vy * tt * 0.5 * h + 450 * tt * tt; };
    double fallen = 0.01;
    while (reach(fallen) < h + 40)
        fallen += 0.01;
    // Guards the test itself: the piece must still be visible by opacity, or its absence below
    // would not prove that position removed it. At t = 1.60 the opacity is 0.6.
    ASSERT_GT(1 - 0.25 * fallen, 0);
    const auto dropped = Confetti::placements(pieces, piece.delay + fallen, canvas);
    EXPECT_TRUE(dropped.isEmpty() || dropped.first().index != 0);
}

// --- the confetti on the stage ---

TEST_F(OnboardingFinaleTest, TheBurstPlaysBehindTheFinaleOnTheMainDisplayOnlyAndNotUnderReduceMotion)
{
    make(Options{.start = OnboardingStep::finale, .targeting = {.displays = 2}});
    model->activate();
    auto &main = addView(0);
    auto &second = addView(1);
    ASSERT_NE(main.confetti(), nullptr);
    EXPECT_EQ(second.confetti(), nullptr);
    // The backdrop layer as parent keeps the burst behind the finale, and the mouse attribute lets
    // clicks pass through to what lies beneath it.
    EXPECT_EQ(main.confetti()->parentWidget(), main.layer(OnboardingStageLayer::backdrop));
    EXPECT_EQ(main.confetti()->geometry(), main.rect());
    EXPECT_TRUE(main.confetti()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A new view is added for each condition, as the checks are about whether a view has confetti
    // when it is created at that step.
    reduceMotion = true;
    makeActive(OnboardingStep::finale);
    EXPECT_EQ(addView(0).confetti(), nullptr);

    // Motion is allowed again, so the missing confetti can only come from the step being welcome
    // and not the finale.
    reduceMotion = false;
    makeActive(OnboardingStep::welcome);
    EXPECT_EQ(addView(0).confetti(), nullptr);
}

TEST_F(OnboardingFinaleTest, TheBurstStartsWhenItComesOnScreenDrawsEachRefreshAndStopsAfterFourAndAHalfSeconds)
{
    makeActive(OnboardingStep::finale);
    auto &view = addView(0, std::nullopt, false);
    Confetti *confetti = view.confetti();
    ASSERT_NE(confetti, nullptr);
    // Three seconds pass while the view is hidden. If the clock began at creation, more than half
    // of the burst would be gone by the time it shows; the start must equal the media time of
    // show() instead.
    scheduler.advance(3);
    EXPECT_FALSE(confetti->isRunning()) << "nothing runs before it shows";

    view.show();
    EXPECT_EQ(confetti->start(), scheduler.mediaTime());
    EXPECT_TRUE(confetti->isRunning());
    scheduler.advance(1);
    // Elapsed time is that of the last frame, so it may lag the clock by up to one refresh of 1/60
    // s.
    EXPECT_NEAR(confetti->elapsed(), 1, 1.0 / 60);
    const auto shown = confetti->placements();
    ASSERT_EQ(shown.size(), 140);

    // The frame shows the pieces in their colours.
    const QImage image = confetti->grab().toImage();
    const auto &first = shown.first();
    const QColor drawn = image.pixelColor(first.centre.toPoint());
    const QColor colour = Confetti::paletteColor(confetti->pieces()[first.index].color);
    EXPECT_GT(drawn.alpha(), 0);
    EXPECT_NEAR(drawn.redF() / drawn.alphaF(), colour.redF(), 0.25);

    // 1 + 3.6 = 4.6 s since the start, just past the 4.5 s limit.
    scheduler.advance(3.6);
    EXPECT_FALSE(confetti->isRunning()) << "the burst is over: the link stops";
    EXPECT_TRUE(confetti->placements().isEmpty());
}

// --- the finale ---

TEST_F(OnboardingFinaleTest, WithNothingLearnedAndNoDragFeatureTheCardIsEmptyAtItsWidthAndMargins)
{
    // Both sources of rows have to be off for an empty card: the master switch removes the learned
    // shortcuts, and the targeting options below remove the drag summary.
    preferences->masterEnabled = false; // nothing learned
    auto &screen = showFinale({.edgeSnap = false, .island = false});
    settle();
    EXPECT_EQ(screen.titleLabel()->text(), "Practice complete.");
    EXPECT_EQ(screen.rowCount(), 0);
    EXPECT_EQ(screen.dragSummaryRow(), nullptr);
    // With no rows inside, the height of 52 is vertical margin alone, while the width of 560 is
    // the same as for a filled card.
    EXPECT_EQ(screen.card()->size(), QSize(560, 52));
}

// Compares the card with the model's own lists instead of fixed names, so a change of the default
// shortcuts does not break it as long as two or more are assigned.
TEST_F(OnboardingFinaleTest, TheCardListsTheLearnedShortcutsWithSmallStillKeycapsThenTheDragLine)
{
    auto &screen = showFinale();
    settle();
    const auto learned = model->learnedShortcuts();
    ASSERT_GE(learned.size(), 2) << "the default shortcuts are assigned";
    ASSERT_EQ(screen.rowCount(), learned.size());
    for (qsizetype i = 0; i < learned.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(screen.rowTitle(i), learned[i].title);
        const auto *keycaps = screen.rowKeycaps(i);
        EXPECT_EQ(keycaps->shortcut(), learned[i].shortcut);
        EXPECT_EQ(keycaps->capSize(), 16);
        // Keycaps on the card illustrate the shortcut and do not react to input, so the first cap
        // stays unlit.
        EXPECT_FALSE(keycaps->isCapLit(0));
        EXPECT_EQ(keycaps->size(), keycaps->sizeHint()) << "at their ideal size";
        if (i > 0) {
            EXPECT_LT(screen.row(i - 1)->y(), screen.row(i)->y()) << "in list order";
        }
    }
    ASSERT_NE(screen.dragSummaryRow(), nullptr);
    EXPECT_EQ(screen.dragSummaryText(), *model->practiceTargets().dragSummary());
    EXPECT_GT(screen.dragSummaryRow()->y(), screen.row(screen.rowCount() - 1)->y()) << "the last row";
    EXPECT_EQ(screen.card()->width(), 560);
}

TEST_F(OnboardingFinaleTest, TheRowsSlideInOneAfterAnotherOnceAndTheDragLineShowsAtOnce)
{
    // Kept hidden so that the rows can be checked before the reveal, which show() triggers.
    auto &screen = showFinale({}, false);
    ASSERT_GE(screen.rowCount(), 3);
    EXPECT_FALSE(screen.isRevealed());
    views.front()->show();
    ASSERT_TRUE(screen.isRevealed());
    EXPECT_TRUE(OnboardingStageLayerEffect::lookOf(*screen.dragSummaryRow()).isIdentity()) << "no animation of its own";

    // Read right after show(), because the row delays count from the reveal. Until its delay is
    // over a row is fully transparent and 12 points from its place.
    const double start = scheduler.mediaTime();
    for (qsizetype i = 0; i < screen.rowCount(); ++i) {
        EXPECT_EQ(screen.rowOpacity(i), 0);
        EXPECT_EQ(screen.rowOffset(i), 12);
    }
    // Row i waits 0.35 + 0.07 i seconds.
    scheduler.advance(start + 0.35 + 0.07 + 0.03 - scheduler.mediaTime());
    // The clock now stands 0.45 s after the reveal. Row 0 began at 0.35 and is 0.10 s in, row 1
    // began at 0.42 and is 0.03 s in, and row 2 waits until 0.49, so the three show the stagger in
    // a single frame.
    EXPECT_GT(screen.rowOpacity(0), screen.rowOpacity(1));
    EXPECT_GT(screen.rowOpacity(1), 0);
    EXPECT_EQ(screen.rowOpacity(2), 0);
    EXPECT_LT(screen.rowOffset(0), screen.rowOffset(1));
    EXPECT_NEAR(OnboardingStageLayerEffect::lookOf(*screen.row(1)).offset.y(), screen.rowOffset(1), 1)
        << "as drawn at the last frame";

    settle();
    for (qsizetype i = 0; i < screen.rowCount(); ++i) {
        EXPECT_EQ(screen.rowOpacity(i), 1);
        EXPECT_NEAR(screen.rowOffset(i), 0, 1e-3);
    }
    EXPECT_FALSE(screen.isAnimating());

    // Showing it again does not replay the entrance.
    views.front()->hide();
    views.front()->show();
    // Checked with no time advanced after show(): a replayed entrance would put the opacity back
    // to 0 here.
    EXPECT_EQ(screen.rowOpacity(0), 1);
}

TEST_F(OnboardingFinaleTest, UnderReduceMotionTheRowsShowUnshiftedWithoutAnimation)
{
    // Set before the screen is built and shown. No settle() follows, so the final values must
    // already hold right after show().
    reduceMotion = true;
    auto &screen = showFinale();
    ASSERT_GT(screen.rowCount(), 0);
    for (qsizetype i = 0; i < screen.rowCount(); ++i) {
        EXPECT_EQ(screen.rowOpacity(i), 1);
        EXPECT_EQ(screen.rowOffset(i), 0);
        EXPECT_TRUE(OnboardingStageLayerEffect::lookOf(*screen.row(i)).isIdentity());
    }
    EXPECT_FALSE(screen.isAnimating());
}

TEST_F(OnboardingFinaleTest, TheScreenRecordingPromptShowsOnlyWhileItIsOffAndTheButtonAsksForIt)
{
    // The permission is turned off before the screen is made, so the prompt is part of the first
    // layout. The checks below then fix the order from top to bottom: card, prompt, buttons.
    simPermissions.setScreenCaptureAllowed(false);
    auto &screen = showFinale();
    settle();
    ASSERT_NE(screen.screenRecordingPrompt(), nullptr);
    EXPECT_EQ(screen.turnOnScreenRecordingButton()->text(), "Turn On Screen Recording");
    EXPECT_LT(screen.card()->geometry().bottom(), screen.screenRecordingPrompt()->y());
    EXPECT_LT(screen.screenRecordingPrompt()->geometry().bottom(), screen.startUsingButton()->parentWidget()->y());

    // The user grants it in the system's prompt: the prompt goes, the buttons follow the card.
    simPermissions.setGrantsOnPrompt(true);
    // Taken as a baseline so that the test counts just the request made by this click.
    const int prompts = simPermissions.screenCapturePromptCount();
    screen.turnOnScreenRecordingButton()->click();
    EXPECT_EQ(simPermissions.screenCapturePromptCount(), prompts + 1);
    settle();
    EXPECT_TRUE(permissions->screenRecordingGranted.value());
    EXPECT_EQ(screen.screenRecordingPrompt(), nullptr);
    // QRect::bottom() is y + height - 1, so the + 1 gives the real lower edge of the card. The row
    // of buttons sits 30 below it once the prompt no longer takes up space.
    EXPECT_EQ(screen.startUsingButton()->parentWidget()->y(), screen.card()->geometry().bottom() + 1 + 30);
    EXPECT_TRUE(finishCalls.isEmpty());
}

TEST_F(OnboardingFinaleTest, ReturnStartsUsingVorazarAndOpenSettingsLeavesForTheSettings)
{
    auto &screen = showFinale();
    settle();
    EXPECT_EQ(screen.defaultButton(), screen.startUsingButton());
    EXPECT_EQ(screen.startUsingButton()->text(), "Start Using Vorazar");
    // Return is sent to the view, not to the button, so this covers the route through the screen's
    // default button. The value passed on finishing tells the two exits apart: false for starting
    // to use the app, true for opening the settings.
    pressReturn(*views.front());
    EXPECT_EQ(finishCalls, QList<bool>{false});
    EXPECT_TRUE(model->isLeaving.value());

    finishCalls.clear();
    auto &again = showFinale();
    settle();
    again.openSettingsButton()->click();
    EXPECT_EQ(finishCalls, QList<bool>{true});
    // Once the model is leaving, a further click on either exit must not finish a second time, so
    // the list keeps its single entry.
    again.startUsingButton()->click();
    EXPECT_EQ(finishCalls, QList<bool>{true}) << "already leaving";
}
