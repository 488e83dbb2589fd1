/*
 * Covers the practice Snap Island and the two marks drawn around it: the drag target and the tiles
 * outline. The island tests drive update() directly on an island in a bare slot, then through the
 * stage, where the display to open is set and sync() carries it to the views. How often the island
 * is told to change is read from its view's generation number. The marks are rendered into
 * transparent images and sampled at single pixels, so their alpha and colour come from their own
 * painting.
 */
#include "OnboardingStageViewFixture.h"

#include "Features/Onboarding/Views/OnboardingIslandMarks.h"
#include "Features/Onboarding/Views/OnboardingSnapIsland.h"
#include "Features/SnapIsland/Views/SnapIslandAnimationView.h"
#include "Features/SnapIsland/Views/SnapOverlayModel.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using IslandStageLayer = OnboardingStageLayer;

// The slot owns the island as its Qt child, so `island` is a plain pointer that is valid until
// makeIsland() runs again or the fixture ends.
class OnboardingIslandMarksTest : public OnboardingStageViewFixture {
protected:
    // A practice island in a slot of the island panel's size.
    OnboardingSnapIsland &makeIsland()
    {
        // Replacing the slot deletes the former one together with its island, so references from
        // an earlier makeIsland() call must not be used after this.
        slot = std::make_unique<QWidget>();
        slot->resize(400, 220);
        // Reduced motion is passed as a callback and not as a value, so a test can change the flag
        // after the island exists.
        island = new OnboardingSnapIsland(
            islandModel, scheduler, 60, [this] { return reduceMotion; }, slot.get());
        return *island;
    }

    bool revealing() const { return island->isRevealing(); }

    static QImage rendered(QWidget &widget)
    {
        // Starts fully transparent, and the render flags leave out DrawWindowBackground. Otherwise
        // the window's background would fill the image and the alpha checks would say nothing
        // about the mark.
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }

    SnapOverlayModel islandModel;
    // Declared after the model, so it is destroyed first and the island goes while the model it
    // refers to still exists.
    std::unique_ptr<QWidget> slot;
    OnboardingSnapIsland *island = nullptr;
};

TEST_F(OnboardingIslandMarksTest, TheIslandStartsClosedAndOpensAnimatedOnTheFirstUpdate)
{
    auto &host = makeIsland();
    EXPECT_FALSE(host.islandView().isPresented());
    // Creation already counts as one generation, which is why later tests compare against a number
    // taken after makeIsland().
    EXPECT_EQ(host.islandView().generation(), 1);
    EXPECT_FALSE(revealing());
    EXPECT_EQ(host.layerView().geometry(), slot->rect());
    EXPECT_EQ(host.islandView().bounds(), (Rect{0, 0, 400, 220}));

    host.update(true, {});
    EXPECT_TRUE(host.islandView().isPresented());
    EXPECT_TRUE(host.coordinator().presented);
    EXPECT_TRUE(revealing());
    scheduler.advance(1);
    EXPECT_FALSE(revealing()) << "the reveal ends by the embedded host's clock";
}

TEST_F(OnboardingIslandMarksTest, OnlyAChangeOfPresentedIsPushed)
{
    struct Case {
        const char *name;
        QList<bool> updates;
        int pushes;
    };
    // The island starts closed, so two closes push nothing. Repeated opens push once, and open,
    // close, open differs from the state before at each step, giving three.
    for (const Case &c : {Case{"closed again", {false, false}, 0}, Case{"open, open", {true, true, true}, 1},
                          Case{"open, close, open", {true, false, true}, 3}}) {
        SCOPED_TRACE(c.name);
        auto &host = makeIsland();
        const int created = host.islandView().generation();
        for (const bool presented : c.updates)
            host.update(presented, {});
        EXPECT_EQ(host.islandView().generation() - created, c.pushes);
    }

    // A new presentation alone waits for the next open or close.
    auto &host = makeIsland();
    host.update(true, {});
    const SnapIslandPresentation notch{.connectorWidth = 180, .connectorHeight = 32, .attachesToNotch = true};
    host.update(true, notch);
    // The open island keeps its old shape, since `presented` did not change with the call. The
    // close that follows is a change and carries the notch shape along.
    EXPECT_FALSE(host.islandView().presentation() == notch);
    host.update(false, notch);
    EXPECT_TRUE(host.islandView().presentation() == notch);
}

TEST_F(OnboardingIslandMarksTest, UnderReduceMotionTheIslandOpensAndClosesAtOnce)
{
    auto &host = makeIsland();
    reduceMotion = true; // read at each push
    // An update that changes `presented` asks for the flag again, so one island can open without
    // animation here and with it further down.
    host.update(true, {});
    EXPECT_TRUE(host.islandView().isPresented());
    EXPECT_FALSE(revealing());
    host.update(false, {});
    EXPECT_FALSE(revealing());
    reduceMotion = false;
    host.update(true, {});
    EXPECT_TRUE(revealing());
}

TEST_F(OnboardingIslandMarksTest, TheStageOpensTheIslandOnlyOnItsDisplayAndPaintsItThere)
{
    reduceMotion = true; // the target over the island holds still, so the pictures compare
    auto &stage = practise(OnboardingStep::snapIsland, 2);
    auto &main = addView(0);
    auto &second = addView(1);
    ASSERT_TRUE(has(main, IslandStageLayer::island));
    EXPECT_EQ(main.zIndex(IslandStageLayer::island), 15);
    EXPECT_EQ(main.snapIsland().layerView().parentWidget()->parentWidget(), main.layer(IslandStageLayer::island));
    EXPECT_EQ(QRectF(main.snapIsland().geometry()).size(), main.local(stage.targeting.value().islandFrame(0)).size());
    const QRect islandArea = main.layer(IslandStageLayer::island)->geometry();
    // The closed picture serves twice: it must differ once the island is open and match exactly
    // after it has closed again. settle() comes before the later grabs so that no half-finished
    // animation is compared.
    const QImage closed = main.grab(islandArea).toImage();

    stage.islandOpenDisplay = 0;
    sync();
    EXPECT_TRUE(main.snapIsland().coordinator().presented);
    EXPECT_FALSE(second.snapIsland().coordinator().presented);
    settle();
    EXPECT_NE(main.grab(islandArea).toImage(), closed) << "the open island is painted";

    stage.islandOpenDisplay = std::nullopt;
    sync();
    settle();
    EXPECT_FALSE(main.snapIsland().islandView().isPresented());
    EXPECT_EQ(main.grab(islandArea).toImage(), closed);

    EXPECT_FALSE(main.islandTarget().isActive());
    const auto music = *stage.workspace.value().window(OnboardingSampleApp::music);
    const Point grab{music.frame.midX(), music.frame.minY() + 10};
    // Both points are the same, so the target becomes active as soon as a drag is reported, before
    // the window has moved any distance.
    stage.dragChanged(OnboardingSampleApp::music, grab, grab);
    sync();
    EXPECT_TRUE(main.islandTarget().isActive()) << "a window is dragged";
}

TEST_F(OnboardingIslandMarksTest, TheTargetNamesTheDragAndFillsMoreWhileActive)
{
    struct Case {
        bool active;
        const char *title;
        double fill;
    };
    for (const Case &c : {Case{false, "Drag a window here", 0.16}, Case{true, "Keep going, up here", 0.28}}) {
        SCOPED_TRACE(c.title);
        QWidget parent;
        // The target keeps 18 points free on each side for its glow: 436 - 36 = 400 and 236 - 36 =
        // 200.
        parent.resize(436, 236);
        OnboardingIslandTarget target(&parent);
        target.setActive(c.active);
        EXPECT_EQ(target.title(), QString::fromUtf8(c.title));
        EXPECT_DOUBLE_EQ(target.fillOpacity(), c.fill);
        EXPECT_EQ(target.geometry(), parent.rect());
        EXPECT_EQ(target.targetRect(), QRectF(18, 18, 400, 200));
        EXPECT_EQ(target.accessibleName(), QStringLiteral("Snap Island opens when you drag a window here"));

        // Inside the border, away from the label: the accent at the fill's opacity.
        const QImage image = rendered(target);
        const QColor fill = image.pixelColor(18 + 60, 18 + 40);
        // The tolerance of 0.03 allows for 8-bit alpha yet is well below the 0.12 between the two
        // fills, so a mixed-up state would fail.
        EXPECT_NEAR(fill.alphaF(), c.fill, 0.03);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the glow fades out toward the corner";
    }
}

TEST_F(OnboardingIslandMarksTest, TheOutlineIsAYellowLineWithAnEmptyMiddle)
{
    QWidget parent;
    parent.resize(216, 96);
    OnboardingTilesOutline outline(&parent);
    EXPECT_EQ(outline.outlineRect(), QRectF(8, 8, 200, 80));
    const QImage image = rendered(outline);
    // The outline's top edge is at y = 8, so y = 9 at the middle of its width falls inside the
    // line. The last check samples the centre, (108, 48), which must stay empty.
    const QColor line = image.pixelColor(108, 9);
    EXPECT_GT(line.alpha(), 200);
    EXPECT_EQ(line.rgb(), OnboardingTilesOutline::color().rgb());
    EXPECT_EQ(image.pixelColor(108, 48).alpha(), 0);
}

} // namespace
