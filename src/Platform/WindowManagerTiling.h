#pragma once

#include <QString>

#include <optional>

namespace Vorazar::Platform {

// The desktop window manager's own tiling of a window dragged to a screen edge (marco, metacity,
// mutter, xfwm4): it places the window itself at the drop, whatever another program asked.
struct WindowManagerEdgeTiling {
    QString windowManager; // as it names itself, such as "Marco"
    QString setting; // where its user turns the tiling off, such as "org.mate.Marco.general allow-tiling"
    bool enabled = false;

    bool operator==(const WindowManagerEdgeTiling &) const = default;
};

// The desktop's window manager as far as other programs can see it.
class WindowManagerTiling {
public:
    virtual ~WindowManagerTiling() = default;
    // Read now. None where the window manager has no such setting (openbox, fluxbox, i3) or it
    // could not be read.
    virtual std::optional<WindowManagerEdgeTiling> edgeTiling() = 0;
    // Whether a window manager runs, read now from the display server; none where the platform
    // cannot tell.
    virtual std::optional<bool> windowManagerRuns() { return std::nullopt; }
};

} // namespace Vorazar::Platform
