#pragma once

#include "Shared/Interface/InterfaceContrast.h"
#include "Shared/Interface/InterfaceTypography.h"

#include <QColor>

class QPalette;
class QWidget;

namespace Vorazar {

// What every settings view reads from its surroundings: the text roles and the contrast.
struct SettingsEnvironment {
    InterfaceTypography typography;
    InterfaceContrast contrast;
};

// The system colours of the settings views, from the widget's palette.
namespace SettingsColors {
QColor accent(const QPalette &palette);
QColor primary(const QPalette &palette);
QColor secondary(const QPalette &palette);
QColor controlBackground(const QPalette &palette);
QColor withOpacity(QColor color, double opacity);
// Gives a label the secondary text colour.
void makeSecondary(QWidget &widget);
} // namespace SettingsColors

} // namespace Vorazar
