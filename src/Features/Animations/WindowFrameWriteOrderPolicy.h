#pragma once

#include "Features/Animations/WindowFrameWriteOrder.h"
#include "Platform/WindowAccessibilityAttribute.h"
#include "Shared/Geometry.h"

#include <QList>

#include <optional>

namespace Vorazar {

// The order of the position and size writes of a frame change, chosen so that the frame the
// window shows between the two writes stays on its display or away from other displays.
namespace WindowFrameWriteOrderPolicy {

// The order for a direct write from an optional source frame to a target on a display.
WindowFrameWriteOrder immediateOrder(const std::optional<Rect> &from, const Rect &to, const Rect &containing);

// The ordered writes of a frame change. A size write is followed by a position write when the
// position changes or can be set; recoverSize repeats the size and position writes once more.
QList<WindowAccessibilityAttribute> attributes(const std::optional<Rect> &from, const Rect &to,
                                               WindowFrameWriteOrder order, bool positionSettable, bool recoverSize);

// attributes() in the order of immediateOrder().
QList<WindowAccessibilityAttribute> immediateAttributes(const std::optional<Rect> &from, const Rect &to,
                                                        const Rect &containing, bool positionSettable,
                                                        bool recoverSize);

// The order whose intermediate frame, grown by the padding, meets none of the frames to avoid
// (positionFirst when both do); absent when neither does or the padding is not a finite
// non-negative value.
std::optional<WindowFrameWriteOrder> preferredOrder(const Rect &from, const Rect &to, const QList<Rect> &avoiding,
                                                    double backdropPadding);

// The order for a corrective write: absent when the target itself meets a frame to avoid.
std::optional<WindowFrameWriteOrder> coveredCorrectionOrder(const Rect &from, const Rect &to,
                                                            const QList<Rect> &avoiding);

} // namespace WindowFrameWriteOrderPolicy

} // namespace Vorazar
