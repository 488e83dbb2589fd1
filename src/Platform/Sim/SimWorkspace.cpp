/*
 * Passes questions and requests about applications on to the desktop, with the process identifier
 * as the key. Requests look the application up first and treat a terminated one like an unknown
 * one: they answer false and change nothing. True means that the request reached the application
 * object; its effects are worked out there.
 */
#include "Platform/Sim/SimWorkspace.h"

#include "Platform/Sim/SimDesktop.h"

namespace Vorazar {

std::int32_t SimWorkspace::currentProcessIdentifier() const
{
    const auto serving = m_desktop.serve();
    return m_desktop.currentProcessIdentifier();
}

QList<Platform::RunningApplication> SimWorkspace::runningApplications() const
{
    const auto serving = m_desktop.serve();
    QList<Platform::RunningApplication> list;
    // Terminated applications are skipped here, so the list agrees with application(), which
    // answers absent for them.
    for (const SimApplication *app : m_desktop.applications())
        if (!app->isTerminated())
            list << app->runningApplication();
    return list;
}

std::optional<Platform::RunningApplication> SimWorkspace::application(std::int32_t processIdentifier) const
{
    const auto serving = m_desktop.serve();
    const SimApplication *app = m_desktop.application(processIdentifier);
    if (!app || app->isTerminated())
        return std::nullopt;
    return app->runningApplication();
}

std::optional<std::int32_t> SimWorkspace::frontmostApplication() const
{
    const auto serving = m_desktop.serve();
    const SimApplication *app = m_desktop.frontmostApplication();
    // Absent when no application is in front, so callers must not count on there being one.
    return app ? std::optional(app->processIdentifier()) : std::nullopt;
}

bool SimWorkspace::activate(std::int32_t processIdentifier)
{
    const auto serving = m_desktop.serve();
    SimApplication *app = m_desktop.application(processIdentifier);
    if (!app || app->isTerminated())
        return false;
    app->activate();
    return true;
}

bool SimWorkspace::hide(std::int32_t processIdentifier)
{
    const auto serving = m_desktop.serve();
    SimApplication *app = m_desktop.application(processIdentifier);
    if (!app || app->isTerminated())
        return false;
    // Hiding an application also takes its windows off screen, which the window list shows at its
    // next read.
    app->setHidden(true);
    return true;
}

bool SimWorkspace::unhide(std::int32_t processIdentifier)
{
    const auto serving = m_desktop.serve();
    SimApplication *app = m_desktop.application(processIdentifier);
    if (!app || app->isTerminated())
        return false;
    app->setHidden(false);
    return true;
}

bool SimWorkspace::terminate(std::int32_t processIdentifier)
{
    const auto serving = m_desktop.serve();
    SimApplication *app = m_desktop.application(processIdentifier);
    // An application set to refuse termination answers false like an unknown one, but goes on
    // running; application() tells the two apart.
    if (!app || app->isTerminated() || app->state().refusesTermination)
        return false;
    app->terminate();
    return true;
}

} // namespace Vorazar
