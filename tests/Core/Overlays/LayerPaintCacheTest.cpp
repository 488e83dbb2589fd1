#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerPaintCache.h"
#include "Core/Overlays/LayerPaintSpares.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

using namespace Vorazar;

namespace {

constexpr QRgb leftOver = 0xffff0000;

TEST(LayerPaintCacheTest, ALayerMadeWhereAFreedOneWasGetsAClearGroupBuffer)
{
    LayerPaintCache cache;
    alignas(Layer) std::byte storage[sizeof(Layer)];
    Layer *first = new (storage) Layer;
    cache.groupBuffer(*first, {8, 8}).fill(leftOver);
    EXPECT_EQ(cache.groupBuffer(*first, {8, 8}).pixel(3, 3), leftOver) << "a layer keeps its own buffer between paints";
    first->~Layer();

    Layer *second = new (storage) Layer;
    ASSERT_EQ(static_cast<void *>(second), static_cast<void *>(first));
    const QImage &buffer = cache.groupBuffer(*second, {8, 8});
    EXPECT_EQ(qAlpha(buffer.pixel(3, 3)), 0) << "the freed layer's pixels are not the new one's";
    second->~Layer();
}

TEST(LayerPaintCacheTest, GroupBuffersAreBoundedAndTheLeastRecentlyUsedGoesFirst)
{
    LayerPaintCache cache;
    std::vector<std::unique_ptr<Layer>> layers;
    for (std::size_t i = 0; i <= LayerPaintCache::groupCapacity; ++i) {
        layers.push_back(std::make_unique<Layer>());
        cache.groupBuffer(*layers.back(), {4, 4}).fill(leftOver);
        // The first layer is used again each time: it stays while the others come.
        if (i + 1 < LayerPaintCache::groupCapacity)
            cache.groupBuffer(*layers.front(), {4, 4});
    }
    EXPECT_EQ(cache.groupBuffer(*layers.front(), {4, 4}).pixel(1, 1), leftOver);
    EXPECT_EQ(qAlpha(cache.groupBuffer(*layers[1], {4, 4}).pixel(1, 1)), 0) << "the oldest unused was dropped";
}

// Buffers let go (a layer gone, a hidden or ended view's) are used again, cleared, for the next
// group or scaled picture that fits, in that view or another one sharing its spares; what they
// held never shows.
TEST(LayerPaintCacheTest, BuffersLetGoAreUsedAgainClearedForTheNextOnesThatFit)
{
    const auto spares = std::make_shared<LayerPaintSpares>();
    auto view = std::make_unique<LayerPaintCache>(spares);
    auto first = std::make_unique<Layer>();
    QImage &firstBuffer = view->groupBuffer(*first, {64, 48});
    firstBuffer.fill(leftOver);
    const uchar *memory = firstBuffer.constBits();
    first.reset();

    const auto second = std::make_unique<Layer>();
    const QImage &secondBuffer = view->groupBuffer(*second, {32, 32});
    EXPECT_EQ(secondBuffer.constBits(), memory) << "the gone layer's buffer is used again";
    EXPECT_EQ(qAlpha(secondBuffer.pixel(10, 10)), 0) << "cleared";
    EXPECT_EQ(spares->size(), 0u);

    // A hidden view: its buffers wait as spares; a bigger group than they fit gets new memory.
    view->clear();
    EXPECT_EQ(spares->size(), 1u);
    const auto third = std::make_unique<Layer>();
    const uchar *thirdMemory = view->groupBuffer(*third, {65, 48}).constBits();
    EXPECT_NE(thirdMemory, memory);
    EXPECT_EQ(spares->size(), 1u);

    // A view that ends hands its buffers to the next view's cache.
    view.reset();
    EXPECT_EQ(spares->size(), 2u);
    LayerPaintCache next(spares);
    const auto fourth = std::make_unique<Layer>();
    const QImage &fourthBuffer = next.groupBuffer(*fourth, {65, 48});
    EXPECT_EQ(fourthBuffer.constBits(), thirdMemory) << "the one spare it fits in";
    EXPECT_EQ(qAlpha(fourthBuffer.pixel(64, 47)), 0);

    // A scaled picture takes a spare too, and draws only on clear pixels.
    ASSERT_EQ(spares->size(), 1u);
    const LayerPaintCache::ScaledKey key{1, {20, 10}, {}, {}};
    for (int frame = 0; frame < 2; ++frame) {
        next.beginFrame();
        const auto scaled = next.scaled(key, [](QPainter &painter) { painter.fillRect(2, 2, 4, 4, Qt::blue); });
        if (frame == 0)
            continue;
        ASSERT_TRUE(scaled) << "a size held over two frames is scaled once";
        EXPECT_EQ(spares->size(), 0u) << "from a spare";
        EXPECT_EQ(qAlpha(scaled->buffer.pixel(10, 5)), 0) << "the spare's old pixels are cleared";
        EXPECT_EQ(scaled->buffer.pixel(3, 3), QColor(Qt::blue).rgba());
    }
}

TEST(LayerPaintCacheTest, APictureTakesTheSmallestSpareItFits)
{
    LayerPaintSpares spares;
    QImage display(1440, 900, QImage::Format_ARGB32_Premultiplied);
    QImage window(400, 300, QImage::Format_ARGB32_Premultiplied);
    const uchar *displayMemory = display.constBits();
    const uchar *windowMemory = window.constBits();
    spares.keep(std::move(window));
    spares.keep(std::move(display)); // the most recent
    EXPECT_EQ(spares.take({350, 280}).constBits(), windowMemory);
    EXPECT_EQ(spares.take({1440, 900}).constBits(), displayMemory) << "left for the group it fits";
}

TEST(LayerPaintCacheTest, SparesAreBoundedInCountAndBytes)
{
    LayerPaintSpares spares;
    for (std::size_t i = 0; i <= LayerPaintSpares::capacity; ++i)
        spares.keep(QImage(4, 4, QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(spares.size(), LayerPaintSpares::capacity);
    spares.keep(QImage(2048, 2049, QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(spares.size(), LayerPaintSpares::capacity) << "over the bytes: let go for good";
    for (int i = 0; i < 3; ++i)
        spares.keep(QImage(2048, 1100, QImage::Format_ARGB32_Premultiplied));
    // Three of 9 MB are over the bytes together: the oldest went.
    const std::size_t before = spares.size();
    for (int i = 0; i < 3; ++i)
        spares.take({2048, 1100});
    EXPECT_EQ(spares.size(), before - 2);
}

} // namespace
