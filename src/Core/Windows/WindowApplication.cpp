/*
 * Groups windows into an application by process first and by shared bundle identifier second, with
 * the name that of() picks from a window list.
 */
#include "Core/Windows/WindowApplication.h"

#include <algorithm>

namespace Vorazar {

WindowApplication WindowApplication::of(std::int32_t processIdentifier, const QList<WindowDescriptor> &windows)
{
    WindowApplication application;
    application.m_processIdentifier = processIdentifier;
    const auto named = std::find_if(windows.cbegin(), windows.cend(), [&](const WindowDescriptor &w) {
        // An empty identifier is passed over, so a later window of the process can still supply
        // the name.
        return w.processIdentifier == processIdentifier && w.bundleIdentifier && !w.bundleIdentifier->isEmpty();
    });
    if (named != windows.cend())
        application.m_name = named->bundleIdentifier;
    return application;
}

bool WindowApplication::contains(const WindowDescriptor &window) const
{
    return window.processIdentifier == m_processIdentifier || (m_name && window.bundleIdentifier == m_name);
}

bool WindowApplication::containsProcess(std::int32_t processIdentifier, const QList<WindowDescriptor> &windows) const
{
    if (processIdentifier == m_processIdentifier)
        return true;
    // Two missing names would compare equal, so without the m_name test unrelated nameless
    // processes would count as one application.
    return m_name && of(processIdentifier, windows).name() == m_name;
}

} // namespace Vorazar
