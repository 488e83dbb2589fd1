#pragma once

#include "Platform/AXError.h"
#include "Platform/WindowAccessibilityAttribute.h"
#include "Shared/Geometry.h"
#include "Shared/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Vorazar {

// A window of another application as the tiling sees it through accessibility: writes may fail
// from a script, land late, clamp to a minimum size or snap to size steps; reads may fail.
struct ScriptedTilingWindow {
    Scheduler *scheduler = nullptr;
    Rect frame;
    Size minimumSize{0, 0};
    double step = 0; // size increments from the minimum; 0: none
    double lag = 0; // seconds before a write shows
    QList<Platform::AXError> writeAnswers; // consumed first to last; then success
    int unreadable = 0; // reads that answer nothing before reads work
    bool neverReadable = false;
    bool ignoresWrites = false;
    std::optional<double> maximumBottom; // the height stops at this edge

    QList<WindowAccessibilityAttribute> writes;
    int reads = 0;

    Size applied(Size size) const
    {
        Size s{std::max(size.width, minimumSize.width), std::max(size.height, minimumSize.height)};
        if (step > 0) {
            s.width = minimumSize.width + std::floor((s.width - minimumSize.width) / step) * step;
            s.height = minimumSize.height + std::floor((s.height - minimumSize.height) / step) * step;
        }
        return s;
    }

    void apply(const WindowAccessibilityAttribute &attribute)
    {
        if (ignoresWrites)
            return;
        if (attribute.kind == WindowAccessibilityAttribute::Kind::position)
            frame.origin = attribute.position;
        else
            frame.size = applied(attribute.size);
        if (maximumBottom && frame.maxY() > *maximumBottom)
            frame.size.height = std::max(0.0, *maximumBottom - frame.minY());
    }

    QCoro::Task<Platform::AXError> write(WindowAccessibilityAttribute attribute)
    {
        writes << attribute;
        if (!writeAnswers.isEmpty()) {
            const auto answer = writeAnswers.takeFirst();
            if (answer != Platform::AXError::success)
                co_return answer;
        }
        if (lag > 0)
            scheduler->after(lag, [this, attribute] { apply(attribute); });
        else
            apply(attribute);
        co_return Platform::AXError::success;
    }

    QCoro::Task<std::optional<Rect>> read()
    {
        ++reads;
        if (neverReadable || unreadable > 0) {
            --unreadable;
            co_return std::nullopt;
        }
        co_return frame;
    }
};

} // namespace Vorazar
