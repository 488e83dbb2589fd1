#pragma once

#include <QString>

namespace Vorazar {

// What a window card shows in its thumbnail area.
namespace WindowThumbnailPresentation {

enum class Kind {
    thumbnail,
    loading,
    unavailable,
};

// The thumbnail when there is one; else the loading placeholder while a capture runs; else the
// unavailable placeholder.
Kind resolve(bool hasThumbnail, bool isLoading);

} // namespace WindowThumbnailPresentation

QString toString(WindowThumbnailPresentation::Kind kind);

} // namespace Vorazar
