#pragma once

#include "Platform/WindowServer.h"

#include <QHash>

#include <functional>

namespace Vorazar {

class SimDesktop;
class SimWindow;

// The window server of the Sim desktop: its window list is derived from the windows, front
// to back; Spaces come from the displays.
class SimWindowServer final : public Platform::WindowServer {
public:
    // The system's generic failure code of window-server calls.
    static constexpr std::int32_t failureCode = 1000;

    explicit SimWindowServer(SimDesktop &desktop)
        : m_desktop(desktop)
    {
    }

    std::optional<QList<Platform::WindowServerWindow>> copyWindowList(std::uint32_t options,
                                                                      std::uint32_t relativeToWindow) override;
    // Reads the list front to back up to the accepted window.
    std::optional<Platform::WindowServerWindow>
    firstWindow(std::uint32_t options,
                const std::function<bool(const Platform::WindowServerWindow &)> &accepts) override;
    std::optional<QString> managedDisplayForWindow(std::uint32_t windowNumber) override;
    std::optional<QList<Platform::ManagedDisplaySpaces>> managedDisplaySpaces() override;
    std::optional<QList<std::int64_t>> spacesForWindow(std::uint32_t windowNumber) override;
    std::optional<std::int64_t> currentSpace(const QString &displayIdentifier) override;
    bool hasMissionControl() const override { return m_hasMissionControl; }
    // False: a window server like X11's, with no Mission Control.
    void setHasMissionControl(bool has) { m_hasMissionControl = has; }
    std::optional<bool> moveWindowToSpace(std::uint32_t windowNumber, std::int64_t space) override;
    std::optional<std::int32_t> setSpaceCompatID(std::int64_t space, std::int32_t tag) override;
    std::optional<std::int32_t> setWindowListWorkspace(const QList<std::uint32_t> &windowNumbers,
                                                       std::int32_t tag) override;
    std::optional<bool> isOrderedIn(std::uint32_t windowNumber) override;
    // Off by default, like the system, which switches Space only by its own means.
    std::optional<bool> showSpace(std::int64_t space) override;

    // Switches for the optional parts of the platform.
    void setSpaceMovesAvailable(bool available) { m_spaceMoves = available; }
    void setPlatformMoveAvailable(bool available) { m_platformMove = available; }
    // On: showSpace() switches the Space's display to it (as an X11 pager would).
    void setSpaceSwitchingAvailable(bool available) { m_spaceSwitching = available; }
    int spaceSwitchCount() const { return m_spaceSwitches; }
    // Counts every call that changes Spaces (moves and tags), for tests that expect none.
    int spaceWriteCount() const { return m_spaceWrites; }
    // The entries every window-list read has delivered so far: on a real server each is a read of
    // one window.
    qsizetype windowListEntriesRead() const { return m_windowListEntriesRead; }
    // Called at the start of every window-list read, before the list is made.
    void setWindowListObserver(std::function<void()> observer) { m_windowListObserver = std::move(observer); }

private:
    // The windows a list read delivers, front to back; absent when the list cannot be read.
    std::optional<QList<SimWindow *>> listedWindows(std::uint32_t options, std::uint32_t relativeToWindow);

    bool m_hasMissionControl = true;
    SimDesktop &m_desktop;
    QHash<std::int64_t, std::int32_t> m_compatTags;
    bool m_spaceMoves = true;
    bool m_platformMove = true;
    int m_spaceWrites = 0;
    bool m_spaceSwitching = false;
    int m_spaceSwitches = 0;
    std::function<void()> m_windowListObserver;
    qsizetype m_windowListEntriesRead = 0;
};

} // namespace Vorazar
