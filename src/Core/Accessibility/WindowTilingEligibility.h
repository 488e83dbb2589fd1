#pragma once

#include <QString>

#include <iosfwd>

namespace Vorazar {

class AccessibilityElement;

// What the tiling participant check asks of a window, read in one go.
struct WindowTilingEligibility {
    bool isMinimized = false;
    bool isFullScreen = false;
    bool isPositionSettable = false;
    bool isSizeSettable = false;
    bool isStandardWindow = false;
    bool hasSheets = false;

    // Not minimized, not full screen, and both frame components settable.
    bool isPlacementEligible() const { return !isMinimized && !isFullScreen && isPositionSettable && isSizeSettable; }
    // A standard window without sheets.
    bool isProxyCompatible() const { return isStandardWindow && !hasSheets; }

    // Subrole and sheets from one batch; each single read stands in for a batch slot that is
    // missing or of the wrong kind, whatever the batch's error. Settable queries that fail
    // count as not settable.
    static WindowTilingEligibility read(const AccessibilityElement &window);

    bool operator==(const WindowTilingEligibility &) const = default;
};

QString toString(const WindowTilingEligibility &eligibility);
void PrintTo(const WindowTilingEligibility &eligibility, std::ostream *os);

} // namespace Vorazar
