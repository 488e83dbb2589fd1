/*
 * Maps each glyph style to its name and to its outline and fill colours. The colours are worked
 * out from the given palette on every call, so a repaint picks up a changed palette; the onAccent
 * colours are white whatever the palette holds.
 */
#include "Features/Layouts/Views/LayoutGlyphStyle.h"

#include "Shared/Interface/SemanticColors.h"

#include <QPalette>

namespace Vorazar {

using SemanticColors::withOpacity;

QString toString(LayoutGlyphStyle style)
{
    switch (style) {
    case LayoutGlyphStyle::neutral:
        return QStringLiteral("neutral");
    case LayoutGlyphStyle::onAccent:
        return QStringLiteral("onAccent");
    case LayoutGlyphStyle::accented:
        return QStringLiteral("accented");
    }
    // Reached only by a value outside the enumerators. Leaving out a default label lets the
    // compiler warn about a style that has no case.
    return {};
}

QColor chromeColor(LayoutGlyphStyle style, const QPalette &palette)
{
    switch (style) {
    case LayoutGlyphStyle::neutral:
        return withOpacity(SemanticColors::primary(palette), 0.4);
    case LayoutGlyphStyle::onAccent:
        return withOpacity(Qt::white, 0.8);
    case LayoutGlyphStyle::accented:
        return withOpacity(SemanticColors::accent(palette), 0.5);
    }
    // An invalid QColor, for a value outside the enumerators.
    return {};
}

QColor fillColor(LayoutGlyphStyle style, const QPalette &palette)
{
    switch (style) {
    case LayoutGlyphStyle::neutral:
        return withOpacity(SemanticColors::primary(palette), 0.72);
    case LayoutGlyphStyle::onAccent:
        return QColor(Qt::white);
    case LayoutGlyphStyle::accented:
        return SemanticColors::accent(palette);
    }
    return {};
}

} // namespace Vorazar
