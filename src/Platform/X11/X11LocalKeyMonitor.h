#pragma once

// Free of xcb headers: other folders may include it.

#include "Platform/LocalKeyMonitor.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class QKeyEvent;
class QWindow;

namespace Vorazar {

class X11Connection;
class X11KeyboardLayout;

// Our windows' keys, heard by an application event filter before any control or shortcut: the
// X keycode is mapped to its key position and the X state to modifier flags. A key's verdict is
// taken once, at the first of its shortcut-override and key-press events, and a swallowed key
// reaches neither the controls nor the application's shortcuts. Modifier keys arrive as flags
// changed, with the flags after the event.
//
// Holding the keyboard is an active grab (through Qt) on the focused window of this application
// while it is active: another client's passive grab would take a combination first otherwise.
// The grab goes with the activation, with setHoldsKeyboard(false) and with this object.
//
// While a monitor exists, focus changes that only say another client grabbed the keyboard (a key
// tap's launch combination or session) are kept from Qt: the window keeps the focus it had, so
// the application stays active through the grab.
//
// Main thread only; the filters are installed while a monitor exists.
class X11LocalKeyMonitor final
    : public QObject
    , public Platform::LocalKeyMonitor {
public:
    explicit X11LocalKeyMonitor(const X11KeyboardLayout &layout, QObject *parent = nullptr);
    ~X11LocalKeyMonitor() override;

    // --- Platform::LocalKeyMonitor ---
    Platform::LocalKeyMonitorReference addMonitor(std::uint64_t eventMask, Handler handler) override;
    void removeMonitor(Platform::LocalKeyMonitorReference monitor) override;
    bool isApplicationActive() const override;
    void setHoldsKeyboard(bool holds, std::function<void()> refused) override;

    // --- Inspection ---
    bool holdsKeyboard() const { return !m_grabWindow.isNull(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Seen {
        std::uint64_t timestamp = 0;
        quint32 scanCode = 0;
        bool press = true;
        bool operator==(const Seen &) const = default;
    };

    // The verdict of every monitor for one key event; true passes.
    bool judge(const QKeyEvent &event);
    void updateGrab();
    void setFiltering(bool filtering);

    // Drops the focus events of keyboard grabs before Qt reads them.
    class GrabFocusFilter final : public QAbstractNativeEventFilter {
    public:
        bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    };
    GrabFocusFilter m_grabFocusFilter;

    const X11KeyboardLayout &m_layout;
    Platform::LocalKeyMonitorTable m_monitors;
    bool m_filtering = false;
    std::optional<Seen> m_lastSeen;
    bool m_lastVerdict = true;

    bool m_wantsKeyboard = false;
    bool m_followsActivation = false;
    std::function<void()> m_refused;
    QPointer<QWindow> m_grabWindow;
};

// The X bell.
class X11AlertSound final : public Platform::AlertSound {
public:
    explicit X11AlertSound(X11Connection &connection)
        : m_connection(connection)
    {
    }
    void play() override;

private:
    X11Connection &m_connection;
};

} // namespace Vorazar
