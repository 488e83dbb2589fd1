/*
 * Checks the stage view as a whole: which display it draws, how its layers stack and come and go,
 * how pointer drags reach the model, and how windows and previews move. Tests change the model,
 * either by its own calls or by assigning its values, then sync the views and read widgets,
 * geometry and pixels. The model works in global points and each view in its own, with the second
 * display starting at x = 1440. Animations run on the fixture's scheduler, so a short advance
 * looks at a moving state and settle() at the final one.
 */
#include "OnboardingStageViewFixture.h"

#include "Features/EdgeSnap/Preview/EdgePreviewView.h"
#include "Features/Onboarding/Views/OnboardingSampleWindowView.h"
#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"
#include "Features/Onboarding/Views/OnboardingStageLayers.h"

#include "Features/Layouts/LayoutCalculator.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Layer = OnboardingStageLayer;

} // namespace

class OnboardingStageViewTest : public OnboardingStageViewFixture {
protected:
    // Makes a model in configuration mode and activates it, ready for addView. The fixture owns
    // the model, so the reference is good until the next one is made.
    OnboardingStageModel &configure(PracticeConfigurationFeature feature, int displays = 1)
    {
        auto &stage = make(Options{.configuration = feature, .targeting = {.displays = displays}});
        stage.activate();
        return stage;
    }
};

static QColor stagePixel(const QImage &image, int x, int y) { return image.pixelColor(x, y); }

// --- the view's display and coordinates ---

TEST_F(OnboardingStageViewTest, ADisplayOutsideTheTargetingDrawsTheFirstDisplay)
{
    make(OnboardingStep::keyboard, 2);
    // Displays 0 and 1 exist. Index 5 borrows the first display's frame but doesn't become
    // primary, so what belongs to the primary view isn't drawn twice.
    auto &outside = addView(5);
    EXPECT_EQ(outside.screen(), stageDisplay(0));
    EXPECT_EQ(outside.QWidget::size(), QSize(1440, 900));
    EXPECT_FALSE(outside.isPrimary());

    auto &second = addView(1);
    EXPECT_EQ(second.QWidget::size(), QSize(1280, 800));
    // The second display begins at x = 1440, so 1500 - 1440 = 60; global() must undo this exactly.
    EXPECT_EQ(second.local(Point{1500, 30}), QPointF(60, 30));
    EXPECT_EQ(second.global(QPointF(60, 30)), (Point{1500, 30}));
}

TEST_F(OnboardingStageViewTest, AStraddlingWindowShowsOnBothViewsAndADragOnEitherReachesTheModelGlobally)
{
    auto &stage = practise(OnboardingStep::edgeSnap, 2);
    auto &main = addView(0);
    auto &second = addView(1);
    auto workspace = stage.workspace.value();
    // Spans x from 1300 to 1700 across the border at 1440, so 140 points show on the first display
    // and 260 on the second.
    workspace.windows.last().frame = Rect(1300, 100, 400, 300);
    stage.workspace = workspace;
    sync();
    const auto app = workspace.windows.last().app;
    EXPECT_EQ(main.sampleWindow(app)->geometry(), QRect(1300, 100, 400, 300));
    // 1300 - 1440 = -140: the window keeps its full size and starts left of the view's edge.
    EXPECT_EQ(second.sampleWindow(app)->geometry(), QRect(-140, 100, 400, 300));

    // Calls the callback the view has set, with points local to the second view. The model has to
    // receive x = 10 + 1440 = 1450.
    second.sampleWindow(app)->onDragChanged(QPointF(10, 120), QPointF(5, 110));
    ASSERT_TRUE(stage.drag.value());
    EXPECT_EQ(stage.drag.value()->location, (Point{1450, 120}));
    second.sampleWindow(app)->onDragEnded(QPointF(10, 120));
    EXPECT_FALSE(stage.drag.value());
}

// --- layers, their presence and their order ---

TEST_F(OnboardingStageViewTest, LayersStackInTheirZOrder)
{
    auto &stage = practise(OnboardingStep::keyboard);
    auto &view = addView(0);
    EXPECT_EQ(view.stacking(),
              (QList<Layer>{Layer::backdrop, Layer::desktop, Layer::island, Layer::menuBar, Layer::coachCard}))
        << "no chapter screen covers a lesson's desktop";
    stage.pause();
    sync();
    // Skips the backdrop, desktop and island, which come first in the list.
    EXPECT_EQ(view.stacking().mid(3),
              (QList<Layer>{Layer::menuBar, Layer::coachCard, Layer::pauseVeil, Layer::pauseCard}))
        << "the coach card stays, under the veil";
    EXPECT_TRUE(view.layer(Layer::desktop)->testAttribute(Qt::WA_TransparentForMouseEvents)) << "paused: inert";
    EXPECT_FALSE(view.layer(Layer::pauseVeil)->testAttribute(Qt::WA_TransparentForMouseEvents)) << "takes the pointer";

    // Every layer's children come in front of the ones with a lower z-index.
    const auto children = view.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Qt draws later siblings in front, so rising child indexes prove the stacking on screen and
    // not just the list stacking() returns. Starting at -1 lets the first layer be child 0 and
    // fails a widget that isn't a direct child, whose index is -1.
    qsizetype previous = -1;
    for (const auto layer : view.stacking()) {
        const qsizetype index = children.indexOf(view.layer(layer));
        EXPECT_GT(index, previous) << toString(layer).toStdString();
        previous = index;
    }
}

TEST_F(OnboardingStageViewTest, FocusFollowsTheChapter)
{
    // The model is not activated yet, so the view is first seen at rest on the welcome.
    make(OnboardingStep::welcome);
    auto &view = addView(0);
    EXPECT_FALSE(view.showsDesktopInFocus());
    EXPECT_TRUE(view.layer(Layer::desktop)->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(view.desktop().paintsImages()) << "out of focus the windows are painted blurred";
    EXPECT_FALSE(has(view, Layer::island));
    EXPECT_TRUE(has(view, Layer::chapterContent));
    // The 24-point menu bar leaves 900 - 24 = 876 points of height.
    EXPECT_EQ(view.layer(Layer::chapterContent)->geometry(), QRect(0, 24, 1440, 876)) << "under the menu bar";

    model->activate();
    model->jump(OnboardingStep::keyboard);
    // Catches the spring partway: while the focus is between 0 and 1 the windows are still painted
    // as images.
    scheduler.advance(0.05);
    EXPECT_GT(view.focus(), 0) << "the chapter change brings the desktop into focus along its spring";
    EXPECT_LT(view.focus(), 1);
    EXPECT_TRUE(view.desktop().paintsImages());
    passIntroduction();
    EXPECT_EQ(view.focus(), 1);
    EXPECT_TRUE(view.showsDesktopInFocus());
    // The desktop takes the pointer once it is in focus; before that its windows are a picture and
    // must not react.
    EXPECT_FALSE(view.layer(Layer::desktop)->testAttribute(Qt::WA_TransparentForMouseEvents));
    settle();
    EXPECT_FALSE(has(view, Layer::chapterContent));

    // The pointer reaches a sample window's title bar through every layer above the desktop.
    const auto front = *model->workspace.value().frontApp();
    const QRect frame = view.sampleWindow(front)->geometry();
    // 15 points below the window's top is inside its title bar, where a drag may begin.
    const QPoint grab(frame.center().x(), frame.top() + 15);
    // Sent through the native window instead of the callback, so a layer above the desktop that
    // took the pointer would make this fail.
    QTest::mousePress(view.windowHandle(), Qt::LeftButton, {}, grab);
    QTest::mouseMove(view.windowHandle(), grab + QPoint(40, 30));
    ASSERT_TRUE(model->drag.value()) << "the drag reached the model";
    EXPECT_EQ(model->drag.value()->app, front);
    QTest::mouseRelease(view.windowHandle(), Qt::LeftButton, {}, grab + QPoint(40, 30));
    EXPECT_FALSE(view.desktop().paintsImages());
    EXPECT_TRUE(has(view, Layer::island));
}

TEST_F(OnboardingStageViewTest, ASecondaryDisplayShowsNeitherPillsNorPrimaryOverlaysNorAShowcase)
{
    auto &stage = practise(OnboardingStep::displays, 2);
    auto &main = addView(0);
    auto &second = addView(1);
    // The first run is counted once the view is added; a secondary view never starts one.
    EXPECT_EQ(main.showcaseRuns(), 1);
    EXPECT_EQ(second.showcaseRuns(), 0);
    EXPECT_FALSE(main.menuBar().pills().isEmpty());
    EXPECT_TRUE(second.menuBar().pills().isEmpty());
    for (const auto layer : {Layer::chapterContent, Layer::coachCard, Layer::configurationControls})
        EXPECT_FALSE(has(second, layer)) << toString(layer).toStdString();
    EXPECT_TRUE(has(main, Layer::coachCard));
    EXPECT_TRUE(has(second, Layer::otherDisplayCaption)) << "the displays lesson";
    EXPECT_FALSE(has(main, Layer::otherDisplayCaption));

    stage.pause();
    sync();
    ASSERT_TRUE(has(second, Layer::pauseVeil));
    // The pause card shows on the main display alone, so the veil on the other one carries a label
    // to say what is going on.
    EXPECT_TRUE(static_cast<OnboardingStagePauseVeil *>(second.layer(Layer::pauseVeil))->isLabelled());
    EXPECT_FALSE(has(second, Layer::pauseCard));
    EXPECT_FALSE(static_cast<OnboardingStagePauseVeil *>(main.layer(Layer::pauseVeil))->isLabelled());
}

TEST_F(OnboardingStageViewTest, ConfigurationModeShowsDoneOnEveryDisplayAndTheControlsOnlyOnTheMain)
{
    configure(PracticeConfigurationFeature::layouts, 2);
    auto &main = addView(0);
    auto &second = addView(1);
    // Leaving must be possible from whichever display the user is on, so both menu bars are held
    // to the same rules.
    for (auto *view : {&main, &second}) {
        EXPECT_EQ(view->menuBar().title(), QStringLiteral("Practice desktop"));
        EXPECT_NE(view->menuBar().doneButton(), nullptr);
        EXPECT_EQ(view->menuBar().pauseButton(), nullptr);
        EXPECT_TRUE(view->menuBar().pills().isEmpty());
        EXPECT_EQ(view->showcaseRuns(), 0);
    }
    EXPECT_EQ(second.menuBar().controlsButton(), nullptr);
    ASSERT_NE(main.menuBar().controlsButton(), nullptr);
    EXPECT_TRUE(has(main, Layer::configurationControls));
    EXPECT_FALSE(has(second, Layer::configurationControls));

    // No sync() follows: whether the controls show is the view's own state, so the button's text
    // and the layer change at once.
    main.menuBar().controlsButton()->click();
    EXPECT_EQ(main.menuBar().controlsButton()->text(), QStringLiteral("Show controls"));
    EXPECT_FALSE(has(main, Layer::configurationControls));

    // Done on the secondary display ends the whole session: one finish call, and the fade to 0
    // after settling.
    second.menuBar().doneButton()->click();
    EXPECT_EQ(finishCalls, QList<bool>{true});
    settle();
    EXPECT_EQ(second.stageOpacity(), 0) << "leaving fades the stage";
}

TEST_F(OnboardingStageViewTest, ThePauseControlHidesOnTheWelcomeAndTogglesPause)
{
    auto &stage = makeActive(OnboardingStep::welcome);
    auto &view = addView(0);
    EXPECT_EQ(view.menuBar().title(), QStringLiteral("Vorazar Guide"));
    EXPECT_EQ(view.menuBar().pauseButton(), nullptr);
    stage.jump(OnboardingStep::keyboard);
    sync();
    // The button is fetched anew after each step because it can be null, as on the welcome.
    ASSERT_NE(view.menuBar().pauseButton(), nullptr);
    EXPECT_EQ(view.menuBar().pauseButton()->text(), QStringLiteral("Pause"));
    view.menuBar().pauseButton()->click();
    sync();
    EXPECT_TRUE(stage.isPaused.value());
    EXPECT_EQ(view.menuBar().pauseButton()->text(), QStringLiteral("Resume"));
    EXPECT_FALSE(view.menuBar().icon().isNull()) << "a drawn tile without an application icon";
}

TEST(OnboardingStageIconTest, ADarkApplicationIconSitsOnALightPlate)
{
    // The window icon is shared by the whole application. It is put back right after drawing,
    // before the first assertion, so a failing check can't leave the test icon behind.
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(SymbolGlyph::icon(QStringLiteral("rectangle.3.group"), QColor(40, 40, 40)));
    const QImage icon = OnboardingStageMenuBar::applicationIcon(64, 1);
    QApplication::setWindowIcon(before);
    ASSERT_EQ(icon.size(), QSize(64, 64));
    // The middle of the top edge, where the plate shows and the glyph doesn't reach.
    const QColor plate = icon.pixelColor(32, 3);
    EXPECT_EQ(plate.alpha(), 255);
    EXPECT_GT(plate.lightness(), 200) << "the plate the glyph is seen on";
    int dark = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            // Adds 1 for each dark, nearly opaque pixel. The glyph's gray of 40 is well below 100
            // and the plate above 200, and the alpha check leaves out transparent corners.
            dark += pixel.alpha() > 200 && pixel.lightness() < 100;
        }
    }
    EXPECT_GT(dark, 50) << "the glyph itself";
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << "rounded corners";
}

// --- backdrop ---

TEST_F(OnboardingStageViewTest, TheBackdropIsTheGradientOrTheWallpaperCroppedNeverLetterboxed)
{
    // The larger of the two scales wins, so the image covers the view. For 200 × 50 that is 900 /
    // 50 = 18 over 1440 / 200 = 7.2, giving 3600 × 900 with x = (1440 - 3600) / 2 = -1080.
    EXPECT_EQ(OnboardingStageBackdrop::wallpaperRect(QSizeF(200, 50), QSizeF(1440, 900)), QRectF(-1080, 0, 3600, 900));
    // Here the width decides: 1440 / 100 = 14.4 gives a height of 5760, and y = (900 - 5760) / 2 =
    // -2430.
    EXPECT_EQ(OnboardingStageBackdrop::wallpaperRect(QSizeF(100, 400), QSizeF(1440, 900)),
              QRectF(0, -2430, 1440, 5760));

    make(OnboardingStep::welcome);
    // Four times as wide as high: fitted instead of cropped it would be 360 points high and leave
    // bands above and below, where the corners are read.
    QImage wide(200, 50, QImage::Format_RGB32);
    wide.fill(QColor(0, 200, 0));
    const QImage withWallpaper = addView(0, wide).grab().toImage();
    const QImage gradient = addView(0).grab().toImage();
    // y = 40 is just under the menu bar; the other two points are near the bottom corners.
    for (const QPoint corner : {QPoint(2, 40), QPoint(2, 897), QPoint(1437, 897)}) {
        const QColor shown = stagePixel(withWallpaper, corner.x(), corner.y());
        // Compares the channels with each other, so the check still holds if the wallpaper is
        // shown darkened.
        EXPECT_GT(shown.green(), 2 * std::max(shown.red(), shown.blue())) << corner.x() << "," << corner.y();
        const QColor drawn = stagePixel(gradient, corner.x(), corner.y());
        EXPECT_LT(drawn.green(), drawn.blue()) << "indigo to teal, darkened";
    }
}

// --- desktop: previews ---

TEST_F(OnboardingStageViewTest, DropPreviewsShowOnlyOnTheTargetsDisplayAndOnlyWithAFrame)
{
    auto &stage = practise(OnboardingStep::edgeSnap, 2);
    auto &main = addView(0);
    auto &second = addView(1);

    // An island target with no tile chosen has no frame, so there is nothing to preview.
    stage.dropTarget = OnboardingDropTarget::island(std::nullopt, 0);
    sync();
    EXPECT_EQ(main.desktop().dropPreview(), nullptr) << "an island target without a tile";

    stage.dropTarget = OnboardingDropTarget::edge(EdgeSnapZone::left, WindowAction::leftHalf, 1, EdgeSnapReach::edges);
    sync();
    EXPECT_EQ(main.desktop().dropPreview(), nullptr);
    ASSERT_NE(second.desktop().dropPreview(), nullptr);
    const Rect desktop = stage.workspace.value().displays[1];
    // Worked out from the same display rectangle and gap the model uses, so the frames can be
    // compared exactly.
    const auto expected = LayoutCalculator::frame(WindowAction::leftHalf, desktop, stage.workspace.value().gap);
    EXPECT_EQ(QRectF(second.desktop().dropPreview()->geometry()), second.local(*expected));
    EXPECT_EQ(second.desktop().zIndex(second.desktop().dropPreview()), 9.5) << "no drag: above every window";

    // While a drag runs, the preview sits just under the dragged window.
    const auto app = stage.workspace.value().windows.first().app;
    const Rect frame = stage.workspace.value().window(app)->frame;
    const Point grab{frame.midX(), frame.minY() + 10};
    // The first call moves 5 points and starts the drag; the second takes the pointer to 2 points
    // from the left edge, where the model sets a drop target.
    stage.dragChanged(app, Point{grab.x + 5, grab.y}, grab);
    stage.dragChanged(app, Point{2, 450}, grab);
    sync();
    ASSERT_TRUE(stage.dropTarget.value());
    ASSERT_NE(main.desktop().dropPreview(), nullptr);
    EXPECT_EQ(main.desktop().zIndex(main.desktop().dropPreview()), stage.workspace.value().zIndex(app) - 0.5);
    stage.dragEnded(app, Point{2, 450});
}

TEST_F(OnboardingStageViewTest, TheDropPreviewFadesInAndGlidesBetweenTargetsOverTheModelsTransaction)
{
    auto &stage = practise(OnboardingStep::edgeSnap);
    auto &view = addView(0);
    const Rect display = stage.workspace.value().displays[0];
    const double gap = stage.workspace.value().gap;
    // Asks for the preview on each call, so it may be used only while one shows.
    const auto shown = [&] { return view.desktop().dropPreview()->geometry(); };
    // Goes through the view's coordinates and the stage's pixel rounding, so the result can be
    // compared with a widget's geometry without a tolerance.
    const auto pixels = [&](WindowAction action) {
        return onboardingStagePixels(view.local(*LayoutCalculator::frame(action, display, gap)));
    };
    const auto app = stage.workspace.value().windows.first().app;
    const Rect frame = stage.workspace.value().window(app)->frame;
    const Point grab{frame.midX(), frame.minY() + 10};
    stage.dragChanged(app, Point{grab.x + 5, grab.y}, grab);

    // Appearing: in place at once, fading in over 0.12 s.
    stage.dragChanged(app, Point{display.minX() + 2, display.midY()}, grab);
    sync();
    ASSERT_NE(view.desktop().dropPreview(), nullptr);
    EXPECT_EQ(shown(), pixels(WindowAction::leftHalf));
    EXPECT_EQ(view.desktop().dropPreviewOpacity(), 0);
    // Half of the 0.12 s fade; the next step brings it to 0.13 s, just past the end.
    scheduler.advance(0.06);
    EXPECT_GT(view.desktop().dropPreviewOpacity(), 0);
    EXPECT_LT(view.desktop().dropPreviewOpacity(), 1);
    EXPECT_LT(OnboardingStageLayerEffect::lookOf(*view.desktop().dropPreview()).opacity, 1);
    scheduler.advance(0.07);
    EXPECT_EQ(view.desktop().dropPreviewOpacity(), 1);

    // Retargeting: it glides over 0.14 s, from where it shows to the new frame.
    stage.dragChanged(app, Point{display.maxX() - 2, display.midY()}, grab);
    sync();
    // Right after the sync the glide has not moved yet, so the preview still covers the left half.
    EXPECT_EQ(shown(), pixels(WindowAction::leftHalf));
    // Half of the 0.14 s glide, so the left edge lies between the two targets. The opacity stays
    // at 1 because a change of target doesn't fade in again; 0.08 s more ends the glide.
    scheduler.advance(0.07);
    EXPECT_GT(shown().left(), pixels(WindowAction::leftHalf).left());
    EXPECT_LT(shown().left(), pixels(WindowAction::rightHalf).left());
    EXPECT_EQ(view.desktop().dropPreviewOpacity(), 1);
    scheduler.advance(0.08);
    EXPECT_EQ(shown(), pixels(WindowAction::rightHalf));
    stage.dragEnded(app, Point{display.maxX() - 2, display.midY()});
}

TEST_F(OnboardingStageViewTest, TheConfigurationPreviewNeedsAFrameAndNoDrag)
{
    auto &stage = configure(PracticeConfigurationFeature::layouts);
    auto &view = addView(0);
    stage.configurationPreviewAction = WindowAction::rightHalf;
    sync();
    ASSERT_NE(view.desktop().configurationPreview(), nullptr);
    EXPECT_EQ(view.desktop().zIndex(view.desktop().configurationPreview()), 18);

    stage.configurationPreviewAction = WindowAction::tileColumns;
    sync();
    EXPECT_EQ(view.desktop().configurationPreview(), nullptr) << "a tiling has no fixed frame";

    // Goes back to an action that has a frame, so the drag is the one reason left for the preview
    // to be missing.
    stage.configurationPreviewAction = WindowAction::rightHalf;
    const auto front = *stage.workspace.value().frontApp();
    stage.dragChanged(front, Point{600, 40}, Point{590, 40});
    sync();
    EXPECT_EQ(view.desktop().configurationPreview(), nullptr) << "while a drag runs";
    ASSERT_TRUE(has(view, Layer::configurationControls));
    // The panel keeps its layer during the drag but lets the pointer through from the start of the
    // fade, so it can't get in the way of the dragged window.
    EXPECT_TRUE(view.layer(Layer::configurationControls)->testAttribute(Qt::WA_TransparentForMouseEvents));
    scheduler.advance(0.05);
    const double fading = OnboardingStageLayerEffect::lookOf(*view.layer(Layer::configurationControls)).opacity;
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 1) << "the panel fades out over 0.15 s";
    // 0.05 + 0.2 = 0.25 s is past the 0.15 s fade.
    scheduler.advance(0.2);
    EXPECT_EQ(OnboardingStageLayerEffect::lookOf(*view.layer(Layer::configurationControls)).opacity, 0);
    stage.dragEnded(front, Point{600, 40});
    sync();
    EXPECT_FALSE(view.layer(Layer::configurationControls)->testAttribute(Qt::WA_TransparentForMouseEvents));
    scheduler.advance(0.2);
    EXPECT_EQ(OnboardingStageLayerEffect::lookOf(*view.layer(Layer::configurationControls)).opacity, 1);
}

// --- motion ---

TEST_F(OnboardingStageViewTest, OnItsEntranceTheStageFadesInWhileTheWindowsRiseBackToFront)
{
    practise(OnboardingStep::keyboard);
    // Added without being shown, so the state before the entrance can be read.
    auto &view = addView(0, std::nullopt, false);
    // Listed back to front: the first app has the rearmost window and the last the front one.
    const auto apps = view.desktop().apps();
    ASSERT_EQ(apps.size(), 4);
    const auto frame = [&](OnboardingSampleApp app) { return *view.desktop().shownFrame(app); };
    const auto placed = model->workspace.value().window(apps.first())->frame;
    EXPECT_EQ(view.stageOpacity(), 0);
    // Each window waits 0.6 × 900 = 540 points below its place.
    EXPECT_DOUBLE_EQ(frame(apps.first()).top(), placed.minY() + 0.6 * 900);

    view.show();
    // Later than the start of the back window and earlier than the 0.18 s the front one waits, so
    // one has moved and the other hasn't.
    scheduler.advance(0.1);
    EXPECT_GT(view.stageOpacity(), 0);
    EXPECT_LT(frame(apps.first()).top(), placed.minY() + 0.6 * 900) << "the back window rises first";
    EXPECT_DOUBLE_EQ(frame(apps.last()).top(), model->workspace.value().window(apps.last())->frame.minY() + 0.6 * 900)
        << "the front one waits 0.18 s";
    EXPECT_TRUE(view.desktop().paintsImages());
    settle();
    EXPECT_EQ(view.stageOpacity(), 1);
    EXPECT_EQ(frame(apps.first()), placed.toQRectF());
    EXPECT_FALSE(view.desktop().paintsImages()) << "live windows once in place";
    EXPECT_TRUE(view.sampleWindow(apps.first())->isVisible());
}

TEST_F(OnboardingStageViewTest, WindowsGlideAlongTheModelsTransactionAndStandUnderReduceMotion)
{
    // Both runs do the same move, one with motion and one without, and must end on the same frame.
    for (const bool reduced : {false, true}) {
        reduceMotion = reduced;
        practise(OnboardingStep::keyboard);
        views.clear();
        auto &view = addView(0);
        const auto front = *model->workspace.value().frontApp();
        const Rect before = model->workspace.value().window(front)->frame;
        // Sends the shortcut the current task asks for. The model takes the new frame at once, and
        // the view follows along the model's transaction.
        model->receive(*model->expectedShortcut());
        const Rect after = model->workspace.value().window(front)->frame;
        // If the shortcut moved nothing, the checks below would pass or fail for no reason.
        ASSERT_NE(before, after);
        scheduler.advance(0.05);
        const QRectF shown = *view.desktop().shownFrame(front);
        if (reduced) {
            EXPECT_EQ(shown, after.toQRectF()) << "no placement motion";
        } else {
            EXPECT_NE(shown, before.toQRectF());
            EXPECT_NE(shown, after.toQRectF());
            EXPECT_TRUE(view.desktop().paintsImages());
            model->modifiersChanged(0); // the keys let go mid-glide: an unanimated change
            // The sync caused by the key release carries no animation of its own; it must not cut
            // the glide short and jump to the final frame.
            scheduler.advance(0.02);
            EXPECT_NE(*view.desktop().shownFrame(front), after.toQRectF()) << "the glide plays on";
        }
        settle();
        EXPECT_EQ(*view.desktop().shownFrame(front), after.toQRectF());
        // After the glide the live widget has to sit where the painted image ended.
        EXPECT_EQ(view.sampleWindow(front)->geometry(), after.toQRectF().toRect());
    }
}

TEST_F(OnboardingStageViewTest, TheShowcaseRestartsForEveryChapterOnTheMainDisplay)
{
    auto &stage = makeActive(OnboardingStep::welcome);
    auto &view = addView(0);
    // Showing the view on the welcome counts as the first run.
    EXPECT_EQ(view.showcaseRuns(), 1);
    stage.jump(OnboardingStep::keyboard);
    sync();
    EXPECT_EQ(view.showcaseRuns(), 2);
    EXPECT_FALSE(view.isShowcaseRunning()) << "it has nothing to play yet";
    // A sync without a chapter change must not restart the showcase, or any change in the model
    // would start it over.
    sync();
    EXPECT_EQ(view.showcaseRuns(), 2) << "the same chapter";
}
