#pragma once

#include <QString>

namespace Vorazar {

// The colour-scheme contrast the desktop asks for.
enum class ColorSchemeContrast {
    standard,
    increased,
};

QString toString(ColorSchemeContrast contrast);

// The opacity an outline uses under this contrast: `increased` with increased contrast,
// `normal` otherwise. Each view passes its own pair (0.12 and 0.6 for a card outline).
double borderOpacity(ColorSchemeContrast contrast, double normal, double increased);

// The contrast reading a view holds as `contrast`. X11 desktops publish no contrast setting,
// so the reading is standard unless its owner sets it (tests, a future desktop setting).
struct InterfaceContrast {
    ColorSchemeContrast systemContrast = ColorSchemeContrast::standard;

    bool operator==(const InterfaceContrast &) const = default;

    ColorSchemeContrast wrappedValue() const { return systemContrast; }
    double borderOpacity(double normal, double increased) const
    {
        return Vorazar::borderOpacity(systemContrast, normal, increased);
    }
};

} // namespace Vorazar
