#pragma once

#include <QString>

#include <iosfwd>

namespace Vorazar {

// How the island meets the top of its display: hanging from the camera notch (the notch's width
// and height) or floating (the zero presentation).
struct SnapIslandPresentation {
    double connectorWidth = 0;
    double connectorHeight = 0;
    bool attachesToNotch = false;

    static SnapIslandPresentation floating() { return {}; }

    bool operator==(const SnapIslandPresentation &) const = default;
};

QString toString(const SnapIslandPresentation &presentation);
void PrintTo(const SnapIslandPresentation &presentation, std::ostream *os);

} // namespace Vorazar
