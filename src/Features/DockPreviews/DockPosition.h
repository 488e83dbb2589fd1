#pragma once

#include <QString>

#include <optional>

namespace Vorazar {

// The side of the screen that holds the Dock.
enum class DockPosition { bottom, left, right };

QString toString(DockPosition position);
// The Dock's "orientation" preference, matched ignoring case; missing or unknown: bottom.
DockPosition dockPositionFromDefaultsValue(const std::optional<QString> &value);

} // namespace Vorazar
