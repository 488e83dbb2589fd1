#pragma once

#include "Platform/Displays.h"

#include <memory>

namespace Vorazar {

class X11Connection;
struct X11RootState;

// Leaves out of the root's RandR monitors those the window manager does not use: the ones outside
// the desktop it publishes (X11WorkArea::monitorsInUse). The screens and the capture's displays
// both keep to the monitors left.
void keepMonitorsInUse(X11Connection &connection, X11RootState &root);

// The screens of an X display: its RandR 1.5 monitors, kept as read until an event says they
// changed (RandR screen, CRTC, output or output property changes; the root's size,
// _NET_WORKAREA or _NET_CLIENT_LIST; a client's _NET_WM_STRUT(_PARTIAL)). Each call first
// handles the events that have arrived, so a change the server has reported is seen by the
// next call without a round trip when nothing changed.
//
// A screen's display number is the id of the monitor's first output (a monitor made without
// an output, as `xrandr --setmonitor NAME GEOMETRY none` makes, is numbered by its name
// atom); the main display is the primary monitor, else the first with an output, else the
// first (X11RootState::primaryMonitor). Frames are in the Cocoa space over the accessibility
// space, whose origin is the primary monitor's top left. The visible frame is the monitor less the struts that clients reserve along its edges
// (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT). There is no notch, the scale is 1, the refresh
// rate is the CRTC mode's, and no Dock hides itself.
//
// Without RandR the whole root window is one screen without a display number.
class X11Displays final : public Platform::Displays {
public:
    // Owns the connection; nothing is sent before the first call.
    explicit X11Displays(std::unique_ptr<X11Connection> connection);
    ~X11Displays() override;

    // Handles events from the calling thread's event loop between calls (safe to call twice).
    // Without it, events are handled only at the next call.
    void start();
    void stop();

    QList<Platform::Screen> screens() const override;
    std::optional<std::uint32_t> mainDisplayID() const override;
    // The screen holding the active window's centre, else the main display's.
    std::optional<Platform::Screen> mainScreen() const override;
    // One set of EWMH desktops spans every monitor.
    bool screensHaveSeparateSpaces() const override { return false; }
    bool displaysCanHaveNotch() const override { return false; }
    bool dockAutomaticallyHides() const override { return false; }
    // From the output's EDID (manufacturer, product, serial); zeros without one.
    std::optional<Platform::DisplayIdentity> identity(std::uint32_t displayID) const override;
    // The monitor's name ("HDMI-1", "left").
    std::optional<QString> uuid(std::uint32_t displayID) const override;
    std::optional<QList<std::uint32_t>> onlineDisplayList() const override;
    // The pointer as the server reports it on the root, shifted and flipped into the Cocoa space.
    std::optional<Point> pointerLocation() const override;
    std::optional<std::uint64_t> pressedMouseButtons() const override;
    // Root coordinates of the primary monitor's top left, the accessibility space's origin.
    Point rootOrigin() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vorazar
