#pragma once

#include <QColor>
#include <QString>

class QPalette;

namespace Vorazar {

// The background a glyph sits on, which decides its two colours.
enum class LayoutGlyphStyle {
    neutral, // an ordinary background
    onAccent, // an accent-coloured background
    accented, // drawn in the accent colour on an ordinary background
};

QString toString(LayoutGlyphStyle style);

// The outline: label colour at 0.4, white at 0.8, accent at 0.5.
QColor chromeColor(LayoutGlyphStyle style, const QPalette &palette);
// The layout rectangle or tiles: label colour at 0.72, white, accent.
QColor fillColor(LayoutGlyphStyle style, const QPalette &palette);

} // namespace Vorazar
