#pragma once

#include <QRect>
#include <QWindow>

namespace Vorazar {

// A top-level window's frame as Qt knows it, decorations included. While a window manager
// reparents the window, Qt can measure a frame that does not hold the window (even an empty
// one); the window's own geometry is then the truer answer.
inline QRect outerFrame(const QWindow &window)
{
    const QRect frame = window.frameGeometry();
    const QRect own = window.geometry();
    return frame.contains(own) ? frame : own;
}

} // namespace Vorazar
