/*
 * Plays two onboarding lessons on the practice desktop and compares the model's state with what
 * the server shows. One test clicks Show Me and follows the demonstration through subscriptions
 * and screen pixels, while the server's own pointer must not move. The other holds a faked mouse
 * button and drags the Music sample to the island and onto a tile. Both begin with openLesson, and
 * onScreen turns the model's stage points into the screen positions used for faked motion and
 * pixel reads.
 */
#include "x11/app/X11AppWindowFixture.h"
#include "x11/app/X11PracticeStage.h"

#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Stage/OnboardingStageController.h"
#include "Features/Onboarding/Views/OnboardingChapterButton.h"
#include "Features/Onboarding/Views/OnboardingCoachCard.h"
#include "Features/Onboarding/Views/OnboardingCoachingOverlays.h"
#include "Features/Onboarding/Views/OnboardingSampleWindowView.h"
#include "Features/Onboarding/Views/OnboardingSnapIsland.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"
#include "Platform/X11/X11Connection.h"
#include "Shared/Subscription.h"

#include <QWidget>

#include <xcb/xcb.h>

using namespace Vorazar;

namespace {

// The island lesson and the demonstrations on the application's own practice desktop, over the
// two-monitor desktop, driven through the server as a person would.
class X11OnboardingIslandTest : public X11AppWindowFixture {
protected:
    void TearDown() override
    {
        // A test that fails in the middle of a drag returns with button 1 still down at the
        // server; this lets it go before the stage is dismissed.
        xcb_test_fake_input(x().xcb(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
        if (controller)
            controller->onboardingStage().dismiss();
        X11AppWindowFixture::TearDown();
    }

    OnboardingStageController *stage()
    {
        return dynamic_cast<OnboardingStageController *>(&controller->onboardingStage());
    }

    // The guide open on the lesson's chapter, its introduction gone and its keys listened to.
    OnboardingStageModel &openLesson(OnboardingStep lesson)
    {
        // The checks here are EXPECTs because a fatal assertion cannot be used in a function that
        // returns a value. They do not stop the caller, which is why each test asserts that
        // HasFailure() is false right after the call.
        controller->presentOnboarding();
        EXPECT_NE(stage(), nullptr);
        EXPECT_TRUE(runUntil([&] {
            return stage()->stageCount() == desktop().monitors().size() && stage()->stageView(0)
                && stage()->stageWindow(0)->isActiveWindow();
        }));
        OnboardingStageModel &model = *stage()->model();
        model.jump(lesson);
        // jump alone is not enough to go on: the lesson's introduction has to be over as well
        // before a test acts on the stage.
        EXPECT_TRUE(runUntil([&] { return model.step() == lesson && !model.introducing.value(); }));
        return model;
    }

    // Asks the server where the pointer is, in root coordinates, so the answer does not depend on
    // which events Qt has handled. (-1, -1) stands for a missing reply.
    QPoint realPointer()
    {
        auto reply = x().reply(xcb_query_pointer(x().xcb(), x().root()), xcb_query_pointer_reply);
        return reply ? QPoint((*reply)->root_x, (*reply)->root_y) : QPoint(-1, -1);
    }

    // A stage point on the screen, through the primary stage view.
    QPoint onScreen(Point point)
    {
        // Uses the view of stage 0, so the points must belong to that display. toPoint rounds to
        // whole pixels, one reason why dragTo accepts a difference of one pixel.
        OnboardingStageView &view = *stage()->stageView(0);
        return view.mapToGlobal(view.local(point).toPoint());
    }

    // One pixel of the screen as the server shows it.
    QRgb screenPixel(QPoint point)
    {
        auto reply = x().reply(xcb_get_image(x().xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x().root(), std::int16_t(point.x()),
                                             std::int16_t(point.y()), 1, 1, ~0u),
                               xcb_get_image_reply);
        if (!reply || xcb_get_image_data_length(reply->get()) < 4)
            return 0;
        const std::uint8_t *p = xcb_get_image_data(reply->get()); // B, G, R, X
        return qRgb(p[2], p[1], p[0]);
    }

    // Whether the screen shows the drawn demonstration pointer with its tip at `point`: the
    // pointer's opaque pixels, as it paints them, found there give or take its placement.
    bool drawnPointerShowsAt(Point point)
    {
        // Renders the pointer widget off screen, reads a slightly larger patch of the real screen,
        // and slides the drawing over that patch until enough pixels agree.
        OnboardingDemoPointer &pointer = stage()->stageView(0)->demoPointer();
        QImage drawn(pointer.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        pointer.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        // The patch is 4 pixels larger on each side, so offsets 0 to 8 are tried both ways, 81
        // placements, with (4, 4) being the exact one.
        constexpr int slack = 4;
        // The tip, not the widget's corner, belongs at the point: with the point at (300, 200) on
        // screen and the tip at (2, 3), the patch starts at (294, 193).
        const QPoint corner = onScreen(point) - pointer.tip().toPoint() - QPoint(slack, slack);
        const int width = drawn.width() + 2 * slack, height = drawn.height() + 2 * slack;
        auto reply =
            x().reply(xcb_get_image(x().xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x().root(), std::int16_t(corner.x()),
                                    std::int16_t(corner.y()), std::uint16_t(width), std::uint16_t(height), ~0u),
                      xcb_get_image_reply);
        // The loops below index rows of width * 4 bytes, so a missing or shorter reply has to end
        // here.
        if (!reply || xcb_get_image_data_length(reply->get()) < width * height * 4)
            return false;
        const std::uint8_t *screen = xcb_get_image_data(reply->get()); // B, G, R, X
        for (int dy = 0; dy <= 2 * slack; ++dy) {
            for (int dx = 0; dx <= 2 * slack; ++dx) {
                int opaque = 0, alike = 0;
                for (int y = 0; y < drawn.height(); ++y) {
                    for (int x = 0; x < drawn.width(); ++x) {
                        const QRgb want = drawn.pixel(x, y);
                        // Transparent and half-transparent pixels take on the colour of whatever
                        // lies behind them, so only fully opaque ones can be compared.
                        if (qAlpha(want) < 255)
                            continue;
                        ++opaque;
                        const std::uint8_t *got = screen + ((y + dy) * width + (x + dx)) * 4;
                        alike += std::abs(got[2] - qRed(want)) < 24 && std::abs(got[1] - qGreen(want)) < 24
                            && std::abs(got[0] - qBlue(want)) < 24;
                    }
                }
                // The minimum of 50 keeps a nearly empty drawing from matching by chance. Of 200
                // opaque pixels 190 must agree, each channel within 23, which leaves room for a
                // few that differ.
                if (opaque >= 50 && alike >= opaque * 19 / 20)
                    return true;
            }
        }
        return false;
    }

    // The island's dark body shows along its bottom margin, below the tiles.
    bool islandShows(const Rect &island)
    {
        const double y = island.maxY() - 5;
        // Samples a quarter, a half and three quarters of the way across: for an island from x 100
        // to 500 that is 200, 300 and 400. A single point with a channel above 80 is enough to say
        // no.
        for (const double x : {island.midX() - island.width() / 4, island.midX(), island.midX() + island.width() / 4}) {
            const QRgb pixel = screenPixel(onScreen({x, y}));
            if (qRed(pixel) > 80 || qGreen(pixel) > 80 || qBlue(pixel) > 80)
                return false;
        }
        return true;
    }

    void moveTo(QPoint point)
    {
        // Detail 0 makes this an absolute move, so the coordinates are positions on the root and
        // not offsets.
        xcb_test_fake_input(x().xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), std::int16_t(point.x()),
                            std::int16_t(point.y()), 0);
        x().flush();
    }

    // Moves the held pointer in steps, each once the drag has followed the one before.
    bool dragTo(OnboardingStageModel &model, QPoint from, QPoint to)
    {
        // The button must already be down, as each step waits for the model's drag to come within
        // one pixel of the pointer. Going from x 100 to 420 takes steps of 20, and step 16 lands
        // exactly on the target. The first step that is not followed ends the drag with false.
        constexpr int steps = 16;
        for (int k = 1; k <= steps; ++k) {
            const QPoint at = from + (to - from) * k / steps;
            moveTo(at);
            const bool followed = runUntil([&] {
                const auto &drag = model.drag.value();
                return drag && drag->location && std::abs(onScreen(*drag->location).x() - at.x()) <= 1
                    && std::abs(onScreen(*drag->location).y() - at.y()) <= 1;
            });
            if (!followed)
                return false;
        }
        return true;
    }
};

} // namespace

TEST_F(X11OnboardingIslandTest, ShowMeMovesTheDemonstrationPointerAndLeavesTheRealOneAlone)
{
    OnboardingStageModel &model = openLesson(OnboardingStep::edgeSnap);
    ASSERT_FALSE(HasFailure());
    // Pressed as a person would: the real pointer stays on the button from then on.
    ASSERT_TRUE(clickWidget(*stage()->stageView(0)->coachCard().demoButton()));
    ASSERT_TRUE(runUntil([&] { return model.demo.value().has_value(); })) << "Show Me starts the demonstration";
    // Read after the click, which itself moves the real pointer to the button.
    const QPoint rest = realPointer();
    // Every step the model takes, however seldom a busy test looks.
    QList<Point> seen;
    std::optional<OnboardingSampleApp> dragged;
    // Both subscriptions are declared after the variables their callbacks write to, so they are
    // destroyed before them.
    const Subscription steps = model.demo.subscribe([&](const std::optional<OnboardingStageModel::Demo> &demo) {
        if (demo && demo->pointer && !seen.contains(*demo->pointer))
            seen.append(*demo->pointer);
    });
    // An empty drag is ignored, so the app stays recorded after the demonstration has dropped its
    // window and the wait below can still see it.
    const Subscription drags = model.drag.subscribe([&](const std::optional<OnboardingStageModel::Drag> &drag) {
        if (drag)
            dragged = drag->app;
    });
    ASSERT_TRUE(runUntil([&] { return seen.size() >= 10 && dragged; }))
        << "the demonstration pointer moves and drags Notes";
    EXPECT_EQ(dragged, OnboardingSampleApp::notes);
    EXPECT_EQ(realPointer(), rest) << "the real pointer stays";
    // On screen the drawn pointer is where the model has it, once it rests there a moment.
    ASSERT_TRUE(runUntil([&] {
        const auto &before = model.demo.value();
        if (!before || !before->pointer)
            return false;
        // The position is copied and compared with the model again after the screen was read, so a
        // match counts only when both belong to the same position. The probe 40 to the right must
        // fail, which rules out a background that would match anywhere.
        const Point at = *before->pointer;
        const bool shows = drawnPointerShowsAt(at);
        const auto &after = model.demo.value();
        return shows && after && after->pointer == at && !drawnPointerShowsAt(Point{at.x + 40, at.y});
    })) << "the drawn pointer shows where the demonstration has it, not beside it";
    EXPECT_EQ(realPointer(), rest);

    ASSERT_TRUE(runUntil([&] { return !model.demo.value(); }));
    EXPECT_EQ(realPointer(), rest);
    EXPECT_EQ(model.progress.value()->index, 0) << "a demonstrated drop does not count";
}

TEST_F(X11OnboardingIslandTest, DraggingMusicToTheTopCentreOpensTheIslandAndADropOnATilePlacesIt)
{
    OnboardingStageModel &model = openLesson(OnboardingStep::snapIsland);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(model.progress.value()->task()->kind, OnboardingTask::Kind::island);
    OnboardingStageView &view = *stage()->stageView(0);
    ASSERT_TRUE(runUntil([&] { return view.layer(OnboardingStageLayer::islandTarget) != nullptr; }))
        << "the glowing target shows";

    const Rect islandFrame = model.targeting.value().islandFrame(0);
    // Without this, a background that is dark already would pass for the opened island further
    // down.
    ASSERT_FALSE(islandShows(islandFrame)) << "nothing dark there before the island opens";

    QWidget &titleBar = *view.sampleWindow(OnboardingSampleApp::music)->titleBar();
    // Worked out afresh on every call, so pointSettled can be given the function and grab is read
    // only once it has returned. On a 300x30 title bar the point is (100, 15).
    const auto grabPoint = [&] { return titleBar.mapToGlobal(QPoint(titleBar.width() / 3, titleBar.height() / 2)); };
    // The sample window takes the press; its title bar only draws.
    QWidget &music = *view.sampleWindow(OnboardingSampleApp::music);
    ASSERT_TRUE(pointSettled(music, grabPoint));
    const QPoint grab = grabPoint();
    // A faked button press lands wherever the pointer is, so the move has to come first.
    moveTo(grab);
    xcb_test_fake_input(x().xcb(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    x().flush();

    const auto &targeting = model.targeting.value();
    const Rect trigger = targeting.islandTriggerFrame(0);
    const QPoint spot = onScreen({trigger.midX(), trigger.maxY() - 8});
    ASSERT_TRUE(dragTo(model, grab, spot)) << "the drag follows the pointer";
    // Followed in three stages, model, view and then screen pixels, so a failure tells how far the
    // opening got.
    ASSERT_TRUE(runUntil([&] { return model.islandOpenDisplay.value() == 0; }));
    ASSERT_TRUE(runUntil([&] { return view.snapIsland().coordinator().presented; })) << "the island opens";
    EXPECT_TRUE(runUntil([&] { return islandShows(islandFrame); })) << "the stage window shows the island";
    EXPECT_TRUE(runUntil([&] { return view.layer(OnboardingStageLayer::islandTarget) == nullptr; }))
        << "the target gives way to the island";

    const WindowAction tile = targeting.island.actions().first();
    const auto tileFrame = targeting.islandTilesFrame({tile}, 0);
    ASSERT_TRUE(tileFrame);
    // Starts from spot, where the first drag left the pointer with the button still held.
    ASSERT_TRUE(dragTo(model, spot, onScreen(tileFrame->center())));
    // The release acts on the current drop target, so the button stays down until the model has
    // this tile as its target.
    ASSERT_TRUE(runUntil([&] { return model.dropTarget.value() && model.dropTarget.value()->action() == tile; }));
    EXPECT_EQ(model.island.selectedAction(), tile);

    xcb_test_fake_input(x().xcb(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    x().flush();
    ASSERT_TRUE(runUntil([&] {
        const auto music = model.workspace.value().window(OnboardingSampleApp::music);
        return !model.isDragging() && music && music->layout == tile;
    })) << "the drop on the tile places Music";
    EXPECT_TRUE(runUntil([&] { return !view.snapIsland().coordinator().presented; })) << "the island closes";
    // A drop made by hand counts once and moves on to the next task, while the demonstration in
    // the other test leaves the index at 0.
    EXPECT_EQ(model.successCount.value(), 1);
    EXPECT_EQ(model.progress.value()->index, 1);
}
