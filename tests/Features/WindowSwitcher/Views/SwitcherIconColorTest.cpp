/*
 * Checks how one dominant colour is drawn from an icon's pixels, and that the cache asks for it
 * once per icon. Most tests build raw bytes from runs of equal pixels, so that the shares and
 * thresholds can be worked out by hand. The last one goes through real images and a counting
 * analysis function. Having no colour is a proper answer, given as an empty optional.
 */
#include "Features/WindowSwitcher/Views/SwitcherIconColor.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

using namespace Vorazar;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One pixel in the byte order red, green, blue, alpha. The colour parts are already multiplied by
// alpha, so half-transparent full red is {128, 0, 0, 128}.
struct Pixel {
    std::uint8_t r, g, b, a;
};

Bytes pixels(std::initializer_list<std::pair<Pixel, int>> runs)
{
    Bytes bytes;
    for (const auto &[pixel, count] : runs)
        for (int i = 0; i < count; ++i)
            bytes.insert(bytes.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
    return bytes;
}

std::optional<QColor> colour(const Bytes &bytes) { return SwitcherIconColor::dominantColor(bytes); }

// Returns void because ASSERT needs it; a missing colour ends the helper before it is
// dereferenced, but not the calling test. The result must be fully opaque, even for
// half-transparent pixels.
void expectColour(const std::optional<QColor> &actual, double r, double g, double b)
{
    ASSERT_TRUE(actual.has_value());
    EXPECT_NEAR(actual->redF(), r, 1e-4);
    EXPECT_NEAR(actual->greenF(), g, 1e-4);
    EXPECT_NEAR(actual->blueF(), b, 1e-4);
    EXPECT_EQ(actual->alphaF(), 1.0f);
}

} // namespace

TEST(SwitcherIconColorTest, IconsWithoutAColourfulShareHaveNone)
{
    struct Case {
        const char *name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"transparent", pixels({{{0, 0, 0, 0}, 1024}})},
        {"grey", pixels({{{128, 128, 128, 255}, 1024}})},
        {"black", pixels({{{0, 0, 0, 255}, 1024}})},
        {"empty", {}},
        {"not whole pixels", {255, 0, 0, 255, 255, 0}},
        // 51 red marks on white carry less than 5 % of 1,024 opaque pixels.
        {"small mark", pixels({{{255, 255, 255, 255}, 1024 - 51}, {{255, 0, 0, 255}, 51}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colour(c.bytes), std::nullopt);
    }
    // The other side of the limit: 52 of 1,024 pixels are 5.08 %, where 51 were 4.98 %. The white
    // pixels do not water the red down.
    expectColour(colour(pixels({{{255, 255, 255, 255}, 1024 - 52}, {{255, 0, 0, 255}, 52}})), 1, 0, 0);
}

TEST(SwitcherIconColorTest, RedsEitherSideOfZeroJoinIntoOneColour)
{
    // Hue about 358° (bucket 23) and about 2° (bucket 0), equally many: the smoothed band around
    // bucket 0 holds both, and wins the tie with band 23.
    const auto result = colour(pixels({{{255, 0, 8, 255}, 100}, {{255, 8, 0, 255}, 100}}));
    // Green and blue are each 0 in one half and 8 in the other, so they average 4.
    expectColour(result, 1, 4 / 255.0, 4 / 255.0);
    // Unpremultiplied before averaging: the same reds at half opacity give the same colour.
    expectColour(colour(pixels({{{128, 0, 4, 128}, 10}, {{128, 4, 0, 128}, 10}})), 1, 2 / 128.0, 2 / 128.0);
}

// Brightness and saturation are taken after dividing by alpha: {18, 0, 0, 100} has brightness
// 18/100 = 0.18, and its opacity 100/255 is well above 0.2. Saturation is (100 - 78)/100 = 0.22,
// against 0.21 with 79. The limit for opacity is 51/255 = 0.2.
TEST(SwitcherIconColorTest, ThresholdsAreInclusive)
{
    struct Case {
        const char *name;
        Pixel pixel;
        bool passes;
    };
    const Case cases[] = {
        {"opacity 0.2", {51, 0, 0, 51}, true},         {"opacity below 0.2", {50, 0, 0, 50}, false},
        {"brightness 0.18", {18, 0, 0, 100}, true},    {"brightness below 0.18", {17, 0, 0, 100}, false},
        {"saturation 0.22", {100, 78, 78, 255}, true}, {"saturation below 0.22", {100, 79, 79, 255}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All four pixels are alike, so the colourful share is everything or nothing and the
        // pixel's own limits decide.
        EXPECT_EQ(colour(pixels({{c.pixel, 4}})).has_value(), c.passes);
    }
}

TEST(SwitcherIconColorTest, RendersAnIconAt32PixelsAndCachesEveryAnswerOnce)
{
    QImage red(256, 256, QImage::Format_ARGB32);
    red.fill(QColor(200, 30, 30));
    expectColour(SwitcherIconColor::dominantColor(red), 200 / 255.0, 30 / 255.0, 30 / 255.0);
    EXPECT_EQ(SwitcherIconColor::dominantColor(QImage()), std::nullopt);

    int analyses = 0;
    SwitcherIconColorCache cache([&](const QImage &icon) {
        ++analyses;
        return SwitcherIconColor::dominantColor(icon);
    });
    QImage grey(64, 64, QImage::Format_ARGB32);
    grey.fill(Qt::gray);
    // Grey has no colour, so its empty answer must be stored too; otherwise the second request
    // would analyse it again.
    for (const QImage &icon : {red, grey}) {
        const auto first = cache.cachedColor(icon);
        EXPECT_EQ(cache.cachedColor(QImage(icon)), first); // a copy shares the cache key
    }
    EXPECT_EQ(analyses, 2) << "each icon, coloured or not, is analysed once";
    // A null image is answered without running the analysis, so the count stays at 2.
    EXPECT_EQ(cache.cachedColor(QImage()), std::nullopt);
    EXPECT_EQ(analyses, 2);
}
