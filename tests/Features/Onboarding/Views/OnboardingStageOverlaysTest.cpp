/*
 * Checks when the overlays of the onboarding stage show, where they sit and how they move. A test
 * sets the model's state, calls sync() so the views take it in at once, and then asks a view for
 * its layers; has() is true while a layer's widget exists. Time runs on the fixture's scheduler,
 * so advance(0.1) stops an animation partway and settle() plays it to its end. Tests with two
 * views check that an overlay stays on the display it belongs to.
 */
#include "OnboardingStageViewFixture.h"

#include "Features/Onboarding/Views/OnboardingIslandMarks.h"
#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Layer = OnboardingStageLayer;

} // namespace

// Adds nothing to the fixture; googletest takes the suite's name from this type.
class OnboardingStageOverlaysTest : public OnboardingStageViewFixture {};

TEST_F(OnboardingStageOverlaysTest, TheTitleCardShowsOnlyAtTheFirstTaskAndTheCoachCardWaitsForTheIntroduction)
{
    // Starting at the welcome makes the jump a real chapter change, which raises the introduction
    // and its title card.
    auto &stage = makeActive(OnboardingStep::welcome);
    auto &view = addView(0);
    stage.jump(OnboardingStep::keyboard);
    sync();
    EXPECT_TRUE(has(view, Layer::chapterTitle));
    EXPECT_FALSE(has(view, Layer::coachCard));
    passIntroduction();
    // The title card has to be gone once its exit has played out, so its absence is checked after
    // settling.
    settle();
    EXPECT_FALSE(has(view, Layer::chapterTitle));
    EXPECT_TRUE(has(view, Layer::coachCard));

    // A copy is changed and assigned back. Index 1 is the second task, which rules out the title
    // card even with an introduction showing, while that introduction holds back the coach card.
    auto progress = *stage.progress.value();
    progress.index = 1;
    stage.progress = progress;
    stage.introducing = OnboardingLesson::keyboard; // an introduction raised later in the lesson
    sync();
    EXPECT_FALSE(has(view, Layer::chapterTitle));
    EXPECT_FALSE(has(view, Layer::coachCard));
}

TEST_F(OnboardingStageOverlaysTest, TheCompleteCardHidesTheCoachCard)
{
    auto &stage = practise(OnboardingStep::keyboard);
    auto &view = addView(0);
    stage.completedLesson = OnboardingLesson::keyboard;
    sync();
    EXPECT_TRUE(has(view, Layer::lessonComplete));
    EXPECT_FALSE(has(view, Layer::coachCard));
    // The card is for looking at; pointer events pass it by and reach what lies below.
    EXPECT_TRUE(view.layer(Layer::lessonComplete)->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(OnboardingStageOverlaysTest, TheResumeNoteSitsUnderTheMenuBar)
{
    auto &stage = practise(OnboardingStep::keyboard);
    auto &view = addView(0);
    stage.showsResumeNote = true;
    sync();
    ASSERT_TRUE(has(view, Layer::resumeNote));
    const QRect note = view.layer(Layer::resumeNote)->geometry();
    // The menu bar is 24 points high, and the note keeps a gap of 14 below it.
    EXPECT_EQ(note.top(), 24 + 14);
    // Half of the 1440-point display. QRect::center() rounds to whole points, hence the tolerance
    // of 1.
    EXPECT_NEAR(note.center().x(), 720, 1);
}

TEST_F(OnboardingStageOverlaysTest, TheIslandTargetShowsOnTheLessonDisplayOnlyWhileTheIslandIsClosed)
{
    auto &stage = practise(OnboardingStep::snapIsland, 2);
    auto &main = addView(0);
    auto &second = addView(1);
    ASSERT_TRUE(stage.islandCoaching());
    ASSERT_TRUE(has(main, Layer::islandTarget));
    EXPECT_FALSE(has(second, Layer::islandTarget)) << "not the lesson display";
    // The target's own frame; its glow reaches beyond it.
    const double glow = OnboardingIslandTarget::glowMargin;
    const QRectF target = QRectF(main.layer(Layer::islandTarget)->geometry()).adjusted(glow, glow, -glow, -glow);
    // Measured without the glow, the target starts 6 points below the 24-point menu bar.
    EXPECT_EQ(target.top(), 24 + 6);
    EXPECT_GE(target.height(), 56);
    EXPECT_EQ(main.zIndex(Layer::islandTarget), 14);
    // It breathes while shown.
    EXPECT_TRUE(main.islandTargetPulse().isPulsing());
    EXPECT_FALSE(second.islandTargetPulse().isActive());
    // Moves the scheduler's clock partway into a breath, where the opacity has left 1.
    scheduler.advance(0.1);
    const double breath = OnboardingStageLayerEffect::lookOf(main.islandTarget()).opacity;
    EXPECT_LT(breath, 1);
    EXPECT_NEAR(breath, main.islandTargetPulse().currentOpacity(), 0.05);

    stage.islandOpenDisplay = 0;
    sync();
    EXPECT_FALSE(has(main, Layer::islandTarget)) << "the island is open";
    EXPECT_FALSE(main.islandTargetPulse().isActive());
    // The pulse stops with the target and leaves full opacity behind, so no half-faded look
    // remains on the widget.
    EXPECT_EQ(OnboardingStageLayerEffect::lookOf(main.islandTarget()).opacity, 1);
    // The island is closed again first, so the introduction is the one thing left that can hide
    // the target.
    stage.islandOpenDisplay = std::nullopt;
    stage.introducing = OnboardingLesson::snapIsland;
    sync();
    EXPECT_FALSE(has(main, Layer::islandTarget)) << "an introduction shows";
}

TEST_F(OnboardingStageOverlaysTest, TheThirdsOutlineShowsOnlyWhereTheIslandIsOpenForPickAThird)
{
    auto &stage = practise(OnboardingStep::snapIsland, 2);
    auto &main = addView(0);
    auto &second = addView(1);
    auto progress = *stage.progress.value();
    // Looked up instead of fixed, so the order of the tasks may change. indexOf gives -1 for a
    // missing task, and the assertion stops the test before that is used as an index.
    const auto third = progress.tasks.indexOf(OnboardingTask::of(OnboardingTask::Kind::islandThird));
    ASSERT_GE(third, 0);
    // The island is open but the first task is current, which shows that an open island alone is
    // not enough.
    stage.islandOpenDisplay = 0;
    sync();
    EXPECT_FALSE(has(main, Layer::thirdsOutline)) << "another task";

    progress.index = int(third);
    stage.progress = progress;
    sync();
    ASSERT_TRUE(has(main, Layer::thirdsOutline));
    EXPECT_FALSE(has(second, Layer::thirdsOutline));
    EXPECT_TRUE(main.tilesOutlinePulse().isPulsing());
    // The view asks for this flag through a lambda, so the running pulse notices the change at a
    // later scheduler step and needs no new view.
    reduceMotion = true;
    scheduler.advance(0.1);
    EXPECT_FALSE(main.tilesOutlinePulse().isPulsing()) << "still under reduced motion";
    EXPECT_EQ(OnboardingStageLayerEffect::lookOf(main.tilesOutline()).opacity, 1);
    const auto tiles = stage.targeting.value().islandTilesFrame(OnboardingTask::thirds(), 0);
    ASSERT_TRUE(tiles);
    const double glow = OnboardingTilesOutline::glowMargin;
    // The layer is larger than the outline by the glow margin, and the outline lies 5 points
    // outside the tiles on each side. local() brings the tiles' global frame into this view first.
    EXPECT_EQ(QRectF(main.layer(Layer::thirdsOutline)->geometry()).adjusted(glow, glow, -glow, -glow),
              main.local(*tiles).adjusted(-5, -5, 5, 5));
}

TEST_F(OnboardingStageOverlaysTest, TheSwitcherKeepsThreeHundredBesideTheConfigurationPanel)
{
    struct Case {
        double width;
        bool controls;
        double expected;
    };
    // With the panel showing, the width is the larger of 300 and the display's width less 528:
    // 1440 leaves 912, while 800 would leave 272 and so gets 300. Without the panel the switcher
    // has all 800.
    for (const Case c : {Case{1440, true, 1440 - 528}, Case{800, true, 300}, Case{800, false, 800}}) {
        QList<OnboardingDisplay> displays{OnboardingDisplay{Rect(0, 0, c.width, 700), 24}};
        make(Options{.configuration = PracticeConfigurationFeature::switcher});
        // Replaces the displays of the fresh model with the one of this case, before a view is
        // built on them.
        model->updateGeometry(OnboardingDragTargeting(displays, {}, {}, true, true, false, true));
        views.clear();
        auto &view = addView(0);
        view.setConfigurationControlsVisible(c.controls);
        // The session is set directly, so the test needs no key presses to open the switcher.
        model->switcher = OnboardingSwitcherSession{{OnboardingSampleApp::notes, OnboardingSampleApp::mail}, 0, 1};
        sync();
        ASSERT_TRUE(has(view, Layer::switcher));
        const QRectF bounds = view.local(model->workspace.value().bounds());
        const QRect frame = view.layer(Layer::switcher)->geometry();
        EXPECT_EQ(frame.width(), int(c.expected)) << c.width;
        EXPECT_EQ(frame.left(), int(bounds.left()));
    }
}

// The suffix follows the chapter's label in the accessible name and is empty where there is no
// state to tell. The opacity is compared in the first of the two tests below.
struct StagePillExpectation {
    OnboardingStep step;
    bool enabled;
    double opacity;
    QString suffix;
};

TEST_F(OnboardingStageOverlaysTest, WithoutAccessibilityLaterChaptersAreDimmedAndDisabled)
{
    desktop.setAccessibilityTrusted(false);
    // The permissions object has to read the changed desktop state before the stage is made from
    // it.
    permissions->refresh();
    auto &stage = makeActive(OnboardingStep::welcome);
    auto &view = addView(0);
    const auto chapters = stage.flow.value().chapters();
    // The current chapter is disabled but keeps full opacity; dimming to 0.45 marks the chapters
    // that can't be reached yet.
    for (const auto &e : {StagePillExpectation{OnboardingStep::welcome, false, 1, QStringLiteral(", current")},
                          StagePillExpectation{OnboardingStep::permissions, true, 1, QString()},
                          StagePillExpectation{OnboardingStep::keyboard, false, 0.45, QString()},
                          StagePillExpectation{OnboardingStep::finale, false, 0.45, QString()}}) {
        // Pills come in the order of the chapters, so a chapter's index finds its pill.
        const auto *pill = view.menuBar().pills()[chapters.indexOf(e.step)];
        EXPECT_EQ(pill->isEnabled(), e.enabled) << toString(e.step).toStdString();
        EXPECT_EQ(pill->opacity(), e.opacity) << toString(e.step).toStdString();
        EXPECT_EQ(pill->accessibleName(), label(e.step) + e.suffix);
        EXPECT_EQ(pill->toolTip(), label(e.step));
    }
}

TEST_F(OnboardingStageOverlaysTest, ChapterPillsNameTheirStateAndPressOnlyWhereTheyMay)
{
    auto &stage = practise(OnboardingStep::switcher);
    auto &view = addView(0);
    const auto chapters = stage.flow.value().chapters();
    // The same pointers are used after the pause and the resume, so the menu bar must keep its
    // pill widgets through both.
    const auto pills = view.menuBar().pills();
    ASSERT_EQ(pills.size(), chapters.size());
    for (const auto &e : {StagePillExpectation{OnboardingStep::keyboard, true, 1, QStringLiteral(", done")},
                          StagePillExpectation{OnboardingStep::switcher, false, 1, QStringLiteral(", current")},
                          StagePillExpectation{OnboardingStep::tiling, true, 1, QString()}}) {
        const auto *pill = pills[chapters.indexOf(e.step)];
        EXPECT_EQ(pill->isEnabled(), e.enabled) << toString(e.step).toStdString();
        EXPECT_EQ(pill->isCurrent(), e.step == OnboardingStep::switcher);
        EXPECT_EQ(pill->accessibleName(), label(e.step) + e.suffix);
    }
    stage.pause();
    sync();
    for (auto *pill : pills)
        EXPECT_FALSE(pill->isEnabled()) << "paused";
    stage.resume();
    sync();
    // click() does nothing on a disabled button, so this also shows that resuming enabled the pill
    // again.
    pills[chapters.indexOf(OnboardingStep::tiling)]->click();
    EXPECT_EQ(stage.step(), OnboardingStep::tiling);
}

TEST_F(OnboardingStageOverlaysTest, UnderReduceMotionOverlaysChangeByOpacityAlone)
{
    for (const bool reduced : {false, true}) {
        reduceMotion = reduced;
        auto &stage = makeActive(OnboardingStep::welcome);
        views.clear();
        auto &view = addView(0);
        stage.jump(OnboardingStep::keyboard);
        // Stops the entrance partway. No sync() is called here: the view's own scheduled sync runs
        // as the clock advances.
        scheduler.advance(0.05);
        ASSERT_TRUE(has(view, Layer::chapterTitle));
        const auto title = OnboardingStageLayerEffect::lookOf(*view.layer(Layer::chapterTitle));
        EXPECT_GT(title.opacity, 0);
        EXPECT_LT(title.opacity, 1);
        // With motion the card is still growing, so its scale isn't 1 yet; with reduced motion the
        // scale is 1 from the start and the opacity alone changes.
        EXPECT_EQ(title.scale == 1, reduced) << reduced;

        passIntroduction();
        scheduler.advance(0.05);
        ASSERT_TRUE(has(view, Layer::coachCard));
        const auto coach = OnboardingStageLayerEffect::lookOf(*view.layer(Layer::coachCard));
        EXPECT_LT(coach.opacity, 1);
        EXPECT_EQ(coach.offset.isNull(), reduced) << reduced;
        settle();
        // Both ways of entering end in the same look, with no fade, scale or offset left over.
        EXPECT_TRUE(OnboardingStageLayerEffect::lookOf(*view.layer(Layer::coachCard)).isIdentity());
    }
}
