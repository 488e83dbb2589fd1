/*
 * Answers window-list and Space calls from the desktop's state at the moment of the call. For the
 * list, listedWindows() picks and filters the windows, and copyWindowList() and firstWindow() turn
 * them into entries and count them. The Space calls look up a window or a display on the desktop,
 * and answer absent while their function is switched off, before any counter moves. Moving windows
 * by tag takes two calls in order: setSpaceCompatID() records the tag in m_compatTags, then
 * setWindowListWorkspace() looks the Space up by it.
 */
#include "Platform/Sim/SimWindowServer.h"

#include "Platform/Sim/SimDesktop.h"

namespace Vorazar {

namespace Option = Platform::WindowListOption;

namespace {

Platform::WindowServerWindow entry(const SimWindow &window)
{
    const SimWindowConfig &state = window.state();
    return {
        .number = window.windowNumber(),
        .ownerProcessIdentifier = window.application()->processIdentifier(),
        .ownerName = window.application()->name(),
        .name = state.windowServerTitle.value_or(state.title),
        .bounds = state.frame,
        .isOnScreen = window.isOnScreen(),
        .alpha = state.alpha,
        .layer = state.layer,
    };
}

} // namespace

std::optional<QList<SimWindow *>> SimWindowServer::listedWindows(std::uint32_t options, std::uint32_t relativeToWindow)
{
    if (m_windowListObserver) {
        // The copy keeps the running function alive if the observer installs another one or clears
        // itself.
        const auto observer = m_windowListObserver; // it may change the desktop, or itself
        observer();
    }
    // Checked after the observer has run, so an observer that makes the list unavailable already
    // affects this read.
    if (!m_desktop.isWindowListAvailable())
        return std::nullopt;
    QList<SimWindow *> windows;
    for (SimWindow *window : m_desktop.windowsFrontToBack())
        if (window->state().listedByWindowServer && !window->application()->isTerminated())
            windows << window;

    QList<SimWindow *> chosen;
    const bool above = options & Option::onScreenAboveWindow;
    const bool below = options & Option::onScreenBelowWindow;
    if (above || below) {
        // The index in front-to-back order, so smaller indexes lie above. With windows 7, 5, 9 and
        // 5 as the reference, it is 1: above picks 7, below picks 9, and includingWindow adds 5.
        // For a number not in the list it equals the size, so above takes in the whole list and
        // below nothing.
        const qsizetype at =
            std::ranges::find_if(windows, [&](SimWindow *w) { return w->windowNumber() == relativeToWindow; })
            - windows.begin();
        for (qsizetype i = 0; i < windows.size(); ++i) {
            const bool inRange =
                (above && i < at) || (below && i > at) || (i == at && (options & Option::includingWindow));
            // Windows off screen are dropped in this branch even when onScreenOnly is not set, the
            // reference window included.
            if (inRange && windows[i]->isOnScreen())
                chosen << windows[i];
        }
    } else if (options & Option::includingWindow) {
        // Asked for alone, the named window is delivered whether or not it is on screen;
        // onScreenOnly has no effect here.
        for (SimWindow *window : windows)
            if (window->windowNumber() == relativeToWindow)
                chosen << window;
    } else {
        for (SimWindow *window : windows)
            if (!(options & Option::onScreenOnly) || window->isOnScreen())
                chosen << window;
    }

    // Applied last, to whatever was chosen above, so a desktop element is left out even when it
    // was asked for by number.
    QList<SimWindow *> listed;
    for (SimWindow *window : chosen)
        if (!(options & Option::excludeDesktopElements) || !window->state().desktopElement)
            listed << window;
    return listed;
}

std::optional<QList<Platform::WindowServerWindow>> SimWindowServer::copyWindowList(std::uint32_t options,
                                                                                   std::uint32_t relativeToWindow)
{
    const auto serving = m_desktop.serve();
    const auto windows = listedWindows(options, relativeToWindow);
    if (!windows)
        return std::nullopt;
    QList<Platform::WindowServerWindow> list;
    for (SimWindow *window : *windows)
        list << entry(*window);
    m_windowListEntriesRead += list.size();
    return list;
}

std::optional<Platform::WindowServerWindow>
SimWindowServer::firstWindow(std::uint32_t options,
                             const std::function<bool(const Platform::WindowServerWindow &)> &accepts)
{
    const auto serving = m_desktop.serve();
    const auto windows = listedWindows(options, 0);
    if (!windows)
        return std::nullopt;
    for (SimWindow *window : *windows) {
        Platform::WindowServerWindow listed = entry(*window);
        // Counted before the test, so refused entries count as read too. If the third of five
        // windows is accepted, the counter grows by 3, where copyWindowList() would add 5.
        ++m_windowListEntriesRead;
        if (accepts(listed))
            return listed;
    }
    return std::nullopt;
}

std::optional<QString> SimWindowServer::managedDisplayForWindow(std::uint32_t windowNumber)
{
    const auto serving = m_desktop.serve();
    if (!m_desktop.areSpacesAvailable())
        return std::nullopt;
    const SimWindow *window = m_desktop.window(windowNumber);
    if (!window || window->spaces().isEmpty())
        return std::nullopt;
    // A window on several Spaces is placed by the first in its list.
    const SimDisplay *display = m_desktop.displayOfSpace(window->spaces().front());
    return display ? std::optional(display->uuid()) : std::nullopt;
}

std::optional<QList<Platform::ManagedDisplaySpaces>> SimWindowServer::managedDisplaySpaces()
{
    const auto serving = m_desktop.serve();
    if (!m_desktop.areSpacesAvailable())
        return std::nullopt;
    auto managed = [](const SimSpace &space) {
        return Platform::ManagedSpace{space.id, space.kind == SimSpaceKind::desktop ? 0 : 4};
    };
    QList<Platform::ManagedDisplaySpaces> list;
    // With shared Spaces the displays are merged into a single entry, in display order: displays
    // holding Spaces 1, 2 and 3, 4 give one "Main" entry with 1, 2, 3, 4. currentSpace() accepts
    // the same identifier.
    if (!m_desktop.screensHaveSeparateSpaces()) {
        Platform::ManagedDisplaySpaces shared{QStringLiteral("Main"), {}};
        for (const SimDisplay *display : m_desktop.displayList())
            for (const SimSpace &space : display->spaces())
                shared.spaces << managed(space);
        list << shared;
        return list;
    }
    for (const SimDisplay *display : m_desktop.displayList()) {
        Platform::ManagedDisplaySpaces entry{display->uuid(), {}};
        for (const SimSpace &space : display->spaces())
            entry.spaces << managed(space);
        list << entry;
    }
    return list;
}

std::optional<QList<std::int64_t>> SimWindowServer::spacesForWindow(std::uint32_t windowNumber)
{
    const auto serving = m_desktop.serve();
    if (!m_desktop.areSpacesAvailable())
        return std::nullopt;
    const SimWindow *window = m_desktop.window(windowNumber);
    // An unknown window gives an empty list; absent is kept for Spaces being unavailable.
    if (!window)
        return QList<std::int64_t>{};
    return window->spaces();
}

std::optional<std::int64_t> SimWindowServer::currentSpace(const QString &displayIdentifier)
{
    const auto serving = m_desktop.serve();
    if (!m_desktop.areSpacesAvailable() || !m_spaceMoves)
        return std::nullopt;
    if (displayIdentifier == QLatin1String("Main")) {
        const SimDisplay *main = m_desktop.mainDisplay();
        return main ? main->currentSpace() : 0;
    }
    for (const SimDisplay *display : m_desktop.displayList())
        if (display->uuid() == displayIdentifier)
            return display->currentSpace();
    // An identifier that matches no display answers 0, not absent.
    return 0;
}

std::optional<bool> SimWindowServer::moveWindowToSpace(std::uint32_t windowNumber, std::int64_t space)
{
    const auto serving = m_desktop.serve();
    if (!m_desktop.areSpacesAvailable() || !m_platformMove)
        return std::nullopt;
    // Counted before the arguments are checked, so a call that changes nothing still counts as a
    // write.
    ++m_spaceWrites;
    SimWindow *window = m_desktop.window(windowNumber);
    const SimDisplay *display = m_desktop.displayOfSpace(space);
    // Only a Space of the desktop kind takes the window, and it replaces the window's whole list
    // of Spaces. The answer is true either way, so spacesForWindow() is what shows whether the
    // window moved.
    if (window && display) {
        for (const SimSpace &candidate : display->spaces())
            if (candidate.id == space && candidate.kind == SimSpaceKind::desktop)
                window->setSpaces({space});
    }
    return true;
}

std::optional<std::int32_t> SimWindowServer::setSpaceCompatID(std::int64_t space, std::int32_t tag)
{
    const auto serving = m_desktop.serve();
    if (!m_desktop.areSpacesAvailable() || !m_spaceMoves)
        return std::nullopt;
    ++m_spaceWrites;
    if (!m_desktop.displayOfSpace(space))
        return failureCode;
    // Tag 0 takes the Space's tag away; another value replaces the one it had.
    if (tag == 0)
        m_compatTags.remove(space);
    else
        m_compatTags.insert(space, tag);
    return 0;
}

std::optional<std::int32_t> SimWindowServer::setWindowListWorkspace(const QList<std::uint32_t> &windowNumbers,
                                                                    std::int32_t tag)
{
    const auto serving = m_desktop.serve();
    if (!m_desktop.areSpacesAvailable() || !m_spaceMoves)
        return std::nullopt;
    ++m_spaceWrites;
    // Looks up the Space by its tag: after setSpaceCompatID(7, 42), tag 42 finds Space 7. A tag
    // must be on one Space at a time, since the hash has no fixed order to choose between two. 0
    // stands for not found, so a Space numbered 0 cannot be reached this way.
    const std::int64_t space = m_compatTags.key(tag, 0);
    if (space == 0)
        return failureCode;
    // Unknown window numbers are skipped without failing the call. The Space's kind is not
    // checked, unlike in moveWindowToSpace().
    for (std::uint32_t number : windowNumbers)
        if (SimWindow *window = m_desktop.window(number))
            window->setSpaces({space});
    return 0;
}

std::optional<bool> SimWindowServer::isOrderedIn(std::uint32_t windowNumber)
{
    const auto serving = m_desktop.serve();
    if (!m_desktop.areSpacesAvailable())
        return std::nullopt;
    const SimWindow *window = m_desktop.window(windowNumber);
    if (!window)
        return std::nullopt;
    // The window's Space plays no part, so a window on a Space that is not shown still counts as
    // ordered in, though isOnScreen() is false for it.
    return window->isAlive() && !window->isMinimized() && !window->application()->isHidden();
}

std::optional<bool> SimWindowServer::showSpace(std::int64_t space)
{
    const auto serving = m_desktop.serve();
    if (!m_desktop.areSpacesAvailable() || !m_spaceSwitching)
        return std::nullopt;
    ++m_spaceSwitches;
    const SimDisplay *display = m_desktop.displayOfSpace(space);
    if (!display)
        return false;
    for (const SimSpace &candidate : display->spaces())
        if (candidate.id == space && candidate.kind == SimSpaceKind::desktop)
            m_desktop.setCurrentSpace(space);
    // Read back from the display instead of assumed: a Space of another kind is not switched to
    // and answers false, unless its display shows it already.
    return display->currentSpace() == space;
}

} // namespace Vorazar
