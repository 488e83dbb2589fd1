#pragma once

#include "Platform/KeyEventPoster.h"

#include <QList>

#include <cstdint>
#include <memory>
#include <optional>

namespace Vorazar {

class SimApplication;
class SimDesktop;
class SimWindow;

// The system's App Exposé on the Sim desktop, and the system's key poster and major version
// (27 unless a test sets another). While it shows, the window manager's process
// ("com.apple.WindowManager", a background process) lists one window of layer 19 covering a
// display. A posted Escape (down, then up) ends it after a scripted number of window-list reads:
// that many reads still see it. Must not outlive the desktop.
class SimAppExpose final : public Platform::KeyEventPoster {
public:
    static constexpr std::int64_t surfaceLayer = 19;

    explicit SimAppExpose(SimDesktop &desktop);
    ~SimAppExpose() override;
    SimAppExpose(const SimAppExpose &) = delete;
    SimAppExpose &operator=(const SimAppExpose &) = delete;

    // Shows App Exposé over a display (default: the main one); a second call moves it.
    void show(std::optional<std::uint32_t> displayID = std::nullopt);
    // Ends it at once, as the user leaving it would.
    void end();
    bool isShowing() const;
    // Reads that still see App Exposé after an Escape; default 0 (gone at the next read).
    void setLooksBeforeClosing(int looks) { m_looksBeforeClosing = looks; }
    // Off: no key event can be made.
    void setKeyEventsAvailable(bool available) { m_keyEventsAvailable = available; }
    const QList<Platform::KeyEvent> &postedEvents() const { return m_posted; }
    void clearPostedEvents() { m_posted.clear(); }

    int systemMajorVersion() const { return m_majorVersion; }
    void setSystemMajorVersion(int version) { m_majorVersion = version; }

    std::optional<Platform::KeyEvent> makeKeyEvent(std::uint16_t keyCode, bool down) override;
    void post(const Platform::KeyEvent &event) override;

private:
    void windowListRead();
    SimApplication &process();

    SimDesktop &m_desktop;
    SimApplication *m_process = nullptr;
    SimWindow *m_window = nullptr;
    QList<Platform::KeyEvent> m_posted;
    int m_looksBeforeClosing = 0;
    // Reads left before it ends; none: no Escape is pending.
    std::optional<int> m_closingIn;
    bool m_escapeDown = false;
    bool m_keyEventsAvailable = true;
    int m_majorVersion = 27;
};

} // namespace Vorazar
