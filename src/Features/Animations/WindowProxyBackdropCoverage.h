#pragma once

#include "Shared/Geometry.h"

#include <QList>

namespace Vorazar {

// Operations on lists of backdrop rectangles. Unusable rectangles are skipped.
namespace WindowProxyBackdropCoverage {

// Whether the rectangles of the list, taken together, cover the whole frame.
bool covers(const Rect &frame, const QList<Rect> &with);

// Merges new rectangles into a kept list: a new rectangle that is null, empty or inside a kept
// one is skipped; kept rectangles inside a new one are dropped before it is appended.
QList<Rect> retaining(QList<Rect> kept, const QList<Rect> &adding);

} // namespace WindowProxyBackdropCoverage

} // namespace Vorazar
