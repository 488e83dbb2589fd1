#include "App/WindowManagerPresenceNotice.h"

#include "Shared/UserNotice.h"

namespace Vorazar {

WindowManagerPresenceNotice::WindowManagerPresenceNotice(std::function<std::optional<bool>()> windowManagerRuns,
                                                         NotificationCenter &notifications)
    : m_windowManagerRuns(std::move(windowManagerRuns))
    , m_notifications(notifications)
{
}

void WindowManagerPresenceNotice::check()
{
    const std::optional<bool> runs = m_windowManagerRuns ? m_windowManagerRuns() : std::nullopt;
    if (!runs)
        return;
    if (*runs) {
        m_told = false;
        return;
    }
    if (std::exchange(m_told, true))
        return;
    postUserNotice(m_notifications, this, QStringLiteral("No window manager"),
                   QStringLiteral("No window manager answers on this display, so layouts and tiling cannot place "
                                  "windows. Start a window manager and try again."));
}

} // namespace Vorazar
