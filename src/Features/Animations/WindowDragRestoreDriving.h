#pragma once

#include "Features/Animations/WindowDragRestoreMotion.h"
#include "Features/Animations/WindowDragRestorePreparation.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>

namespace Vorazar {

// The cover of a drag-away restore: a still of the window shown over it, following the pointer
// while the real window is resized behind it. The window service sequences its frame writes
// against these steps. Main thread only.
//
// Calling order: prepare() at the press; takePreparation() when the restore starts (or
// discardPreparation() when the drag ends without one); with a preparation and a motion,
// cover(); while covered, move() and then reveal(); cancel() whenever the restore is abandoned.
class WindowDragRestoreDriving {
public:
    using Anchoring = WindowDragRestoreMotion::Anchoring;

    virtual ~WindowDragRestoreDriving() = default;

    // Starts capturing a still of the window at its current size; a preparation for the same
    // window within 4 points of the size is kept.
    virtual void prepare(std::uint32_t windowID, Size size) = 0;
    // Hands the preparation over when it is for the window and within 4 points of the size;
    // otherwise cancels its capture. No preparation is held afterwards.
    virtual std::optional<WindowDragRestorePreparation> takePreparation(std::uint32_t windowID, Size size) = 0;
    // Drops a preparation and cancels its capture; a cover on screen is left alone.
    virtual void discardPreparation() = 0;
    // Shows the still over the window under the pointer; true once it is on screen.
    virtual QCoro::Task<bool> cover(WindowDragRestorePreparation preparation, WindowDragRestoreMotion motion,
                                    std::function<Point()> pointer) = 0;
    // Starts the cover's motion toward the restored size; true once it arrived.
    virtual QCoro::Task<bool> move(Anchoring anchoring) = 0;
    // Fades the cover out over the window after the delay (seconds); returns once it is gone.
    virtual QCoro::Task<> reveal(Anchoring anchoring, double delay) = 0;
    // Ends the cover, if any, and a cover() still waiting for its still. Safe at any time.
    virtual void cancel() = 0;
};

} // namespace Vorazar
