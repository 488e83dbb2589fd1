#pragma once

#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Shared/Geometry.h"

#include <QString>

namespace Vorazar {

// How far (points) the window may sit from its captured source before and after staging and
// still count as not moved.
inline constexpr double proxySourceTolerance = 4;

// The detail of a source check: the prefix, then the frame the window was observed at.
inline QString observedSourceDetail(const QString &prefix, const Rect &frame)
{
    return prefix + QStringLiteral("observed=") + IssueDemoEvent::describe(frame);
}

} // namespace Vorazar
