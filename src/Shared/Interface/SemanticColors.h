#pragma once

#include <QColor>

class QPalette;

// The named colours the views use, derived from a widget's palette so they follow the desktop's
// light or dark scheme. The label colours are the text colour at fixed opacities.
namespace Vorazar::SemanticColors {

QColor withOpacity(QColor color, double opacity);

QColor primary(const QPalette &palette); // text
QColor secondary(const QPalette &palette); // text at 50 %
QColor tertiary(const QPalette &palette); // text at 26 %
QColor quaternary(const QPalette &palette); // text at 10 %
QColor accent(const QPalette &palette); // the highlight colour
QColor controlBackground(const QPalette &palette); // the base of controls and lists
QColor windowBackground(const QPalette &palette); // a window's background

} // namespace Vorazar::SemanticColors
