#pragma once

#include <QColor>
#include <QString>

class QPainter;

namespace Vorazar::SymbolGlyph {

// The symbols of the practice desktop's sample applications (their app symbols, the browser's
// toolbar, the checklist and the music controls), drawn into a square of side `size`.
namespace SampleDrawings {
bool has(const QString &name);
// False, drawing nothing, for a name it has no drawing of.
bool draw(QPainter &painter, const QString &name, double size, const QColor &color);
} // namespace SampleDrawings

} // namespace Vorazar::SymbolGlyph
