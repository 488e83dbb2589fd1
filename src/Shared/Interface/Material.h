#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QPalette;

namespace Vorazar {

// The translucent backings our panels, cards and badges are drawn on, thinnest first. Over a
// backdrop the desktop blurs, a material lets the colours behind show through; where nothing
// blurs, the text behind would read through as if it were on top, so there a material is
// drawn nearly opaque.
enum class Material {
    ultraThin,
    thin,
    regular,
    thick,
    ultraThick,
};

QString toString(Material material);

// Asks the desktop whether it blurs what lies behind our translucent windows. Asked at each
// paint, since a compositing manager can start or stop; absent, nothing blurs.
using BackdropBlurQuery = std::function<bool()>;

// How a material is painted and the inks its text is written in.
struct MaterialLook {
    QColor fill;
    QColor primary; // labels
    QColor secondary; // secondary labels, key hints, counts

    bool operator==(const MaterialLook &) const = default;
};

namespace Materials {

// The least contrast text keeps on a material that nothing blurs, over any backdrop.
inline constexpr double minimumTextContrast = 4.5;
// Over an unblurred backdrop, at most this share of it shows through: large text behind a
// panel (a settings page's headings) stays a faint shade, never legible. At a tenth it still
// read through the cards.
inline constexpr double unblurredMinimumOpacity = 0.95;

// The fill's opacity over a blurred backdrop.
double blurredOpacity(Material material);

// Over a blurred backdrop: the window colour at the material's opacity, and the palette's text
// at full strength and at half. Where nothing blurs: the fill made opaque enough, and the
// secondary ink strong enough, that both inks keep a contrast of `minimumTextContrast` with some
// room to spare (a card's tint or selection over the material) over every backdrop from black
// to white. Computed once per palette and kept.
MaterialLook look(Material material, const QPalette &palette, bool backdropBlurred);
// Asks `blurs` (absent: no blur).
MaterialLook look(Material material, const QPalette &palette, const BackdropBlurQuery &blurs);

// WCAG 2 relative luminance of an opaque colour (alpha ignored), 0 for black to 1 for white.
double relativeLuminance(const QColor &color);
// WCAG 2 contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);
// `top` painted over `bottom` (source over); opaque when `bottom` is.
QColor composited(const QColor &top, const QColor &bottom);

} // namespace Materials

} // namespace Vorazar
