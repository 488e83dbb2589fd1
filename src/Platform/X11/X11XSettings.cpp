/*
 * Tells whether the desktop has turned animations off by decoding the settings blob that the owner
 * of the screen's XSETTINGS selection publishes. start() gets the atoms, widens the root's event
 * mask and registers handle() with the pump before it looks for an owner. From there findManager()
 * always ends in readSettings(), which reduces the blob to one flag and emits changed() when that
 * flag flips. Later events lead handle() back into one of these two, and stop() unregisters it.
 */
#include "Platform/X11/X11XSettings.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"

#include <QtEndian>

namespace Vorazar {

namespace {

constexpr char enableAnimations[] = "Gtk/EnableAnimations";

enum SettingType : std::uint8_t { integer = 0, string = 1, color = 2 };

// Rounds up to the next multiple of four: 17 becomes 20, while 20 stays 20.
std::size_t padded(std::size_t length) { return (length + 3) & ~std::size_t(3); }

} // namespace

std::optional<std::map<QString, std::int32_t>> xsettingsIntegers(const QByteArray &blob)
{
    // byte order (1), unused (3), serial (4), number of settings (4)
    if (blob.size() < 12)
        return std::nullopt;
    const auto *data = reinterpret_cast<const uchar *>(blob.constData());
    const std::size_t size = std::size_t(blob.size());
    const bool bigEndian = data[0] == 1;
    // Only 0 (little-endian) and 1 (big-endian) are accepted, since no later number can be read
    // without a known byte order.
    if (data[0] > 1)
        return std::nullopt;
    const auto card16 = [&](std::size_t at) {
        return bigEndian ? qFromBigEndian<std::uint16_t>(data + at) : qFromLittleEndian<std::uint16_t>(data + at);
    };
    const auto card32 = [&](std::size_t at) {
        return bigEndian ? qFromBigEndian<std::uint32_t>(data + at) : qFromLittleEndian<std::uint32_t>(data + at);
    };
    std::map<QString, std::int32_t> result;
    const std::uint32_t count = card32(8);
    std::size_t at = 12;
    // The count comes from the blob itself, so the bounds checks inside the loop, not the count
    // alone, decide how far it reads.
    for (std::uint32_t i = 0; i < count; ++i) {
        // type (1), unused (1), name length (2), name padded, last change serial (4)
        if (at + 4 > size)
            break;
        const std::uint8_t type = data[at];
        const std::size_t nameLength = card16(at + 2);
        const std::size_t nameAt = at + 4;
        // For the 20-byte name "Gtk/EnableAnimations" in an entry at 12, the name starts at 16 and
        // the value at 16 + 20 + 4 = 40, so an integer needs a blob of at least 44 bytes.
        const std::size_t valueAt = nameAt + padded(nameLength) + 4;
        if (valueAt > size)
            break;
        const QString name = QString::fromUtf8(blob.constData() + nameAt, qsizetype(nameLength));
        if (type == integer) {
            if (valueAt + 4 > size)
                break;
            // The unsigned word is reinterpreted as signed, so 0xFFFFFFFF reads as -1. A repeated
            // name keeps its last value.
            result[name] = std::int32_t(card32(valueAt));
            at = valueAt + 4;
        } else if (type == string) {
            if (valueAt + 4 > size)
                break;
            // Skips the length word and the padded text: 5 characters take 4 + 8 = 12 bytes.
            at = valueAt + 4 + padded(card32(valueAt));
        } else if (type == color) {
            at = valueAt + 8;
        } else {
            break; // an unknown type: its length is unknown too
        }
    }
    return result;
}

X11XSettings::X11XSettings(X11Connection &connection, X11EventPump &pump, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_pump(pump)
{
}

X11XSettings::~X11XSettings() { stop(); }

void X11XSettings::start()
{
    // A nonzero m_handler marks the started state, so a second start() registers nothing.
    if (m_handler)
        return;
    const std::string selection = "_XSETTINGS_S" + std::to_string(m_connection.screenNumber());
    m_connection.prefetchAtoms({selection, "_XSETTINGS_SETTINGS", "MANAGER"});
    m_selection = m_connection.atom(selection);
    m_settingsAtom = m_connection.atom("_XSETTINGS_SETTINGS");
    m_managerAtom = m_connection.atom("MANAGER");
    // A new manager announces itself on the root window with StructureNotify; the mask of this
    // connection on the root is kept, only widened.
    (void)m_connection.widenInput(m_connection.root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    m_handler = m_pump.addHandler([this](const xcb_generic_event_t &event) { handle(&event); });
    // Looked up last, so that a manager arriving after the lookup is still noticed through its
    // announcement. This can emit changed() before start() returns.
    findManager();
}

void X11XSettings::stop()
{
    if (!m_handler)
        return;
    m_pump.removeHandler(m_handler);
    // m_reduceMotion keeps its last value, so after a restart changed() is emitted only if the
    // setting differs from it.
    m_handler = 0;
    m_manager = 0;
}

void X11XSettings::findManager()
{
    xcb_connection_t *c = m_connection.xcb();
    m_manager = 0;
    if (auto owner = m_connection.reply(xcb_get_selection_owner(c, m_selection), xcb_get_selection_owner_reply))
        m_manager = (*owner)->owner;
    if (m_manager) {
        // Its property changes, and its window's end when the manager goes.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // Events are selected before the property is read, otherwise a change between the two
        // would be missed. The checked request reports an owner window that vanished after the
        // selection query.
        if (!m_connection.check(xcb_change_window_attributes_checked(c, m_manager, XCB_CW_EVENT_MASK, &mask)))
            m_manager = 0; // gone already
    }
    // Runs without a manager too, which is what turns the flag off again once the manager has
    // gone.
    readSettings();
}

void X11XSettings::readSettings()
{
    // Stays false unless every step below succeeds: a missing property, another format, an
    // unreadable header or an absent key all count as animations on.
    bool reduce = false;
    if (m_manager) {
        if (auto property = m_connection.property(m_manager, m_settingsAtom, m_settingsAtom)) {
            const xcb_get_property_reply_t *reply = property->get();
            if (reply->format == 8) {
                const QByteArray blob(static_cast<const char *>(xcb_get_property_value(reply)),
                                      xcb_get_property_value_length(reply));
                if (const auto settings = xsettingsIntegers(blob)) {
                    const auto found = settings->find(QString::fromLatin1(enableAnimations));
                    reduce = found != settings->end() && found->second == 0;
                }
            }
        }
    }
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    // Emitted after the flag is stored, so a slot that calls reduceMotion() sees the new value.
    emit changed();
}

// Takes a void pointer because the class's header is kept free of xcb types.
void X11XSettings::handle(const void *raw)
{
    const auto &event = *static_cast<const xcb_generic_event_t *>(raw);
    switch (x11EventType(event)) {
    case XCB_CLIENT_MESSAGE: {
        const auto &message = reinterpret_cast<const xcb_client_message_event_t &>(event);
        // Managers of other selections announce themselves with the same message type; the second
        // data word names the selection that was taken.
        if (message.window == m_connection.root() && message.type == m_managerAtom && message.format == 32
            && message.data.data32[1] == m_selection)
            findManager();
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (m_manager && notify.window == m_manager && notify.atom == m_settingsAtom)
            readSettings();
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto &destroyed = reinterpret_cast<const xcb_destroy_notify_event_t &>(event);
        if (m_manager && destroyed.window == m_manager)
            findManager(); // another manager may have taken over already
        break;
    }
    default:
        break;
    }
}

} // namespace Vorazar
