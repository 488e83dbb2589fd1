#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerPaintCache.h"
#include "Core/Overlays/LayerPath.h"
#include "Core/Overlays/LayerPainter.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Overlays/OverlayTestFixture.h"

#include <QPaintEngine>
#include <QPainter>

using namespace Vorazar;

namespace {

constexpr QRgb red = 0xffff0000, blue = 0xff0000ff, green = 0xff00ff00, white = 0xffffffff;

// A 200 × 100 stage (y up) painted into an image (y down).
class LayerPainterTest : public OverlayTestFixture {
protected:
    std::unique_ptr<OverlayPanel> panel = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::screenSaver);
    LayerHost host{*panel, scheduler, 60};

    Layer &add(Layer &parent, Rect frame, QColor colour)
    {
        auto layer = std::make_unique<Layer>();
        layer->update([&](LayerProperties &p) {
            p.setFrame(frame);
            p.backgroundColor = colour;
        });
        return *parent.addSublayer(std::move(layer));
    }
    // Masks `layer` (whose frame is `frame`) to the rectangle `through` of its own space.
    static void maskTo(Layer &layer, Rect frame, Rect through)
    {
        auto mask = std::make_unique<Layer>();
        mask->update([&](LayerProperties &p) {
            p.setFrame(frame);
            p.path = LayerPath::rects({through});
        });
        layer.setMask(std::move(mask));
    }
    QImage render(double time, LayerPaintCache *cache = nullptr)
    {
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        LayerPainter::paint(painter, host.rootLayer(), time, 100, cache);
        return image;
    }
};

TEST_F(LayerPainterTest, AMovedLayerIsPaintedAtThePresentedPlaceWithYUp)
{
    Layer &layer = add(host.rootLayer(), {0, 0, 20, 20}, Qt::red);
    layer.addAnimation(LayerAnimation::basic("position", Point{10, 10}, Point{110, 10}, 1), "move");
    host.flush();
    const double begin = layer.animation("move")->timing.beginTime;
    const QImage mid = render(begin + 0.5);
    EXPECT_EQ(mid.pixel(60, 90), red) << "bottom of the stage, half way";
    EXPECT_EQ(mid.pixel(10, 90), white) << "not at the old place";

    LayerPainter painter;
    painter.changedArea(host.rootLayer(), begin, 100);
    const QRegion changed = painter.changedArea(host.rootLayer(), begin + 0.5, 100);
    EXPECT_TRUE(changed.contains(QPoint(10, 90))) << "the old frame";
    EXPECT_TRUE(changed.contains(QPoint(60, 90))) << "the new frame";
    EXPECT_FALSE(changed.contains(QPoint(150, 20))) << "nothing else";
    EXPECT_TRUE(painter.changedArea(host.rootLayer(), begin + 0.5, 100).isEmpty());
}

TEST_F(LayerPainterTest, NineSlicedContentsKeepTheirCornersAndMasksShowWhatLiesBelow)
{
    // A 30 × 30 image: 10 px blue corners, a green middle.
    QImage image(30, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    for (const QRect corner : {QRect(0, 0, 10, 10), QRect(20, 0, 10, 10), QRect(0, 20, 10, 10), QRect(20, 20, 10, 10)})
        QPainter(&image).fillRect(corner, Qt::blue);
    Layer &sliced = add(host.rootLayer(), {0, 0, 90, 90}, Qt::transparent);
    sliced.update([&](LayerProperties &p) {
        p.contents = image;
        p.contentsCenter = {1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3};
    });
    Layer &below = add(host.rootLayer(), {100, 0, 100, 100}, Qt::red);
    Layer &masked = add(below, {0, 0, 100, 100}, Qt::blue);
    maskTo(masked, {0, 0, 100, 100}, {0, 0, 50, 100});
    host.flush();

    const QImage shown = render(scheduler.mediaTime());
    EXPECT_EQ(shown.pixel(5, 95), blue) << "a corner keeps its 10 points";
    EXPECT_EQ(shown.pixel(15, 95), green) << "not stretched to 30";
    EXPECT_EQ(shown.pixel(84, 15), blue);
    EXPECT_EQ(shown.pixel(45, 50), green);
    EXPECT_EQ(shown.pixel(125, 50), blue) << "inside the mask";
    EXPECT_EQ(shown.pixel(175, 50), red) << "masked out: the layer below";
}

// What a panel declares opaque (the read-back of a composited panel samples it) is what the paint
// covers: a masked layer and its sublayers only where the mask lets them through.
TEST_F(LayerPainterTest, TheOpaqueAreaOfAMaskedLayerIsWhatItsMaskLetsThrough)
{
    Layer &masked = add(host.rootLayer(), {0, 0, 200, 100}, Qt::blue);
    add(masked, {150, 0, 50, 100}, Qt::green);
    add(host.rootLayer(), {120, 0, 10, 10}, Qt::red);
    maskTo(masked, {0, 0, 200, 100}, {0, 0, 50, 100});
    host.flush();

    const QRegion opaque = LayerPainter::opaqueArea(host.rootLayer(), scheduler.mediaTime(), 100);
    EXPECT_EQ(opaque, QRegion(0, 0, 50, 100) + QRegion(120, 90, 10, 10));
    const QImage shown = render(scheduler.mediaTime());
    EXPECT_EQ(shown.pixel(25, 50), blue);
    EXPECT_EQ(shown.pixel(175, 50), white) << "the sublayer masked out too";
}

TEST_F(LayerPainterTest, ShadowFallsBelowAndFlippedGeometryTurnsSublayersOver)
{
    Layer &card = add(host.rootLayer(), {60, 40, 40, 20}, Qt::blue);
    card.update([](LayerProperties &p) {
        p.shadowOpacity = 0.3;
        p.shadowRadius = 16;
        p.shadowOffset = {0, -8};
    });
    Layer &flipped = add(host.rootLayer(), {150, 0, 40, 100}, Qt::transparent);
    flipped.update([](LayerProperties &p) { p.isGeometryFlipped = true; });
    add(flipped, {0, 0, 40, 10}, Qt::green); // at the top of the stage once flipped
    host.flush();
    const QImage shown = render(scheduler.mediaTime());
    // Stage y 40 ... 60 is image rows 40 ... 60; the shadow reaches further down than up.
    const int below = qRed(shown.pixel(80, 66)), above = qRed(shown.pixel(80, 34));
    EXPECT_LT(below, 255) << "a shadow under the card";
    EXPECT_LT(below, above) << "offset downwards on screen";
    EXPECT_EQ(shown.pixel(170, 5), green);
    EXPECT_EQ(shown.pixel(170, 95), white);
}

// The largest difference of any channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

TEST_F(LayerPainterTest, CachedShadowsLookLikeBlurredOnesAtEverySize)
{
    // One card resized as it would be in a glide: plain and rounded outlines, shadows both
    // ways, and an outline too small for the cached corners.
    struct Case {
        Rect frame;
        double corner; // < 0: no shadow path (the bounds)
    };
    const Case cases[] = {{{20, 20, 120, 60}, -1},
                          {{35.5, 10.25, 150, 75.5}, -1},
                          {{20, 20, 160, 70}, 10},
                          {{40, 15, 120, 80}, 18},
                          {{80, 40, 12, 8}, -1}};
    Layer &card = add(host.rootLayer(), cases[0].frame, Qt::blue);
    LayerPaintCache cache;
    for (const Case &c : cases) {
        card.update([&](LayerProperties &p) {
            p.setFrame(c.frame);
            p.shadowOpacity = 0.5;
            p.shadowRadius = 12;
            p.shadowOffset = {0, -4};
            p.shadowPath = c.corner < 0
                ? std::nullopt
                : std::optional(LayerPath::roundedRect({0, 0, c.frame.width(), c.frame.height()}, c.corner));
        });
        host.flush();
        const QImage blurred = render(scheduler.mediaTime()), cached = render(scheduler.mediaTime(), &cache);
        EXPECT_LE(largestDifference(blurred, cached), 6) << c.frame.width() << " x " << c.frame.height();
    }
    EXPECT_EQ(cache.shadowCount(), 3u) << "one picture per look, whatever the size";
}

TEST(LayerPathShapeTest, RectanglesAndRoundedRectanglesAreRecognised)
{
    const auto plain = LayerPath::rects({{1, 2, 30, 40}}).roundedRectShape();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->rect, Rect(1, 2, 30, 40));
    EXPECT_EQ(plain->radius, 0);
    const auto rounded = LayerPath::roundedRect({10.5, 20, 300, 200}, 18).roundedRectShape();
    ASSERT_TRUE(rounded);
    EXPECT_EQ(rounded->rect, Rect(10.5, 20, 300, 200));
    EXPECT_NEAR(rounded->radius, 18, 1e-9);
    EXPECT_FALSE(LayerPath::rects({{0, 0, 10, 10}, {20, 0, 10, 10}}).roundedRectShape()) << "two rectangles";
    LayerPath skewed;
    skewed.moveTo({0, 0});
    skewed.lineTo({10, 1});
    skewed.lineTo({10, 10});
    skewed.lineTo({0, 10});
    skewed.closeSubpath();
    EXPECT_FALSE(skewed.roundedRectShape());
}

TEST_F(LayerPainterTest, ATranslucentLayerFadesItsSublayersAsOnePicture)
{
    // A stage fading out: its backdrop must never show through the image above it.
    Layer &stage = add(host.rootLayer(), {0, 0, 200, 100}, Qt::transparent);
    stage.update([](LayerProperties &p) { p.opacity = 0.5; });
    add(stage, {0, 0, 200, 100}, Qt::blue);
    add(stage, {50, 0, 100, 100}, Qt::red);
    host.flush();
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setClipRect(QRect(0, 0, 120, 100)); // a repaint of part of the stage
        LayerPainter::paint(painter, host.rootLayer(), scheduler.mediaTime(), 100);
    }
    const QRgb overlap = image.pixel(100, 50), backdrop = image.pixel(20, 50);
    EXPECT_EQ(qBlue(overlap), 0) << "the backdrop under the image stays hidden";
    EXPECT_NEAR(qAlpha(overlap), 128, 1);
    EXPECT_NEAR(qRed(overlap), 128, 1);
    EXPECT_NEAR(qAlpha(backdrop), 128, 1);
    EXPECT_NEAR(qBlue(backdrop), 128, 1);
    EXPECT_EQ(qAlpha(image.pixel(160, 50)), 0) << "outside the repainted area";
}

// The images a paint draws: where (device space) and how large their source is.
class RecordingEngine final : public QPaintEngine {
public:
    struct Draw {
        QRectF target;
        QSize image;
        bool stretched; // the target's size is not the source's
    };
    std::vector<Draw> draws;

    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &target, const QImage &image, const QRectF &source, Qt::ImageConversionFlags) override
    {
        const QRectF drawn = m_transform.mapRect(target);
        const bool stretched =
            std::abs(drawn.width() - source.width()) > 0.5 || std::abs(drawn.height() - source.height()) > 0.5;
        draws.push_back({drawn, image.size(), stretched});
    }
    Type type() const override { return QPaintEngine::User; }

private:
    QTransform m_transform;
};

class RecordingDevice final : public QPaintDevice {
public:
    mutable RecordingEngine engine;
    QPaintEngine *paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 200;
        case PdmHeight:
            return 100;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        default:
            return 1;
        }
    }
};

// A window's proxy: a shadowed layer whose image sublayer covers it. The shadow's nine slices
// are drawn only where the image leaves something of them to see: over an opaque image no
// stretched slice reaches inside it (the corners, a fixed size whatever the window's, may).
TEST_F(LayerPainterTest, NoShadowIsDrawnUnderOpaqueContent)
{
    struct Case {
        const char *what;
        QColor imageFill;
        double imageOpacity;
        bool shadowUnderImage;
    };
    const Case cases[] = {
        {"an opaque image", Qt::blue, 1, false},
        {"an image with translucent pixels", QColor(0, 0, 255, 128), 1, true},
        {"an opaque image shown translucent", Qt::blue, 0.8, true},
    };
    const Rect frame{20, 20, 160, 60};
    for (const Case &c : cases) {
        Layer &proxy = add(host.rootLayer(), frame, Qt::transparent);
        proxy.update([](LayerProperties &p) {
            p.shadowOpacity = 0.25;
            p.shadowRadius = 12;
            p.shadowOffset = {0, -3};
        });
        QImage image(160, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(c.imageFill);
        Layer &content = add(proxy, {0, 0, 160, 60}, Qt::transparent);
        content.update([&](LayerProperties &p) {
            p.contents = image;
            p.opacity = c.imageOpacity;
        });
        host.flush();
        RecordingDevice device;
        LayerPaintCache cache;
        {
            QPainter painter(&device);
            LayerPainter::paint(painter, host.rootLayer(), scheduler.mediaTime(), 100, &cache);
        }
        // The image in device space, a few pixels in from its edges.
        const QRectF inside = QRectF(20, 20, 160, 60).adjusted(3, 3, -3, -3);
        double shadowInside = 0;
        bool imageDrawn = false;
        for (const RecordingEngine::Draw &draw : device.engine.draws) {
            if (draw.image == image.size()) {
                imageDrawn = true;
                continue;
            }
            const QRectF under = draw.target & inside;
            if (draw.stretched)
                shadowInside += under.width() * under.height();
        }
        EXPECT_TRUE(imageDrawn) << c.what;
        if (c.shadowUnderImage)
            EXPECT_GT(shadowInside, inside.width() * inside.height() / 2) << c.what;
        else
            EXPECT_EQ(shadowInside, 0) << c.what;
        proxy.removeFromSuperlayer();
    }
}

// Painted through a cache, frame after frame and in pieces, a stage looks as painted without
// one: contents scaled once per held size, a translucent group's buffer kept between frames.
TEST_F(LayerPainterTest, FramesPaintedThroughTheCacheLookLikeFreshOnes)
{
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    QPainter(&image).fillRect(QRect(0, 0, 10, 10), Qt::blue);
    Layer &group = add(host.rootLayer(), {0, 0, 200, 100}, Qt::transparent);
    group.update([](LayerProperties &p) { p.opacity = 0.6; });
    add(group, {0, 0, 40, 100}, Qt::white);
    Layer &sliced = add(group, {10, 10, 90, 60}, Qt::transparent);
    sliced.update([&](LayerProperties &p) {
        p.contents = image;
        p.contentsCenter = {0.25, 0.25, 0.5, 0.5};
        p.shadowOpacity = 0.5;
        p.shadowRadius = 8;
    });
    const QRegion pieces = QRegion(0, 0, 70, 100) + QRegion(70, 0, 130, 40) + QRegion(120, 40, 80, 60);
    LayerPaintCache cache;
    const auto painted = [&](LayerPaintCache *through) {
        QImage frame(200, 100, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        LayerPainter::paint(painter, host.rootLayer(), scheduler.mediaTime(), 100, through, pieces);
        return frame;
    };
    // A size asked in one frame only (a glide resizing every frame) is drawn straight; one held
    // over two frames is scaled once, whatever the pieces.
    const struct {
        Rect frame;
        std::size_t scaled;
    } frames[] = {
        {{10, 10, 90, 60}, 0}, {{60.5, 20, 120, 70}, 0}, {{30, 5, 50, 30}, 0},
        {{30, 5, 50, 30}, 1},  {{30, 5, 50, 30}, 1},     {{10, 10, 90, 60}, 1},
    };
    for (const auto &f : frames) {
        sliced.update([&](LayerProperties &p) { p.setFrame(f.frame); });
        host.flush();
        EXPECT_LE(largestDifference(painted(nullptr), painted(&cache)), 8) << f.frame.minX() << ", " << f.frame.minY();
        EXPECT_EQ(cache.scaledCount(), f.scaled) << f.frame.minX() << ", " << f.frame.minY();
    }
}

// A picture drawn straight in one frame and copied from its scaled buffer in the next covers the
// same device pixels: a piece repainted from the copy lines up with the rest.
TEST_F(LayerPainterTest, APieceCopiedFromTheScaledPictureLinesUpWithTheStraightDrawing)
{
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    QPainter(&image).fillRect(QRect(0, 0, 30, 20), Qt::blue);
    Layer &picture = add(host.rootLayer(), {10.4, 10.3, 90.3, 60.6}, Qt::transparent);
    picture.update([&](LayerProperties &p) { p.contents = image; });
    host.flush();
    LayerPaintCache cache;
    const auto paint = [&](QImage &frame, const QRegion &area) {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : area)
            painter.fillRect(r, Qt::black);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        LayerPainter::paint(painter, host.rootLayer(), scheduler.mediaTime(), 100, &cache, area);
    };
    const QRect all(0, 0, 120, 100);
    QImage pieced(all.size(), QImage::Format_ARGB32_Premultiplied);
    paint(pieced, all);
    ASSERT_EQ(cache.scaledCount(), 0u) << "the first frame draws straight";
    paint(pieced, QRect(0, 0, 45, 100));
    ASSERT_EQ(cache.scaledCount(), 1u) << "the size held: the second frame copies";
    QImage copied(all.size(), QImage::Format_ARGB32_Premultiplied);
    paint(copied, all);
    EXPECT_LE(largestDifference(pieced, copied), 2);
}

} // namespace
