/*
 * Tracks the modifier keys through XKB and tells global monitors when their flags change. The
 * first addMonitor() runs listen(), which confirms the extension, selects state events, reads the
 * starting flags and hooks into the pump; removing the last monitor, or destruction, unhooks
 * again. While hooked, handleEvent() keeps m_flags current and currentFlags() answers from it;
 * otherwise currentFlags() asks the server. A nonzero m_pumpHandler marks the listening state.
 */
#include "Platform/X11/X11ModifierState.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11ModifierFlags.h"
#include "Platform/X11/X11Xkb.h"

#include <vector>

namespace Vorazar {

using Platform::ModifierMonitorReference;
using Platform::ModifierMonitorScope;

namespace {

// XKB wants this version handshake from a client before its other requests. eventBase is written
// only on success.
bool useExtension(X11Connection &connection, std::uint8_t &eventBase)
{
    xcb_connection_t *c = connection.xcb();
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!extension || !extension->present)
        return false;
    auto reply = connection.reply(xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
                                  xcb_xkb_use_extension_reply);
    if (!reply || !(*reply)->supported)
        return false;
    eventBase = extension->first_event;
    return true;
}

} // namespace

X11ModifierState::X11ModifierState(X11Connection &connection, X11EventPump &pump)
    : m_connection(connection)
    , m_pump(pump)
{
}

X11ModifierState::~X11ModifierState() { stopListening(); }

std::optional<std::uint64_t> X11ModifierState::readState() const
{
    auto reply =
        m_connection.reply(xcb_xkb_get_state(m_connection.xcb(), XCB_XKB_ID_USE_CORE_KBD), xcb_xkb_get_state_reply);
    if (!reply)
        return std::nullopt;
    return X11ModifierFlags::fromX((*reply)->mods);
}

// The cached flags spare a round trip while listening. A failed read gives 0, the same as no
// modifier held.
std::uint64_t X11ModifierState::currentFlags() const
{
    if (m_pumpHandler)
        return m_flags;
    if (!extensionReady())
        return 0;
    return readState().value_or(0);
}

bool X11ModifierState::extensionReady() const
{
    // An empty optional means not asked yet; a refusal is kept like a success, so neither is asked
    // for again.
    if (!m_extensionReady) {
        std::uint8_t eventBase = 0;
        m_extensionReady = useExtension(m_connection, eventBase);
    }
    return *m_extensionReady;
}

bool X11ModifierState::listen()
{
    if (m_pumpHandler)
        return true;
    if (!extensionReady())
        return false;
    // extensionReady() keeps only the yes or no, so the event base is looked up here; the pointer
    // is non-null once it has returned true.
    m_eventBase = xcb_get_extension_data(m_connection.xcb(), &xcb_xkb_id)->first_event;
    if (!selectModifierChanges(true))
        return false;
    // Primed after selecting, so no change falls between the read and the first event.
    const auto state = readState();
    if (!state)
        return false;
    m_flags = *state;
    m_pumpHandler = m_pump.addHandler([this](const xcb_generic_event_t &event) {
        // All XKB events share this one code; handleEvent() tells them apart by xkbType.
        if (event.response_type == m_eventBase)
            handleEvent(&event);
    });
    return true;
}

void X11ModifierState::stopListening()
{
    // Does nothing when not listening, so the destructor may call it after the last monitor has
    // gone.
    if (m_pumpHandler) {
        m_pump.removeHandler(m_pumpHandler);
        m_pumpHandler = 0;
        // No monitor: a modifier key sends nothing more to the connection the hot keys come on.
        (void)selectModifierChanges(false);
    }
}

bool X11ModifierState::selectModifierChanges(bool selected)
{
    // Only the modifier parts are changed, so another user of the connection's state events (the
    // keyboard layout follows the group) keeps its selection.
    constexpr std::uint16_t parts = XCB_XKB_STATE_PART_MODIFIER_STATE | XCB_XKB_STATE_PART_MODIFIER_BASE
        | XCB_XKB_STATE_PART_MODIFIER_LATCH | XCB_XKB_STATE_PART_MODIFIER_LOCK;
    xcb_xkb_select_events_details_t details{};
    // affectState names the bits to change and stateDetails their new values: parts selects them,
    // 0 clears them.
    details.affectState = parts;
    details.stateDetails = selected ? parts : 0;
    // Selecting waits for the server's verdict, since listen() must fail on an error; dropping
    // waits for nothing and so needs the flush below.
    if (selected)
        return m_connection
            .check(xcb_xkb_select_events_aux_checked(m_connection.xcb(), XCB_XKB_ID_USE_CORE_KBD,
                                                     XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0, &details))
            .has_value();
    xcb_xkb_select_events_aux(m_connection.xcb(), XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0,
                              &details);
    m_connection.flush();
    return true;
}

void X11ModifierState::handleEvent(const void *event)
{
    const auto &header = *static_cast<const XkbEventHeader *>(event);
    if (header.xkbType != XCB_XKB_STATE_NOTIFY)
        return;
    const auto &notify = *static_cast<const xcb_xkb_state_notify_event_t *>(event);
    const std::uint64_t flags = X11ModifierFlags::fromX(notify.mods);
    // Num Lock alone, for example, turns mods from 0 to 0x10, but both give flags 0.
    if (flags == m_flags)
        return; // a change of the group or of modifiers we do not report
    m_flags = flags;
    // Handlers are copied out first, so one that adds or removes a monitor cannot upset the loop
    // over m_monitors.
    std::vector<Handler> handlers;
    for (const auto &[reference, monitor] : m_monitors) {
        if (monitor.scope == ModifierMonitorScope::global)
            handlers.push_back(monitor.handler);
    }
    for (const auto &handler : handlers)
        handler(flags);
}

std::optional<ModifierMonitorReference> X11ModifierState::addMonitor(ModifierMonitorScope scope, Handler handler)
{
    if (!handler || !listen())
        return std::nullopt;
    // Counts up from 1 and is not reset when listening stops, so an old reference does not match a
    // later monitor.
    const std::uint64_t reference = ++m_lastReference;
    m_monitors.emplace(reference, Monitor{scope, std::move(handler)});
    return ModifierMonitorReference{reference};
}

void X11ModifierState::removeMonitor(ModifierMonitorReference monitor)
{
    m_monitors.erase(monitor.value);
    if (m_monitors.empty())
        stopListening();
}

} // namespace Vorazar
