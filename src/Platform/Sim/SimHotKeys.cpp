/*
 * Keeps registered key combinations in a table and hands an injected press to the installed
 * handlers with the identity and reference stored at registration. Modifiers are masked the same
 * way on registering, refusing, allowing and pressing, so stray bits never make two equal
 * combinations differ. Handlers and hot keys draw their references from one counter.
 */
#include "Platform/Sim/SimHotKeys.h"

#include <algorithm>

namespace Vorazar {

using Platform::HotKeyError;
using Platform::HotKeyEvent;
using Platform::HotKeyHandlerReference;
using Platform::HotKeyIdentity;
using Platform::HotKeyReference;
namespace HotKeyModifier = Platform::HotKeyModifier;

std::optional<HotKeyHandlerReference> SimHotKeys::installHandler(Handler handler)
{
    if (m_handlerInstallationFails || !handler)
        return std::nullopt;
    // Incrementing first makes 1 the lowest reference: a handler installed first gets 1 and a hot
    // key registered next gets 2.
    const std::uint64_t reference = ++m_lastReference;
    m_handlers.add(reference, std::move(handler));
    return HotKeyHandlerReference{reference};
}

void SimHotKeys::removeHandler(HotKeyHandlerReference handler) { m_handlers.remove(handler); }

std::expected<HotKeyReference, HotKeyError> SimHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                                       HotKeyIdentity identity)
{
    // Counted before the checks, so refused registrations count as well.
    ++m_registerCalls;
    modifiers &= HotKeyModifier::all;
    if (keyCode > 0xFFFF)
        return std::unexpected(HotKeyError::invalidKey);
    const bool taken = std::any_of(m_registrations.begin(), m_registrations.end(), [&](const Registration &r) {
        return r.keyCode == keyCode && r.modifiers == modifiers;
    });
    if (taken || m_refused.contains({keyCode, modifiers}))
        return std::unexpected(HotKeyError::hotKeyExists);
    const HotKeyReference reference{++m_lastReference};
    m_registrations.push_back({reference, keyCode, modifiers, identity});
    return reference;
}

void SimHotKeys::unregisterHotKey(HotKeyReference hotKey)
{
    ++m_unregisterCalls;
    // An unknown reference removes nothing, though the call is still counted.
    std::erase_if(m_registrations, [&](const Registration &r) { return r.reference == hotKey; });
}

void SimHotKeys::refuse(std::uint32_t keyCode, std::uint32_t modifiers)
{
    // Only later registrations are refused; one already in force stays and can still be pressed.
    m_refused.insert({keyCode, modifiers & HotKeyModifier::all});
}

void SimHotKeys::allow(std::uint32_t keyCode, std::uint32_t modifiers)
{
    m_refused.erase({keyCode, modifiers & HotKeyModifier::all});
}

bool SimHotKeys::press(std::uint32_t keyCode, std::uint32_t modifiers)
{
    modifiers &= HotKeyModifier::all;
    const auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const Registration &r) {
        return r.keyCode == keyCode && r.modifiers == modifiers;
    });
    if (it == m_registrations.end())
        return false;
    deliver({it->identity, it->reference});
    return true;
}

void SimHotKeys::deliver(const HotKeyEvent &event) { m_handlers.deliver(event); }

} // namespace Vorazar
