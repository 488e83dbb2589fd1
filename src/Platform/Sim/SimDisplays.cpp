/*
 * Answers the platform's display queries from the desktop's current state and keeps no copy, so an
 * added or removed display shows at the next call. Queries by number look the display up in the
 * desktop and answer nothing when it is not found.
 */
#include "Platform/Sim/SimDisplays.h"

#include "Platform/Sim/SimDesktop.h"

namespace Vorazar {

QList<Platform::Screen> SimDisplays::screens() const
{
    QList<Platform::Screen> list;
    for (const SimDisplay *display : m_desktop.displayList())
        list << display->screen();
    return list;
}

std::optional<std::uint32_t> SimDisplays::mainDisplayID() const
{
    const SimDisplay *main = m_desktop.mainDisplay();
    return main ? std::optional(main->id()) : std::nullopt;
}

// Follows the display with the keyboard focus, not the primary one that mainDisplayID() gives, so
// the two can name different displays.
std::optional<Platform::Screen> SimDisplays::mainScreen() const
{
    const SimDisplay *key = m_desktop.keyDisplay();
    return key ? std::optional(key->screen()) : std::nullopt;
}

bool SimDisplays::screensHaveSeparateSpaces() const { return m_desktop.screensHaveSeparateSpaces(); }

bool SimDisplays::dockAutomaticallyHides() const { return m_desktop.dock().autoHide; }

std::optional<Platform::DisplayIdentity> SimDisplays::identity(std::uint32_t displayID) const
{
    const SimDisplay *display = m_desktop.display(displayID);
    return display ? std::optional(display->config().identity) : std::nullopt;
}

std::optional<QString> SimDisplays::uuid(std::uint32_t displayID) const
{
    const SimDisplay *display = m_desktop.display(displayID);
    return display ? std::optional(display->uuid()) : std::nullopt;
}

// Lists the Sim's own numbers, even for a display that screens() reports without one. Without
// displays the list is present but empty.
std::optional<QList<std::uint32_t>> SimDisplays::onlineDisplayList() const
{
    QList<std::uint32_t> ids;
    for (const SimDisplay *display : m_desktop.displayList())
        ids << display->id();
    return ids;
}

} // namespace Vorazar
