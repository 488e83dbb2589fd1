#pragma once

#include <QString>

namespace Vorazar {

// Which of the two accessibility attributes of a frame change is written first. Between the
// two writes the window shows an intermediate frame: the target origin with the source size
// (positionFirst) or the source origin with the target size (sizeFirst).
enum class WindowFrameWriteOrder {
    positionFirst,
    sizeFirst,
};

QString toString(WindowFrameWriteOrder order);

} // namespace Vorazar
