#pragma once

// Free of xcb headers: other folders may include it.

#include "Platform/DesktopWindowManager.h"

#include <QStringList>

#include <cstdint>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace Vorazar {

class X11Connection;

// Where a window manager keeps its edge-tiling switch, and what an unreadable one means.
struct X11EdgeTilingSource {
    QString program; // gsettings or xfconf-query
    QStringList arguments;
    QString setting; // as the user finds it
    // When the value cannot be read: the window manager's own default where it reads the same
    // store itself (xfwm4 without a stored value tiles), else unknown.
    std::optional<bool> unreadable;
    // Where the window manager keeps a switch that takes its edges from the tiling while there
    // is more than one workspace (xfwm4's wrap_windows: a window dragged to an edge goes to the
    // next workspace, and nothing tiles), read by the same program; and what an unreadable one
    // means.
    QStringList workspaceWrapArguments;
    bool workspaceWrapUnreadable = false;
};

// By the name the window manager gives itself (_NET_WM_NAME of its _NET_SUPPORTING_WM_CHECK
// window): marco, metacity and mutter through GSettings, xfwm4 through xfconf. None for others.
std::optional<X11EdgeTilingSource> edgeTilingSource(const QString &windowManagerName);
// A setting's printed value: "true" or "false", as gsettings and xfconf-query print a boolean.
std::optional<bool> edgeTilingValue(const QString &printed);

class X11DesktopWindowManager final : public Platform::DesktopWindowManager {
public:
    // Runs a program (no shell) and gives its standard output, or none when it could not run or
    // ended with a failure.
    using Reader = std::function<std::optional<QString>(const QString &program, const QStringList &arguments)>;

    // `connection` is its own; `reader` runs gsettings and xfconf-query.
    X11DesktopWindowManager(std::unique_ptr<X11Connection> connection, Reader reader);
    ~X11DesktopWindowManager() override;

    // Off where the window manager's tiling gives way to its workspace wrap.
    std::optional<Platform::WindowManagerEdgeTiling> edgeTiling() override;
    // True while the ICCCM selection WM_S<screen> has an owner or the EWMH check window is
    // alive; false when neither is (a window manager killed leaves its check property behind,
    // naming a window that is gone). Two or three round trips on its own connection.
    std::optional<bool> windowManagerRuns() override;
    // Something takes the windows' requests while a client selects SubstructureRedirect on the
    // root. The question is a configure request for an unmapped window of our own, which any
    // window manager carries out for a window it does not manage.
    std::optional<Platform::WindowManagerProbe> probeWindowManager() override;
    bool windowManagerAnswered() override;
    // The main loop hears the connection (a socket notifier on it); what any read of ours (a
    // round trip too) queued meanwhile is told on the next turn.
    void setHeard(std::function<void()> heard) override;
    // Watches WM_S<screen> through XFixes (an owner set, its window destroyed, its client gone)
    // and the live check window (destroyed, or another in its place) from the first call on.
    bool windowManagerChanged() override;

    // The reader of the desktop: the program with a one-second bound.
    static Reader processReader();

private:
    std::optional<Platform::WindowManagerEdgeTiling> readEdgeTiling();
    std::optional<QString> windowManagerName();
    // The window manager's live _NET_SUPPORTING_WM_CHECK window: the root's names a window
    // whose own property names itself.
    std::optional<std::uint32_t> checkWindow();
    std::optional<std::uint32_t> numberOfDesktops();

    // Selects the selection's events where the server has XFixes.
    void watchSelection();
    // Follows the live check window: whether it is another than the one followed so far (none
    // counts as one).
    bool followCheckWindow();
    class Reading;

    // Reads the events waiting on the connection: owner changes of the selection, the check
    // window's destruction and the answer to the probe; one of them leaves m_unheard set.
    void readEvents();
    // Reads what the reads just made left queued, and tells what m_unheard holds on the next
    // turn. Only the outermost Reading calls it.
    void tellQueued();

    std::unique_ptr<X11Connection> m_connection;
    Reader m_reader;
    std::uint32_t m_selection = 0;
    std::uint8_t m_xfixesFirstEvent = 0; // 0: the selection is not watched (yet)
    bool m_watching = false;
    std::uint32_t m_checkWindow = 0; // followed; 0: none
    bool m_changed = false;
    std::uint32_t m_probeWindow = 0;
    std::uint16_t m_probeWidth = 1; // toggled by each probe, so the server reports a change
    bool m_answered = true;
    std::function<void()> m_heard;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_unheard = false; // something read that `m_heard` was not told yet
    bool m_tellPending = false;
    int m_readings = 0; // Readings alive: every function that reads the connection holds one
};

} // namespace Vorazar
