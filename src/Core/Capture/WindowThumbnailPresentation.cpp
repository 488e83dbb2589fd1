/*
 * Chooses what a window card shows from two flags, and names each choice by its enumerator's
 * spelling.
 */
#include "Core/Capture/WindowThumbnailPresentation.h"

namespace Vorazar {

QString toString(WindowThumbnailPresentation::Kind kind)
{
    switch (kind) {
    case WindowThumbnailPresentation::Kind::thumbnail:
        return QStringLiteral("thumbnail");
    case WindowThumbnailPresentation::Kind::loading:
        return QStringLiteral("loading");
    case WindowThumbnailPresentation::Kind::unavailable:
        return QStringLiteral("unavailable");
    }
    return {};
}

WindowThumbnailPresentation::Kind WindowThumbnailPresentation::resolve(bool hasThumbnail, bool isLoading)
{
    // Tested first, so a card that has a thumbnail keeps showing it while another capture runs.
    if (hasThumbnail)
        return Kind::thumbnail;
    return isLoading ? Kind::loading : Kind::unavailable;
}

} // namespace Vorazar
