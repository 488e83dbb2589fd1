#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace Vorazar {

// The symbols the interface names ("rectangle.3.group", "pause.fill", ...). The desktop's icon
// theme draws a name it has; for every other name we draw a glyph of our own, so a symbol always
// shows something.
namespace SymbolGlyph {

// The icon theme has an icon of that name.
bool canLoad(const QString &name);
// The theme's icon, else our glyph.
QIcon icon(const QString &name, const QColor &color);
// Our own glyph of the name, square, `size` device-independent pixels; a question mark for a
// name we have no drawing of.
QPixmap draw(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);
// The names we draw; others get the question mark.
bool hasDrawing(const QString &name);

} // namespace SymbolGlyph

} // namespace Vorazar
