#pragma once

// Internal to the X11 backend: brings in xcb.

#include <xcb/xcb.h>

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace Vorazar {

class X11Connection;

// Feeds a connection's events to handlers from the Qt event loop of the calling thread.
// xcb may pull events off the socket while it waits for a reply, where the socket notifier
// never sees them, so the pump also drains xcb's queue each time the loop is about to block.
class X11EventPump : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const xcb_generic_event_t &event)>;

    explicit X11EventPump(X11Connection &connection, QObject *parent = nullptr);
    ~X11EventPump() override;

    // Every handler sees every event (errors of unchecked requests arrive with type 0).
    // Handlers may add or remove handlers while they run.
    int addHandler(Handler handler);
    void removeHandler(int id);

    void start();
    void stop(); // safe to call twice

    // Hands every event already available to the handlers; returns false once the
    // connection is lost.
    bool dispatchPending();

signals:
    void connectionLost();

private:
    void dispatch(const xcb_generic_event_t &event);

    X11Connection &m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QMetaObject::Connection m_aboutToBlock;
    std::map<int, Handler> m_handlers;
    int m_nextHandlerId = 1;
    bool m_lost = false;
};

} // namespace Vorazar
