/*
 * Models App Exposé as one window owned by a background process, and ends it by a countdown that
 * window-list reads drive. show() puts the window up, a posted Escape press and release arms the
 * countdown, and the window server's observer steps it until end() closes the window. The
 * constructor installs that observer and the destructor clears it, since the callback captures
 * this.
 */
#include "Platform/Sim/SimAppExpose.h"

#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWindowServer.h"

namespace Vorazar {

SimAppExpose::SimAppExpose(SimDesktop &desktop)
    : m_desktop(desktop)
{
    m_desktop.simWindowServer().setWindowListObserver([this] { windowListRead(); });
}

SimAppExpose::~SimAppExpose() { m_desktop.simWindowServer().setWindowListObserver({}); }

SimApplication &SimAppExpose::process()
{
    if (!m_process) {
        SimApplicationConfig config;
        config.name = QStringLiteral("WindowManager");
        config.activationPolicy = Platform::ActivationPolicy::prohibited;
        m_process = &m_desktop.addApplication(QStringLiteral("com.apple.WindowManager"), config);
    }
    return *m_process;
}

void SimAppExpose::show(std::optional<std::uint32_t> displayID)
{
    const SimDisplay *display = displayID ? m_desktop.display(*displayID) : m_desktop.mainDisplay();
    if (!display)
        return;
    // Closes an earlier surface and disarms a pending Escape, so one window shows at a time. An
    // unknown display returned above and leaves the current surface alone.
    end();
    SimWindowConfig config;
    config.title = QString();
    config.frame = display->frame();
    config.layer = surfaceLayer;
    config.subrole = std::nullopt;
    config.accessible = false;
    config.closeButton = false;
    m_window = &process().addWindow(config);
}

void SimAppExpose::end()
{
    m_closingIn.reset();
    if (m_window)
        m_window->close();
    m_window = nullptr;
}

bool SimAppExpose::isShowing() const { return m_window && !m_window->isClosed(); }

std::optional<Platform::KeyEvent> SimAppExpose::makeKeyEvent(std::uint16_t keyCode, bool down)
{
    if (!m_keyEventsAvailable)
        return std::nullopt;
    return Platform::KeyEvent{keyCode, down};
}

void SimAppExpose::post(const Platform::KeyEvent &event)
{
    m_posted << event;
    if (event.keyCode != escapeKeyCode)
        return;
    if (event.down) {
        m_escapeDown = true;
        return;
    }
    // A release counts only after a press, and a second Escape does not restart a running
    // countdown.
    if (m_escapeDown && isShowing() && !m_closingIn)
        m_closingIn = m_looksBeforeClosing;
    m_escapeDown = false;
}

void SimAppExpose::windowListRead()
{
    if (!m_closingIn)
        return;
    // With a count of 2, two reads take it to 1 and 0, and the third ends it.
    if (*m_closingIn <= 0)
        end();
    else
        --*m_closingIn;
}

} // namespace Vorazar
