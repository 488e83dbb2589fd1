/*
 * Turns a contrast setting into its name or into one of two opacities the caller supplies.
 */
#include "Shared/Interface/InterfaceContrast.h"

namespace Vorazar {

QString toString(ColorSchemeContrast contrast)
{
    switch (contrast) {
    case ColorSchemeContrast::standard:
        return QStringLiteral("standard");
    case ColorSchemeContrast::increased:
        return QStringLiteral("increased");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

double borderOpacity(ColorSchemeContrast contrast, double normal, double increased)
{
    return contrast == ColorSchemeContrast::increased ? increased : normal;
}

} // namespace Vorazar
