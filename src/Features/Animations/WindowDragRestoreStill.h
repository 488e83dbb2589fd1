#pragma once

#include "Shared/Geometry.h"

#include <QImage>

namespace Vorazar {

// A one-shot still of a window and the point size it was asked for (not its pixel size).
struct WindowDragRestoreStill {
    QImage image;
    Size pointSize;
};

} // namespace Vorazar
