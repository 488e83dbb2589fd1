/*
 * Derives the colours of the settings views from the palette passed in.
 */
#include "Features/Settings/Views/SettingsStyle.h"

#include <QPalette>
#include <QWidget>

namespace Vorazar::SettingsColors {

QColor accent(const QPalette &palette) { return palette.color(QPalette::Highlight); }

QColor primary(const QPalette &palette) { return palette.color(QPalette::WindowText); }

QColor secondary(const QPalette &palette) { return withOpacity(primary(palette), 0.55); }

QColor controlBackground(const QPalette &palette) { return palette.color(QPalette::Base); }

QColor withOpacity(QColor color, double opacity)
{
    // Scales the existing alpha instead of replacing it: 0.5 on a colour at 0.55 gives 0.275.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

void makeSecondary(QWidget &widget)
{
    QPalette palette = widget.palette();
    // Reads the colour it replaces, so a second call on the same widget would fade it further.
    palette.setColor(QPalette::WindowText, secondary(palette));
    widget.setPalette(palette);
}

} // namespace Vorazar::SettingsColors
