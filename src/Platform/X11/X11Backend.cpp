/*
 * Builds the four platform interfaces over one X display and controls their start and stop.
 * create() opens all the connections before it makes any interface, lets them share one record of
 * the listed clients, then moves each into the interface that owns it. Accessibility clients for
 * other threads are opened separately, from the stored display name and settle timeout.
 */
#include "Platform/X11/X11Backend.h"

#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11WindowServer.h"
#include "Platform/X11/X11Workspace.h"

#include <QDBusConnection>

namespace Vorazar {

X11Backend::X11Backend(QString displayName, Options options)
    : m_displayName(std::move(displayName))
    , m_options(options)
{
}

X11Backend::~X11Backend() { stop(); }

std::expected<std::unique_ptr<X11Backend>, X11ConnectionError> X11Backend::create(const QString &displayName)
{
    return create(displayName, Options{});
}

std::expected<std::unique_ptr<X11Backend>, X11ConnectionError> X11Backend::create(const QString &displayName,
                                                                                  Options options)
{
    std::unique_ptr<X11Connection> connections[4];
    // The first failure returns its error, and the connections opened so far close with the array.
    for (auto &connection : connections) {
        auto opened = X11Connection::connect(displayName);
        if (!opened)
            return std::unexpected(opened.error());
        connection = std::move(*opened);
        connection->noteWaitsIn(options.waits);
    }
    // The constructor is private, so make_unique cannot reach it. The name kept is the one the
    // connection reports, not the argument, which may be empty.
    std::unique_ptr<X11Backend> backend(new X11Backend(connections[0]->displayName(), options));
    // Must happen before the connections are moved out below. The first one's record is handed to
    // all four.
    backend->m_listedLiveness = connections[0]->sharedListedLiveness();
    for (auto &connection : connections)
        backend->shareListedLiveness(*connection);
    backend->m_accessibility =
        std::make_unique<X11Accessibility>(std::move(connections[0]), X11Accessibility::Options{options.settleTimeout});
    backend->m_displays = std::make_unique<X11Displays>(std::move(connections[1]));
    // Qt keeps bus connections by name, so the address is part of the name to keep different buses
    // apart.
    const QDBusConnection sleepBus = options.sleepBusAddress
        ? QDBusConnection::connectToBus(*options.sleepBusAddress,
                                        QStringLiteral("vorazar-sleep-") + *options.sleepBusAddress)
        : QDBusConnection::systemBus();
    backend->m_workspace = std::make_unique<X11Workspace>(std::move(connections[2]), sleepBus);
    backend->m_windowServer =
        std::make_unique<X11WindowServer>(std::move(connections[3]), X11WindowServer::Options{options.settleTimeout});
    return backend;
}

bool X11Backend::start()
{
    // The result speaks for the workspace alone; the displays stay started even when it is false.
    m_displays->start();
    return m_workspace->start();
}

void X11Backend::stop()
{
    // Runs in the reverse order of start(). The null checks cover a backend destroyed before
    // create() has made its interfaces.
    if (m_workspace)
        m_workspace->stop();
    if (m_displays)
        m_displays->stop();
}

void X11Backend::shareListedLiveness(X11Connection &connection) const
{
    connection.shareListedLiveness(m_listedLiveness);
}

Platform::Accessibility &X11Backend::accessibility() { return *m_accessibility; }
Platform::Displays &X11Backend::displays() { return *m_displays; }
Platform::Workspace &X11Backend::workspace() { return *m_workspace; }
Platform::WindowServer &X11Backend::windowServer() { return *m_windowServer; }

std::unique_ptr<Platform::Accessibility> X11Backend::makeAccessibility() const
{
    // Only the settle timeout is passed on; the move-end timeout keeps its default.
    auto opened = X11Accessibility::open(m_displayName, X11Accessibility::Options{m_options.settleTimeout});
    if (!opened)
        return nullptr;
    return std::move(*opened);
}

std::function<std::unique_ptr<Platform::Accessibility>()> X11Backend::accessibilityFactory() const
{
    // Captures copies and not this, so the function can still be called after the backend is gone.
    return
        [displayName = m_displayName, timeout = m_options.settleTimeout]() -> std::unique_ptr<Platform::Accessibility> {
            auto opened = X11Accessibility::open(displayName, X11Accessibility::Options{timeout});
            if (!opened)
                return nullptr;
            return std::move(*opened);
        };
}

} // namespace Vorazar
