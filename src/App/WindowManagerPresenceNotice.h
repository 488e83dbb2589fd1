#pragma once

#include <functional>
#include <optional>

namespace Vorazar {

class NotificationCenter;

// Tells the user once, as a layout key is pressed, that no window manager answers (a layout
// places windows through it); told again only after one has run in between. Main thread only.
class WindowManagerPresenceNotice {
public:
    // `windowManagerRuns` reads the display server now; none where it cannot tell.
    WindowManagerPresenceNotice(std::function<std::optional<bool>()> windowManagerRuns,
                                NotificationCenter &notifications);

    void check();

private:
    std::function<std::optional<bool>()> m_windowManagerRuns;
    NotificationCenter &m_notifications;
    bool m_told = false;
};

} // namespace Vorazar
