/*
 * Takes the text, highlight and background colours straight from the given palette and thins the
 * text colour's alpha for the weaker labels. Nothing is cached.
 */
#include "Shared/Interface/SemanticColors.h"

#include <QPalette>

namespace Vorazar::SemanticColors {

QColor withOpacity(QColor color, double opacity)
{
    // Multiplies the alpha rather than replacing it: text already at 0.8 becomes 0.4 at opacity
    // 0.5.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor primary(const QPalette &palette) { return palette.color(QPalette::WindowText); }
QColor secondary(const QPalette &palette) { return withOpacity(primary(palette), 0.5); }
QColor tertiary(const QPalette &palette) { return withOpacity(primary(palette), 0.26); }
QColor quaternary(const QPalette &palette) { return withOpacity(primary(palette), 0.1); }
QColor accent(const QPalette &palette) { return palette.color(QPalette::Highlight); }
QColor controlBackground(const QPalette &palette) { return palette.color(QPalette::Base); }
QColor windowBackground(const QPalette &palette) { return palette.color(QPalette::Window); }

} // namespace Vorazar::SemanticColors
