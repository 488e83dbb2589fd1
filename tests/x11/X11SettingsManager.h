#pragma once

// A desktop's settings daemon in miniature, for tests: XSETTINGS blobs, and a manager on a
// connection of its own that owns _XSETTINGS_S0 and publishes them.

#include "Platform/X11/X11Connection.h"

#include <QByteArray>
#include <QtEndian>

#include <memory>
#include <utility>
#include <vector>

namespace Vorazar::Testing {

// An XSETTINGS blob: a string, a colour and the given integers, in `bigEndian` byte order.
inline QByteArray xsettingsBlob(const std::vector<std::pair<QByteArray, std::int32_t>> &integers,
                                bool bigEndian = false)
{
    QByteArray blob;
    const auto card16 = [&](std::uint16_t value) {
        char bytes[2];
        bigEndian ? qToBigEndian(value, bytes) : qToLittleEndian(value, bytes);
        blob.append(bytes, 2);
    };
    const auto card32 = [&](std::uint32_t value) {
        char bytes[4];
        bigEndian ? qToBigEndian(value, bytes) : qToLittleEndian(value, bytes);
        blob.append(bytes, 4);
    };
    const auto header = [&](std::uint8_t type, const QByteArray &name) {
        blob.append(char(type));
        blob.append('\0');
        card16(std::uint16_t(name.size()));
        blob.append(name);
        blob.append(QByteArray((4 - name.size() % 4) % 4, '\0'));
        card32(7); // last change serial
    };
    blob.append(char(bigEndian ? 1 : 0));
    blob.append(QByteArray(3, '\0'));
    card32(1); // serial
    card32(std::uint32_t(integers.size() + 2));
    header(1, "Net/ThemeName");
    card32(5);
    blob.append("Adwai\0\0\0", 8);
    header(2, "Gtk/Colour");
    blob.append(QByteArray(8, '\x10'));
    for (const auto &[name, value] : integers) {
        header(0, name);
        card32(std::uint32_t(value));
    }
    return blob;
}

class X11SettingsManager {
public:
    explicit X11SettingsManager(std::unique_ptr<X11Connection> connection)
        : m_connection(std::move(connection))
    {
    }

    // Creates the manager's window with `blob`, takes the selection and announces it.
    void start(const QByteArray &blob)
    {
        xcb_connection_t *c = m_connection->xcb();
        m_window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_connection->root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        publish(blob);
        const xcb_atom_t selection = m_connection->atom("_XSETTINGS_S0");
        xcb_set_selection_owner(c, m_window, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_connection->root();
        message.type = m_connection->atom("MANAGER");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = selection;
        message.data.data32[2] = m_window;
        xcb_send_event(c, 0, m_connection->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        (void)m_connection->sync();
    }

    void publish(const QByteArray &blob)
    {
        const xcb_atom_t atom = m_connection->atom("_XSETTINGS_SETTINGS");
        xcb_change_property(m_connection->xcb(), XCB_PROP_MODE_REPLACE, m_window, atom, atom, 8,
                            std::uint32_t(blob.size()), blob.constData());
        (void)m_connection->sync();
    }

    // The manager goes away, as a daemon that quits.
    void quit()
    {
        xcb_destroy_window(m_connection->xcb(), m_window);
        (void)m_connection->sync();
    }

private:
    std::unique_ptr<X11Connection> m_connection;
    xcb_window_t m_window = 0;
};

} // namespace Vorazar::Testing
