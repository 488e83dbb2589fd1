/*
 * Builds a read-only settings map for the Dock domain out of live X11 window data. A request for
 * that domain runs two window reads, first the types of all clients and then the details of the
 * docks alone, and X11DockPanel picks the panel from the second. Its edge, thickness and hiding
 * state become a map, which is wrapped in a defaults object that no longer touches the server.
 */
#include "Platform/X11/X11DockDomains.h"

#include "Platform/X11/X11DockPanel.h"
#include "Platform/X11/X11PanelHints.h"
#include "Platform/X11/X11WindowState.h"
#include "Platform/X11/X11WindowTraits.h"

#include <QVariantMap>

namespace Vorazar {

class X11DockDomains::Private {
public:
    explicit Private(std::unique_ptr<X11Connection> connection)
        : m_connection(std::move(connection))
    {
    }

    // The panel's values; empty without a panel.
    QVariantMap read()
    {
        if (!m_connection || !m_connection->isConnected())
            return {};
        // Probed once, on the first read that finds a live connection; a read without one leaves
        // the flag unset, so a later call can still probe.
        if (!m_prepared) {
            m_prepared = true;
            m_extensions = X11Extensions::probe(*m_connection);
        }
        X11StateReader reader(*m_connection, m_extensions);
        const X11RootState root = reader.readRoot(X11RootField::docks | X11RootField::monitors);
        // The types of every client first, then the places, states and owners of the docks alone:
        // asked at each activation, the read must not grow with every window open.
        std::vector<xcb_window_t> docks;
        for (const X11WindowState &window : reader.read(0, root.clientsAndDocks(), X11WindowField::windowType).windows)
            if (window.exists
                && X11WindowTraits::windowType(*m_connection->ewmh(), window)
                    == m_connection->ewmh()->_NET_WM_WINDOW_TYPE_DOCK)
                docks.push_back(window.window);
        // The window type is read again because X11DockPanel::of checks it on these states. The
        // panels keep pointers into this snapshot, so it has to stay alive until the map is built.
        const auto snapshot = reader.read(0, docks,
                                          X11WindowField::geometry | X11WindowField::windowType | X11WindowField::state
                                              | X11WindowField::owner);
        const auto panels = X11DockPanel::find(*m_connection->ewmh(), root, snapshot.windows);
        if (panels.empty())
            return {};
        // Panels on the primary monitor sort first, so one on another monitor is used only when
        // the primary has none.
        const X11DockPanel &panel = panels.front();
        // The owner process is looked at only when the hidden state is not set and the owner is
        // known.
        const bool hides = panel.window->hasState(m_connection->ewmh()->_NET_WM_STATE_HIDDEN)
            || (panel.window->ownerProcess && tint2AutoHides(*panel.window->ownerProcess));
        return {{QStringLiteral("orientation"), X11DockPanel::toString(panel.edge)},
                {QStringLiteral("tilesize"), panel.thickness},
                {QStringLiteral("largesize"), panel.thickness},
                {QStringLiteral("magnification"), false},
                {QStringLiteral("autohide"), hides}};
    }

private:
    std::unique_ptr<X11Connection> m_connection;
    bool m_prepared = false;
    X11Extensions m_extensions;
};

namespace {

// One reading of the panel, fixed when the domain is asked for.
class X11DockDefaults final : public UserDefaults {
public:
    explicit X11DockDefaults(QVariantMap values)
        : m_values(std::move(values))
    {
    }

protected:
    QVariant storedValue(const QString &key) const override { return m_values.value(key); }
    // Writes and removals are dropped, so the values stay as they were read.
    void storeValue(const QString &, const QVariant &) override {}
    void removeStoredValue(const QString &) override {}
    QStringList storedKeyList() const override { return m_values.keys(); }

private:
    QVariantMap m_values;
};

} // namespace

X11DockDomains::X11DockDomains(std::unique_ptr<X11Connection> connection)
    : d(std::make_shared<Private>(std::move(connection)))
{
}

X11DockDomains::~X11DockDomains() = default;

std::shared_ptr<const UserDefaults> X11DockDomains::domain(const QString &bundleIdentifier) const
{
    if (bundleIdentifier != QLatin1String("com.apple.dock"))
        return nullptr;
    QVariantMap values = d->read();
    // An empty map is how read() reports a missing connection or panel; it becomes a null domain,
    // not one without keys.
    if (values.isEmpty())
        return nullptr;
    return std::make_shared<X11DockDefaults>(std::move(values));
}

} // namespace Vorazar
