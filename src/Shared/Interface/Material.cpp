#include "Shared/Interface/Material.h"

#include "Shared/Interface/SemanticColors.h"

#include <QPalette>

#include <algorithm>
#include <array>
#include <cmath>

namespace Vorazar {

QString toString(Material material)
{
    switch (material) {
    case Material::ultraThin:
        return QStringLiteral("ultraThin");
    case Material::thin:
        return QStringLiteral("thin");
    case Material::regular:
        return QStringLiteral("regular");
    case Material::thick:
        return QStringLiteral("thick");
    case Material::ultraThick:
        return QStringLiteral("ultraThick");
    }
    return {};
}

namespace Materials {

namespace {

// Text on a material often lies on a card's own fill too (a tint, the selection): the inks are
// chosen for this much more contrast than the least, so they keep the least on those fills.
constexpr double roomForCardFills = 1.25;
constexpr double opacityStep = 0.01;
// The secondary ink is never weaker than the palette's half strength, nor stronger than this,
// so it still reads as secondary beside the primary.
constexpr double secondaryOpacity = 0.5;
constexpr double strongestSecondaryOpacity = 0.8;

struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

Rgb rgb(const QColor &color) { return {color.redF(), color.greenF(), color.blueF()}; }

Rgb over(const Rgb &top, double alpha, const Rgb &bottom)
{
    return {top.r * alpha + bottom.r * (1 - alpha), top.g * alpha + bottom.g * (1 - alpha),
            top.b * alpha + bottom.b * (1 - alpha)};
}

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const Rgb &c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

double ratio(const Rgb &a, const Rgb &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What can lie behind a panel: the corners of the colour cube (the extremes for each channel)
// and greys between them.
constexpr std::array<Rgb, 11> backdrops = {{
    {0, 0, 0},
    {1, 1, 1},
    {1, 0, 0},
    {0, 1, 0},
    {0, 0, 1},
    {1, 1, 0},
    {1, 0, 1},
    {0, 1, 1},
    {0.25, 0.25, 0.25},
    {0.5, 0.5, 0.5},
    {0.75, 0.75, 0.75},
}};

// The least contrast of the ink (at `inkAlpha`) over the fill (at `fillAlpha`) over any backdrop.
double worstContrast(const Rgb &fill, double fillAlpha, const Rgb &ink, double inkAlpha)
{
    double worst = 21;
    for (const Rgb &backdrop : backdrops) {
        const Rgb background = over(fill, fillAlpha, backdrop);
        worst = std::min(worst, ratio(over(ink, inkAlpha, background), background));
    }
    return worst;
}

MaterialLook unblurredLook(Material material, const QPalette &palette)
{
    const QColor window = SemanticColors::windowBackground(palette);
    const QColor text = SemanticColors::primary(palette);
    const Rgb fill = rgb(window);
    const Rgb ink = rgb(text);
    const double inkAlpha = text.alphaF();
    const double target = minimumTextContrast * roomForCardFills;
    // The thinnest fill at which the primary ink and some secondary ink both keep the target;
    // the secondary ink as weak as that allows. An opaque fill takes the strongest secondary ink
    // when even that falls short (a palette of little contrast).
    const auto made = [&](double alpha, double secondary) {
        return MaterialLook{SemanticColors::withOpacity(window, alpha), text,
                            SemanticColors::withOpacity(text, secondary)};
    };
    for (double alpha = std::max(blurredOpacity(material), unblurredMinimumOpacity);;
         alpha = std::min(1.0, alpha + opacityStep)) {
        const bool opaque = alpha >= 1;
        if (!opaque && worstContrast(fill, alpha, ink, inkAlpha) < target)
            continue;
        for (double secondary = secondaryOpacity; secondary < strongestSecondaryOpacity + opacityStep / 2;
             secondary += opacityStep) {
            if (worstContrast(fill, alpha, ink, inkAlpha * secondary) >= target)
                return made(alpha, secondary);
        }
        if (opaque)
            return made(1, strongestSecondaryOpacity);
    }
}

} // namespace

double blurredOpacity(Material material)
{
    switch (material) {
    case Material::ultraThin:
        return 0.5;
    case Material::thin:
        return 0.6;
    case Material::regular:
        return 0.72;
    case Material::thick:
        return 0.85;
    case Material::ultraThick:
        return 0.95;
    }
    return 1;
}

MaterialLook look(Material material, const QPalette &palette, bool backdropBlurred)
{
    if (!backdropBlurred)
        return unblurredLook(material, palette);
    return {SemanticColors::withOpacity(SemanticColors::windowBackground(palette), blurredOpacity(material)),
            SemanticColors::primary(palette), SemanticColors::secondary(palette)};
}

MaterialLook look(Material material, const QPalette &palette, const BackdropBlurQuery &blurs)
{
    return look(material, palette, blurs && blurs());
}

double relativeLuminance(const QColor &color) { return luminance(rgb(color)); }

double contrastRatio(const QColor &a, const QColor &b) { return ratio(rgb(a), rgb(b)); }

QColor composited(const QColor &top, const QColor &bottom)
{
    const double ta = top.alphaF();
    const double ba = bottom.alphaF();
    const double alpha = ta + ba * (1 - ta);
    if (alpha <= 0)
        return QColor(Qt::transparent);
    const auto channel = [&](double t, double b) { return (t * ta + b * ba * (1 - ta)) / alpha; };
    return QColor::fromRgbF(float(channel(top.redF(), bottom.redF())), float(channel(top.greenF(), bottom.greenF())),
                            float(channel(top.blueF(), bottom.blueF())), float(alpha));
}

} // namespace Materials

} // namespace Vorazar
