#pragma once

#include "Platform/WindowServer.h"

#include <chrono>
#include <memory>

namespace Vorazar {

class X11Connection;

// The window list and the Spaces of an EWMH window manager.
//
// The list is _NET_CLIENT_LIST_STACKING, front to back: number = client window, owner = the
// process the X-Resource extension names (a window whose owner it cannot name is listed
// without one; _NET_WM_PID is never taken on trust), bounds = outer frame in the accessibility
// space, on screen = viewable, alpha = _NET_WM_WINDOW_OPACITY, layer 0 for application windows,
// above it for docks and keep-above windows, below it for desktop windows (the desktop
// elements). The list of one window alone (including it, relative to nothing else) reads that
// window and the client list only. What a list reads of the root (the client lists, the docks,
// the stacking, the monitors) is kept while the root's events say nothing of it (X11KeptState).
//
// Spaces are the EWMH desktops, one set shared by every monitor and named "Main": desktop i is
// Space i + 1. Moving a window asks the window manager through _NET_WM_DESKTOP and waits, up
// to the settle timeout, until the window lists its new desktop. The tag route keeps its tags
// here and moves the same way. Without EWMH desktops every Spaces query answers absent.
class X11WindowServer final : public Platform::WindowServer {
public:
    struct Options {
        std::chrono::milliseconds settleTimeout{100};
    };

    // The system's generic failure code of window-server calls.
    static constexpr std::int32_t failureCode = 1000;

    // Owns the connection; nothing is sent before the first call.
    explicit X11WindowServer(std::unique_ptr<X11Connection> connection);
    X11WindowServer(std::unique_ptr<X11Connection> connection, Options options);
    ~X11WindowServer() override;

    std::optional<QList<Platform::WindowServerWindow>> copyWindowList(std::uint32_t options,
                                                                      std::uint32_t relativeToWindow) override;
    // Reads the clients front to back in growing batches, up to the accepted one.
    std::optional<Platform::WindowServerWindow>
    firstWindow(std::uint32_t options,
                const std::function<bool(const Platform::WindowServerWindow &)> &accepts) override;
    // Displays share their Spaces: no display manages a window's Space alone.
    std::optional<QString> managedDisplayForWindow(std::uint32_t windowNumber) override;
    std::optional<QList<Platform::ManagedDisplaySpaces>> managedDisplaySpaces() override;
    std::optional<QList<std::int64_t>> spacesForWindow(std::uint32_t windowNumber) override;
    std::optional<std::int64_t> currentSpace(const QString &displayIdentifier) override;
    std::optional<bool> moveWindowToSpace(std::uint32_t windowNumber, std::int64_t space) override;
    std::optional<std::int32_t> setSpaceCompatID(std::int64_t space, std::int32_t tag) override;
    std::optional<std::int32_t> setWindowListWorkspace(const QList<std::uint32_t> &windowNumbers,
                                                       std::int32_t tag) override;
    // Managed and not minimized (a window on another desktop is ordered in there).
    std::optional<bool> isOrderedIn(std::uint32_t windowNumber) override;
    // Asks the window manager to show the desktop (_NET_CURRENT_DESKTOP) and waits, up to the
    // settle timeout, until it does.
    std::optional<bool> showSpace(std::int64_t space) override;
    // X11 has no Mission Control.
    bool hasMissionControl() const override { return false; }

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vorazar
