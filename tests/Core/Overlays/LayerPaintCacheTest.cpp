#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerPaintCache.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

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

} // namespace
