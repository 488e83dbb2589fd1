#pragma once

#include "Platform/X11/X11Client.h"
#include "Platform/X11/X11Error.h"

#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <memory>

namespace Vorazar {

class X11Connection;
class X11EventPump;

// Opens its own connection and reports the managed clients whenever the window manager
// changes _NET_CLIENT_LIST.
class X11ClientListWatcher : public QObject {
    Q_OBJECT
public:
    // An empty name means $DISPLAY.
    explicit X11ClientListWatcher(QString displayName = {}, QObject *parent = nullptr);
    ~X11ClientListWatcher() override;

    // Connects and reports the current list at once (clientsChanged or clientListUnavailable).
    std::expected<void, X11ConnectionError> start();
    void stop(); // safe to call twice

    QString displayName() const; // as resolved on start()
    QList<X11Client> clients() const { return m_clients; }

signals:
    void clientsChanged(const QList<X11Client> &clients);
    // No window manager publishes the list (yet); reported again if that changes.
    void clientListUnavailable(const Vorazar::X11Error &error);
    void connectionLost();

private:
    void refresh();

    QString m_displayName;
    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<X11EventPump> m_pump;
    QList<X11Client> m_clients;
    bool m_refreshQueued = false;
};

} // namespace Vorazar
