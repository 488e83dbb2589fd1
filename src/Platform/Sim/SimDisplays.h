#pragma once

#include "Platform/Displays.h"

namespace Vorazar {

class SimDesktop;

// The display list of the Sim desktop, in the order displays were added.
class SimDisplays final : public Platform::Displays {
public:
    explicit SimDisplays(SimDesktop &desktop)
        : m_desktop(desktop)
    {
    }

    QList<Platform::Screen> screens() const override;
    std::optional<std::uint32_t> mainDisplayID() const override;
    std::optional<Platform::Screen> mainScreen() const override;
    bool screensHaveSeparateSpaces() const override;
    bool displaysCanHaveNotch() const override { return m_canHaveNotch; }
    // False: displays like X11's, which report no notch.
    void setDisplaysCanHaveNotch(bool can) { m_canHaveNotch = can; }
    bool dockAutomaticallyHides() const override;
    std::optional<Platform::DisplayIdentity> identity(std::uint32_t displayID) const override;
    std::optional<QString> uuid(std::uint32_t displayID) const override;
    std::optional<QList<std::uint32_t>> onlineDisplayList() const override;
    // Absent until a test places the pointer.
    std::optional<Point> pointerLocation() const override { return m_pointerLocation; }
    void setPointerLocation(std::optional<Point> location) { m_pointerLocation = location; }
    // Absent until a test sets them.
    std::optional<std::uint64_t> pressedMouseButtons() const override { return m_pressedMouseButtons; }
    void setPressedMouseButtons(std::optional<std::uint64_t> buttons) { m_pressedMouseButtons = buttons; }

private:
    SimDesktop &m_desktop;
    std::optional<Point> m_pointerLocation;
    std::optional<std::uint64_t> m_pressedMouseButtons;
    bool m_canHaveNotch = true;
};

} // namespace Vorazar
