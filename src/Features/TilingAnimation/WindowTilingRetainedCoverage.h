#pragma once

#include "Shared/Geometry.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <cstdint>
#include <optional>

namespace Vorazar {

// Per window, the stage frames a tiling stage keeps covered. Pure value.
struct WindowTilingRetainedCoverage {
    QHash<std::uint32_t, QList<Rect>> framesByWindow;

    // Adds the frame unless the window's list holds an equal one.
    void append(const Rect &frame, std::uint32_t windowID);
    QList<Rect> allFrames() const;
    QList<Rect> frames(std::uint32_t windowID) const { return framesByWindow.value(windowID); }
    void retain(const QSet<std::uint32_t> &windowIDs);
    // Forgets the window once its published frame matches the expected one within 4 points.
    void retirePublishedCoverage(std::uint32_t windowID, const Rect &expected, const std::optional<Rect> &published);
    void retireSettledCoverage(bool ifPublished);

    bool operator==(const WindowTilingRetainedCoverage &) const = default;
};

} // namespace Vorazar
