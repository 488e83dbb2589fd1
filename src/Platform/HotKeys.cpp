/*
 * Turns hot-key errors and identities into text and hands each press to the installed handlers.
 * The PrintTo overloads write what toString returns, and description falls back on toString for a
 * value outside the enum. Delivery walks a snapshot of the handler references, so handlers may
 * change the list while it runs.
 */
#include "Platform/HotKeys.h"

#include <ostream>
#include <vector>

namespace Vorazar::Platform {

QString toString(HotKeyError error)
{
    switch (error) {
    case HotKeyError::hotKeyExists:
        return QStringLiteral("hotKeyExists");
    case HotKeyError::invalidKey:
        return QStringLiteral("invalidKey");
    case HotKeyError::unavailable:
        return QStringLiteral("unavailable");
    }
    return QStringLiteral("HotKeyError(%1)").arg(int(error));
}

QString description(HotKeyError error)
{
    switch (error) {
    case HotKeyError::hotKeyExists:
        return QStringLiteral("The key combination is already in use.");
    case HotKeyError::invalidKey:
        return QStringLiteral("The keyboard has no such key.");
    case HotKeyError::unavailable:
        return QStringLiteral("Global hot keys are not available.");
    }
    return toString(error);
}

void PrintTo(HotKeyError error, std::ostream *os) { *os << toString(error).toStdString(); }

QString toString(const HotKeyIdentity &identity)
{
    QString code;
    // Takes the signature's bytes from the highest down: 0x5152564C gives Q, R, V, L, and with id
    // 3 the result is "QRVL#3".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((identity.signature >> shift) & 0xFF);
        code += (c >= 0x20 && c < 0x7F) ? QChar::fromLatin1(c) : QChar(u'?');
    }
    return QStringLiteral("%1#%2").arg(code).arg(identity.id);
}

void PrintTo(const HotKeyIdentity &identity, std::ostream *os) { *os << toString(identity).toStdString(); }

void HotKeyHandlerList::deliver(const HotKeyEvent &event) const
{
    // Erasing the entry a loop stands on would invalidate its iterator, so the references are
    // copied first. A handler added during delivery is not in the copy and misses this press.
    std::vector<std::uint64_t> references;
    for (const auto &[reference, handler] : m_handlers)
        references.push_back(reference);
    for (const std::uint64_t reference : references) {
        const auto it = m_handlers.find(reference);
        if (it == m_handlers.end())
            continue; // removed by an earlier handler
        const HotKeys::Handler handler = it->second; // a copy: the handler may remove itself
        handler(event);
    }
}

} // namespace Vorazar::Platform
