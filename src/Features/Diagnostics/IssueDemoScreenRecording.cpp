/*
 * Gives a display its name and works out the video size and average bit rate, without keeping any
 * state.
 */
#include "Features/Diagnostics/IssueDemoScreenRecording.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

QString issueDemoDisplayName(std::uint32_t displayIdentifier, const QString &desktopName)
{
    return desktopName.isEmpty() ? QStringLiteral("Display %1").arg(displayIdentifier) : desktopName;
}

} // namespace Vorazar

namespace Vorazar::IssueDemoScreenVideo {

std::pair<int, int> videoDimensions(int width, int height)
{
    const int longer = std::max(width, height);
    // A longer side up to 2560 is kept; 3840x2160 shrinks by a third to 2560x1440.
    const double scale = longer < 2561 ? 1.0 : 2560.0 / longer;
    const auto side = [scale](int length) {
        const auto rounded = static_cast<std::int64_t>(std::round(length * scale));
        // Rounds down to an even length of at least 2: 1367 gives 1366, and 1 gives 2.
        return static_cast<int>(std::max<std::int64_t>(rounded / 2 * 2, 2));
    };
    return {side(width), side(height)};
}

std::int64_t averageBitRate(double pixels)
{
    // NaN fails the comparison and so takes the lower bound.
    if (!std::isfinite(pixels))
        return pixels > 0 ? 12'000'000 : 2'500'000;
    const double bitRate = std::trunc(pixels * 2.2);
    return static_cast<std::int64_t>(std::clamp(bitRate, 2'500'000.0, 12'000'000.0));
}

} // namespace Vorazar::IssueDemoScreenVideo
