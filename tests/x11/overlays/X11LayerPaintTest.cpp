/*
 * Draws layer trees into a real overlay panel and reads the root's pixels to check that changes
 * arrive where and when they should. Changes go through the host, by a flush or a begin and commit
 * pair, and reach the screen only as Qt's loop runs, so most checks pump first. The first cases
 * look at position, slicing and masks; the last two tie a committed change to the panel's content
 * sequence and presentation. The host must outlive the view that draws from it.
 */
#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerView.h"
#include "Core/Overlays/WindowAnimationPresentationBarrier.h"
#include "x11/overlays/X11OverlayFixture.h"
#include "x11/overlays/X11TestColours.h"

#include <QPainter>

using namespace Vorazar;

namespace {

// A layer panel over root (300, 300, 200, 150); its stage is y-up, so stage (x, y) shows at root
// (300 + x, 450 - y).
class X11LayerPaintTest : public X11OverlayFixture {
protected:
    void SetUp() override
    {
        X11OverlayFixture::SetUp();
        panels.push_back(OverlayPanelFactory::make(*overlays, false, OverlayWindowLevel::screenSaver));
        panel = panels.back().get();
        // The flip turns root y 300 to 450 into a y-up origin of 900 - 450 = 450.
        panel->setFrame(cocoa({300, 300, 200, 150}));
        host = std::make_unique<LayerHost>(*panel, scheduler, 60);
        panel->setContentWidget(new LayerView(*host));
        host->rootLayer().update([](LayerProperties &p) {
            p.setFrame({0, 0, 200, 150});
            p.backgroundColor = Qt::white;
        });
    }
    void TearDown() override
    {
        panels.clear(); // the view goes before its host
        host.reset();
        X11OverlayFixture::TearDown();
    }

    // The parent takes ownership, so the returned reference holds only as long as the layer stays
    // in the tree.
    Layer &add(Layer &parent, Rect frame, QColor colour)
    {
        auto layer = std::make_unique<Layer>();
        layer->update([&](LayerProperties &p) {
            p.setFrame(frame);
            p.backgroundColor = colour;
        });
        return *parent.addSublayer(std::move(layer));
    }
    // Stage (20, 20) is root (320, 430). The panel's rows are 300 to 449, so sy has to be 1 to
    // 150; 0 would read the row just below the panel.
    QRgb stagePixel(int sx, int sy) { return rootPixel(300 + sx, 450 - sy); }

    OverlayPanel *panel = nullptr;
    std::unique_ptr<LayerHost> host;
};

TEST_F(X11LayerPaintTest, AMovedLayerIsPaintedWhereTheRefreshPutsIt)
{
    Layer &layer = add(host->rootLayer(), {10, 10, 20, 20}, Qt::red);
    host->flush();
    panel->orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return stagePixel(20, 20) == red; }));

    auto move = LayerAnimation::basic("position", Point{20, 20}, Point{120, 20}, 0.2);
    auto finished = std::make_shared<std::optional<bool>>(); // may be called in TearDown
    move.delegate = [finished](bool f) { *finished = f; };
    // The new position and the animation towards it go into one transaction, so no frame shows the
    // layer at its end before it moves. The stored position equals the animation's end, which
    // keeps the layer there afterwards.
    host->begin();
    layer.update([](LayerProperties &p) { p.position = {120, 20}; });
    layer.addAnimation(move, "move");
    host->commit();
    ASSERT_TRUE(pumpUntil([&] { return finished->has_value(); }));
    EXPECT_EQ(*finished, true);
    ASSERT_TRUE(pumpUntil([&] { return stagePixel(120, 20) == red && stagePixel(20, 20) != red; }))
        << "shown at the new place, gone from the old";
}

TEST_F(X11LayerPaintTest, NineSlicesKeepTheirCornersAndMasksShowWhatLiesBelow)
{
    QImage image(30, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    // The painter is a temporary that ends with each statement, so none is still active on the
    // image when it becomes the layer's contents.
    for (const QRect corner : {QRect(0, 0, 10, 10), QRect(20, 0, 10, 10), QRect(0, 20, 10, 10), QRect(20, 20, 10, 10)})
        QPainter(&image).fillRect(corner, Qt::blue);
    Layer &sliced = add(host->rootLayer(), {0, 0, 90, 90}, Qt::transparent);
    sliced.update([&](LayerProperties &p) {
        p.contents = image;
        // The middle third leaves 10-pixel borders. In a 90-point layer the corners stay 10 and
        // the middle grows from 10 to 70; plain scaling by 3 would put the corner's blue at (15,
        // 5), where green is expected.
        p.contentsCenter = {1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3};
    });
    Layer &below = add(host->rootLayer(), {100, 0, 100, 100}, Qt::red);
    Layer &masked = add(below, {0, 0, 100, 100}, Qt::blue);
    auto mask = std::make_unique<Layer>();
    mask->update([](LayerProperties &p) {
        p.setFrame({0, 0, 100, 100});
        // The mask is in the layer's own coordinates and keeps x 0 to 50, which is stage 100 to
        // 150. So stage 125 shows the blue layer, and 175, at 75 in the layer, shows the red one
        // beneath.
        p.path = LayerPath::rects({{0, 0, 50, 100}});
    });
    masked.setMask(std::move(mask));
    host->flush();
    panel->orderFrontRegardless();

    ASSERT_TRUE(pumpUntil([&] { return stagePixel(125, 50) == blue; }));
    EXPECT_EQ(stagePixel(5, 5), blue) << "a corner keeps its 10 points";
    EXPECT_EQ(stagePixel(15, 5), green) << "the edge is stretched, not the corner";
    EXPECT_EQ(stagePixel(84, 84), blue);
    EXPECT_EQ(stagePixel(175, 50), red) << "masked out: the layer below";
}

TEST_F(X11LayerPaintTest, EachCommittedChangeIsOnTheRootOnceItsBarrierPasses)
{
    Layer &layer = add(host->rootLayer(), {50, 50, 40, 40}, Qt::red);
    host->flush();
    panel->orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return stagePixel(70, 70) == red; }));
    // Gives the barrier's own answer, or nothing if it never came; comparing with true fails for
    // both false and nothing.
    const auto barrier = [&] {
        // Bounded by 10 s: whether the change is on the root once it passes, not how fast.
        WindowAnimationPresentationBarrier waiting(scheduler, 10);
        std::optional<bool> result;
        // The lambda captures nothing and gets the task and the result's address as parameters,
        // because a coroutine keeps its parameters in its frame while captures would go with the
        // temporary lambda.
        [](QCoro::Task<bool> task,
           std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        }(waiting.wait(
                                         *panel, [] { return true; }, [this] { return panel->hasPresentation(); }),
                                     &result);
        pumpUntil([&] { return result.has_value(); }, std::chrono::seconds(12)); // the barrier's bound, and more
        return result;
    };
    // Each colour differs from the one before, starting from red, so a stale frame cannot pass for
    // the new one.
    for (const QColor colour : {QColor(Qt::blue), QColor(Qt::green), QColor(Qt::red)}) {
        const std::uint64_t before = panel->contentSequence();
        host->begin();
        layer.update([&](LayerProperties &p) { p.backgroundColor = colour; });
        host->commit();
        EXPECT_GT(panel->contentSequence(), before) << "the transaction raises the panel's sequence";
        // The loop has not run since the commit, so no paint can have come in between.
        EXPECT_FALSE(panel->hasPresentation()) << "not on the screen before it is painted";
        EXPECT_EQ(barrier(), true);
        EXPECT_EQ(stagePixel(70, 70), colour.rgb()) << "without a compositor the root holds it as the barrier passes";
    }
}

// With no margin at all: the moment the panel has a presentation of a committed change (the paint
// carrying its number acknowledged, and under a compositing manager read back from the root), the
// root shows it. The paint that carries the number is the frame that draws the change, not a paint
// ahead of that frame. Without a compositing manager and under one.
TEST_F(X11LayerPaintTest, ACommittedChangeIsOnTheRootAsSoonAsThePanelHasItsPresentation)
{
    struct Ends {
        X11TestDesktop &desktop;
        // A failed assertion returns from the case early; the destructor still stops the
        // compositor then, and its result is ignored because there may be none running.
        ~Ends() { (void)desktop.stopCompositor(); }
    } ends{desktop()};
    Layer &layer = add(host->rootLayer(), {50, 50, 40, 40}, Qt::red);
    host->flush();
    panel->orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return stagePixel(70, 70) == red; }));
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "composited" : "not composited");
        if (composited) {
            if (const auto compositor = desktop().startCompositor(); !compositor)
                FAIL() << compositor.error().toStdString();
            ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
            // The uncomposited round ended on red, so red is what must be back under the
            // compositor before the next round starts.
            ASSERT_TRUE(pumpUntil([&] { return panel->hasPresentation() && stagePixel(70, 70) == red; }));
        }
        for (const QColor colour : {QColor(Qt::blue), QColor(Qt::green), QColor(Qt::red)}) {
            SCOPED_TRACE(colour.name().toStdString());
            host->begin();
            layer.update([&](LayerProperties &p) { p.backgroundColor = colour; });
            host->commit();
            ASSERT_TRUE(pumpUntil([&] { return panel->hasPresentation(); }));
            // Read once, with no pumping after the wait: a poll here would hide a presentation
            // that was reported too early.
            EXPECT_EQ(stagePixel(70, 70), colour.rgb());
        }
    }
}

} // namespace
