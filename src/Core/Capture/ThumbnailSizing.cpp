#include "Core/Capture/ThumbnailSizing.h"

#include <algorithm>

namespace Vorazar::ThumbnailSizing {

std::optional<Size> targetSize(Size source, Size maximum)
{
    // Written as "not greater" so that NaN is refused too.
    if (!(source.width > 0) || !(source.height > 0) || !(maximum.width > 0) || !(maximum.height > 0))
        return std::nullopt;
    const double factor = std::min({maximum.height / source.height, maximum.width / source.width, 1.0});
    return Size{source.width * factor, source.height * factor};
}

} // namespace Vorazar::ThumbnailSizing
