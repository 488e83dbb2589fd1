/*
 * Names each kind of thumbnail result by its enumerator's spelling; a value outside the three
 * kinds gives a null string.
 */
#include "Core/Capture/WindowThumbnailCaptureResult.h"

namespace Vorazar {

QString toString(WindowThumbnailCaptureResult::Kind kind)
{
    switch (kind) {
    case WindowThumbnailCaptureResult::Kind::image:
        return QStringLiteral("image");
    case WindowThumbnailCaptureResult::Kind::unavailable:
        return QStringLiteral("unavailable");
    case WindowThumbnailCaptureResult::Kind::deferred:
        return QStringLiteral("deferred");
    }
    return {};
}

} // namespace Vorazar
