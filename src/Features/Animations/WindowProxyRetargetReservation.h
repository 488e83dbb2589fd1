#pragma once

#include "Shared/Geometry.h"

#include <QtGlobal>

namespace Vorazar {

// A frozen, still visible proxy carried over to the next transition of the same window. The
// proxy controller accepts it back only for the operation generation it was made in.
struct WindowProxyRetargetReservation {
    Rect frame; // the frozen proxy's visible frame, accessibility space
    Rect underlyingFrame; // the real window's frame under it
    quint64 generation = 0;

    bool operator==(const WindowProxyRetargetReservation &) const = default;
};

} // namespace Vorazar
