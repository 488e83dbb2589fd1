#pragma once

// Free of xcb headers: other folders may include it.

#include "Platform/ModifierState.h"

#include <cstdint>
#include <map>
#include <optional>

namespace Vorazar {

class X11Connection;
class X11EventPump;

// The modifier keys from XKB: StateNotify events on the connection, selected and primed by
// GetState when the first monitor is added and dropped with the last, so that a key costs
// nothing while none listens. The server's state is the same whichever client has the focus, so
// every change reaches the global monitors and local monitors hear nothing (a pair never hears a
// change twice). Events arrive through the pump, which must work on the same connection.
class X11ModifierState final : public Platform::ModifierState {
public:
    X11ModifierState(X11Connection &connection, X11EventPump &pump);
    ~X11ModifierState() override;
    X11ModifierState(const X11ModifierState &) = delete;
    X11ModifierState &operator=(const X11ModifierState &) = delete;

    // Asks the server when no monitor is listening; 0 without XKB.
    std::uint64_t currentFlags() const override;
    // None when the server has no XKB.
    std::optional<Platform::ModifierMonitorReference> addMonitor(Platform::ModifierMonitorScope scope,
                                                                 Handler handler) override;
    void removeMonitor(Platform::ModifierMonitorReference monitor) override;

private:
    bool extensionReady() const;

    struct Monitor {
        Platform::ModifierMonitorScope scope;
        Handler handler;
    };

    bool listen();
    void stopListening();
    // Selects (or drops) the XKB state events of the modifier keys on the connection.
    bool selectModifierChanges(bool selected);
    std::optional<std::uint64_t> readState() const;
    void handleEvent(const void *event);

    X11Connection &m_connection;
    X11EventPump &m_pump;
    std::map<std::uint64_t, Monitor> m_monitors;
    std::uint64_t m_lastReference = 0;
    int m_pumpHandler = 0;
    std::uint8_t m_eventBase = 0;
    std::uint64_t m_flags = 0;
    // The XKB handshake's answer, asked once per connection.
    mutable std::optional<bool> m_extensionReady;
};

} // namespace Vorazar
