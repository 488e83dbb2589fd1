/*
 * Checks the colour arithmetic behind the materials and then the looks built on it. The first test
 * ties luminance, contrast and compositing to known values; the second relies on those same
 * functions to judge each material's fill and inks over a range of backdrops. A look depends on
 * the material, the palette and whether the backdrop is blurred, given either as a plain flag or
 * as a query.
 */
#include "Shared/Interface/Material.h"

#include <gtest/gtest.h>

#include <QPalette>

using namespace Vorazar;

namespace MaterialTests {

// Only the window and its text colour are set; the other roles keep the palette's defaults.
QPalette palette(QColor window, QColor text)
{
    QPalette colours;
    colours.setColor(QPalette::Window, window);
    colours.setColor(QPalette::WindowText, text);
    return colours;
}

TEST(Materials, ContrastRatiosFollowRelativeLuminance)
{
    // The largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21. Swapping the colours must not
    // change it.
    EXPECT_DOUBLE_EQ(Materials::contrastRatio(Qt::black, Qt::white), 21);
    EXPECT_DOUBLE_EQ(Materials::contrastRatio(Qt::white, Qt::black), 21);
    EXPECT_DOUBLE_EQ(Materials::contrastRatio(QColor(90, 20, 200), QColor(90, 20, 200)), 1);
    EXPECT_NEAR(Materials::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(Materials::relativeLuminance(QColor(255, 0, 0)), 0.2126, 1e-9);
    // Half black over white is the middle grey of sRGB, not of light.
    const QColor half = Materials::composited(QColor(0, 0, 0, 128), Qt::white);
    EXPECT_EQ(half.alpha(), 255);
    // An alpha of 128 / 255 is about 0.502, which leaves 0.498 of the white.
    EXPECT_NEAR(half.redF(), 0.498, 0.002);
}

// Where nothing blurs, every material of every scheme is nearly opaque and both of its inks keep
// more than 4.5:1 over black, white, grey and saturated backdrops; over a blurred backdrop the
// material keeps its translucent fill and the palette's inks.
TEST(Materials, UnblurredMaterialsCarryTheirTextOverAnyBackdrop)
{
    struct Scheme {
        const char *name;
        QPalette colours;
    };
    const Scheme schemes[] = {
        {"light", palette(QColor(239, 239, 239), Qt::black)},
        {"dark", palette(QColor(45, 45, 48), Qt::white)},
        {"grey text on off-white", palette(QColor(246, 245, 244), QColor(46, 52, 54))},
        {"island", palette(QColor(40, 40, 44), Qt::white)},
    };
    // The extremes of luminance, a middle grey, and colours whose channels lie far apart.
    const QColor backdrops[] = {Qt::black,         Qt::white,         QColor(128, 128, 128), QColor(255, 0, 0),
                                QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 255, 0)};
    for (const Scheme &scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        for (const Material material :
             {Material::ultraThin, Material::thin, Material::regular, Material::thick, Material::ultraThick}) {
            SCOPED_TRACE(toString(material).toStdString());
            const MaterialLook unblurred = Materials::look(material, scheme.colours, false);
            EXPECT_GE(unblurred.fill.alphaF(), Materials::unblurredMinimumOpacity - 1e-4); // QColor keeps 16 bits
            EXPECT_EQ(unblurred.primary, scheme.colours.color(QPalette::WindowText));
            EXPECT_GE(unblurred.secondary.alphaF(), 0.5 - 1e-4) << "never weaker than the palette's";
            EXPECT_LT(unblurred.secondary.alphaF(), unblurred.primary.alphaF()) << "still secondary";
            for (const QColor &backdrop : backdrops) {
                // Layers go on from the bottom up: the fill over the backdrop, then the ink over
                // that result. A translucent ink has no contrast of its own until it is laid on
                // what is beneath it.
                const QColor under = Materials::composited(unblurred.fill, backdrop);
                for (const QColor &ink : {unblurred.primary, unblurred.secondary}) {
                    EXPECT_GE(Materials::contrastRatio(Materials::composited(ink, under), under),
                              Materials::minimumTextContrast)
                        << backdrop.name().toStdString();
                }
            }

            const MaterialLook blurred = Materials::look(material, scheme.colours, true);
            EXPECT_NEAR(blurred.fill.alphaF(), Materials::blurredOpacity(material), 0.005);
            EXPECT_NEAR(blurred.secondary.alphaF(), 0.5, 0.005);
            // A default-built query counts as no blur, so the look falls back to the nearly opaque
            // fill.
            EXPECT_EQ(Materials::look(material, scheme.colours, BackdropBlurQuery{}), unblurred) << "absent: no blur";
            EXPECT_EQ(Materials::look(material, scheme.colours, BackdropBlurQuery([] { return true; })), blurred);
        }
    }
}

} // namespace MaterialTests
