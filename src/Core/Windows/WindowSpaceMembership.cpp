/*
 * Answers which Spaces exist and which a window is on, and moves windows between desktops, by
 * asking the window server anew on each call. The server's display list is first reduced to
 * descriptors, which both the current-Space lookup and the move check rely on. A move is decided
 * by WindowSpaceMovePolicy, then tried by the platform's own call and, failing that, through a
 * temporary tag on the destination. Success is judged by reading the window's Spaces back, not by
 * what the calls return.
 */
#include "Core/Windows/WindowSpaceMembership.h"

#include "Platform/Displays.h"
#include "Platform/WindowServer.h"

namespace Vorazar {

WindowSpaceMembership::WindowSpaceMembership(Platform::WindowServer &windowServer, const Platform::Displays &displays)
    : m_windowServer(windowServer)
    , m_displays(displays)
{
}

namespace {

QList<QList<WindowSpaceDescriptor>> descriptors(const QList<Platform::ManagedDisplaySpaces> &displays)
{
    QList<QList<WindowSpaceDescriptor>> result;
    for (const Platform::ManagedDisplaySpaces &display : displays) {
        QList<WindowSpaceDescriptor> spaces;
        for (const Platform::ManagedSpace &space : display.spaces) {
            if (!space.id)
                continue;
            spaces << WindowSpaceDescriptor{*space.id, space.type.value_or(0) == 0};
        }
        // Added even when none of its Spaces had an identifier, so the outer list keeps one entry
        // per display.
        result << spaces;
    }
    return result;
}

} // namespace

QList<QList<WindowSpaceDescriptor>> WindowSpaceMembership::displaySpaces() const
{
    const auto displays = m_windowServer.managedDisplaySpaces();
    return displays ? descriptors(*displays) : QList<QList<WindowSpaceDescriptor>>{};
}

std::optional<std::int64_t> WindowSpaceMembership::currentDesktopSpace(std::uint32_t displayID) const
{
    std::optional<QString> name = QStringLiteral("Main");
    if (m_displays.screensHaveSeparateSpaces())
        name = m_displays.uuid(displayID);
    if (!name)
        return std::nullopt;
    const auto current = m_windowServer.currentSpace(*name);
    if (!current || *current <= 0)
        return std::nullopt;
    // The current Space counts only if the display list confirms it as a desktop; a full-screen
    // Space, or one the list lacks, ends in nullopt.
    for (const auto &spaces : displaySpaces())
        for (const WindowSpaceDescriptor &space : spaces)
            if (space.id == *current && space.isDesktop)
                return current;
    return std::nullopt;
}

std::optional<QList<std::int64_t>> WindowSpaceMembership::spaces(std::uint32_t window) const
{
    return m_windowServer.spacesForWindow(window);
}

bool WindowSpaceMembership::isOnlyOn(std::uint32_t window, std::int64_t space) const
{
    // An empty optional never equals a list, so an unknown answer is false. A window on {5, 6} is
    // not only on 5 either.
    return spaces(window) == QList<std::int64_t>{space};
}

WindowSpacePlacement WindowSpaceMembership::placement(std::uint32_t window) const
{
    const auto list = spaces(window);
    if (!list)
        return WindowSpacePlacement::unknown();
    if (list->isEmpty())
        return WindowSpacePlacement::noSpace();
    return WindowSpacePlacement::space(list->front());
}

bool WindowSpaceMembership::isWindowOnSpace(std::uint32_t window, std::int64_t space) const
{
    const auto list = spaces(window);
    return list && list->contains(space);
}

bool WindowSpaceMembership::requestMoveWindow(std::uint32_t window, std::int64_t destination)
{
    const auto displays = m_windowServer.managedDisplaySpaces();
    if (!displays)
        return false;
    QSet<std::int64_t> desktopSpaceIDs;
    for (const auto &spaces : descriptors(*displays))
        for (const WindowSpaceDescriptor &space : spaces)
            if (space.isDesktop)
                desktopSpaceIDs.insert(space.id);

    using Decision = WindowSpaceMovePolicy::Decision;
    switch (WindowSpaceMovePolicy::decision(spaces(window), destination, desktopSpaceIDs)) {
    case Decision::alreadyOnDestination:
        return true;
    case Decision::refuse:
        return false;
    case Decision::move:
        break;
    }

    // The platform's move reports only that it was asked; the window's Spaces tell whether it
    // got there.
    const bool bridged = requestBridgedMove(window, destination);
    if (bridged && isOnlyOn(window, destination))
        return true;
    // A value ends the request even when it is false; only nullopt leads on to the last check.
    if (const auto tagged = requestTaggedMove(window, destination))
        return *tagged;
    // The tag route could not run; the platform's move may have landed meanwhile.
    return bridged && isOnlyOn(window, destination);
}

bool WindowSpaceMembership::requestBridgedMove(std::uint32_t window, std::int64_t destination)
{
    return m_windowServer.moveWindowToSpace(window, destination).value_or(false);
}

std::optional<bool> WindowSpaceMembership::requestTaggedMove(std::uint32_t window, std::int64_t destination)
{
    // The order matters: the destination must carry the tag before the window is sent to that tag.
    // If tagging fails, the window has not been touched.
    const auto tagged = m_windowServer.setSpaceCompatID(destination, compatibilityTag);
    if (!tagged || *tagged != 0)
        return std::nullopt;
    const auto moved = m_windowServer.setWindowListWorkspace({window}, compatibilityTag);
    // The tag is cleared whatever happened, so no later move lands on this Space by mistake.
    m_windowServer.setSpaceCompatID(destination, 0);
    // Zero is the success value here. An error or a missing answer gives nullopt, which tells the
    // caller that this route did not run, as opposed to a window that failed to arrive.
    if (!moved || *moved != 0)
        return std::nullopt;
    return isOnlyOn(window, destination);
}

std::optional<bool> WindowServerOrdering::isOrderedIn(std::uint32_t window) const
{
    return m_windowServer.isOrderedIn(window);
}

} // namespace Vorazar
