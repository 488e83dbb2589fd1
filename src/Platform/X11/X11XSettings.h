#pragma once

// Free of xcb headers: other folders may include it.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace Vorazar {

class X11Connection;
class X11EventPump;

// The integer settings of an XSETTINGS blob (the `_XSETTINGS_SETTINGS` property), by name.
// Strings and colours are skipped; a blob cut short or with a name running past its end
// yields what was read before it. Absent when the blob's header itself is unreadable.
std::optional<std::map<QString, std::int32_t>> xsettingsIntegers(const QByteArray &blob);

// The desktop's XSETTINGS as the manager of this screen publishes them: the owner of the
// `_XSETTINGS_S<n>` selection keeps them in its `_XSETTINGS_SETTINGS` property. Follows the
// property's changes, a new manager (its MANAGER announcement on the root window) and the
// manager's window going away, and sends changed() when reduceMotion() changes. Events arrive
// through the pump, whose owner starts it.
class X11XSettings final : public QObject {
    Q_OBJECT
public:
    X11XSettings(X11Connection &connection, X11EventPump &pump, QObject *parent = nullptr);
    ~X11XSettings() override;

    void start();
    void stop(); // safe to call twice

    // On while the manager sets "Gtk/EnableAnimations" to 0; off without a manager or the key.
    bool reduceMotion() const { return m_reduceMotion; }

signals:
    void changed();

private:
    void findManager();
    void readSettings();
    void handle(const void *event);

    X11Connection &m_connection;
    X11EventPump &m_pump;
    std::uint32_t m_selection = 0;
    std::uint32_t m_settingsAtom = 0;
    std::uint32_t m_managerAtom = 0;
    std::uint32_t m_manager = 0; // the owner's window, 0 without one
    bool m_reduceMotion = false;
    int m_handler = 0;
};

} // namespace Vorazar
