#pragma once

#include <QString>

#include <functional>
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

// What a look at the window manager found, after a key that placed nothing.
enum class WindowManagerProbe {
    none, // nothing holds the window manager's selection or keeps its check window
    managesNothing, // something holds them, but nothing takes the windows' requests
    asked, // a window manager takes them: it was asked to configure a window of ours
};

// The desktop's window manager as far as other programs can see it.
class DesktopWindowManager {
public:
    virtual ~DesktopWindowManager() = default;
    // Read now. None where the window manager has no such setting (openbox, fluxbox, i3) or it
    // could not be read.
    virtual std::optional<WindowManagerEdgeTiling> edgeTiling() = 0;
    // Whether a window manager runs, read now from the display server; none where the platform
    // cannot tell.
    virtual std::optional<bool> windowManagerRuns() { return std::nullopt; }
    // Reads whether a window manager runs and takes the windows' requests, and when one does,
    // asks it something that any window manager answers; windowManagerAnswered() then tells
    // whether it did. None where the platform cannot tell.
    virtual std::optional<WindowManagerProbe> probeWindowManager() { return std::nullopt; }
    // Whether the window manager answered the last probe, however late. Reads only what the
    // server has sent.
    virtual bool windowManagerAnswered() { return true; }
    // Calls `heard` from the event loop each time the server sent something that answers a probe
    // (this one's or an earlier one's) or may tell of another window manager; empty stops. Where
    // the platform cannot hear it, nothing is called and a probe waits its deadline.
    virtual void setHeard(std::function<void()> heard) { (void)heard; }

    // Whether the window manager may have changed since the last call (false at the first): its
    // selection set, or its owner gone; its check window gone or another in its place. Reads what
    // the server has sent, and the check window.
    virtual bool windowManagerChanged() { return false; }
};

} // namespace Vorazar::Platform
