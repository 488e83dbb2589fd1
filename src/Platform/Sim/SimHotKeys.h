#pragma once

#include "Platform/HotKeys.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Vorazar {

// A hot-key registry for tests. A combination is refused when the test put it in the refuse set
// (another program holds it) or when it is registered already. Presses are injected and reach
// the handlers at once.
class SimHotKeys final : public Platform::HotKeys {
public:
    struct Registration {
        Platform::HotKeyReference reference;
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0; // masked to Platform::HotKeyModifier::all
        Platform::HotKeyIdentity identity;

        bool operator==(const Registration &) const = default;
    };

    // --- Platform::HotKeys ---
    std::optional<Platform::HotKeyHandlerReference> installHandler(Handler handler) override;
    void removeHandler(Platform::HotKeyHandlerReference handler) override;
    std::expected<Platform::HotKeyReference, Platform::HotKeyError>
    registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, Platform::HotKeyIdentity identity) override;
    void unregisterHotKey(Platform::HotKeyReference hotKey) override;

    // --- Script ---
    void refuse(std::uint32_t keyCode, std::uint32_t modifiers);
    void allow(std::uint32_t keyCode, std::uint32_t modifiers);
    void setHandlerInstallationFails(bool fails) { m_handlerInstallationFails = fails; }

    // The key is pressed: the registration of this combination (modifiers masked as on
    // registration) reaches every handler. False when none is registered.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers);
    // Hands any event to the handlers, as a system that delivers foreign or stale events would.
    void deliver(const Platform::HotKeyEvent &event);

    // --- Inspection ---
    // The registrations in force, in registration order.
    const std::vector<Registration> &registrations() const { return m_registrations; }
    std::size_t handlerCount() const { return m_handlers.size(); }
    int registerCalls() const { return m_registerCalls; }
    int unregisterCalls() const { return m_unregisterCalls; }

private:
    Platform::HotKeyHandlerList m_handlers;
    std::vector<Registration> m_registrations;
    std::set<std::pair<std::uint32_t, std::uint32_t>> m_refused;
    std::uint64_t m_lastReference = 0;
    bool m_handlerInstallationFails = false;
    int m_registerCalls = 0;
    int m_unregisterCalls = 0;
};

} // namespace Vorazar
