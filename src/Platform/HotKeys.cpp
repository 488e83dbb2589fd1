#include "Platform/HotKeys.h"

#include <ostream>

namespace Vorazar::Platform {

QString toString(HotKeyError error)
{
    switch (error) {
    case HotKeyError::hotKeyExists: return QStringLiteral("hotKeyExists");
    case HotKeyError::invalidKey: return QStringLiteral("invalidKey");
    case HotKeyError::unavailable: return QStringLiteral("unavailable");
    }
    return QStringLiteral("HotKeyError(%1)").arg(int(error));
}

QString description(HotKeyError error)
{
    switch (error) {
    case HotKeyError::hotKeyExists: return QStringLiteral("The key combination is already in use.");
    case HotKeyError::invalidKey: return QStringLiteral("The keyboard has no such key.");
    case HotKeyError::unavailable: return QStringLiteral("Global hot keys are not available.");
    }
    return toString(error);
}

void PrintTo(HotKeyError error, std::ostream *os)
{
    *os << toString(error).toStdString();
}

QString toString(const HotKeyIdentity &identity)
{
    QString code;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((identity.signature >> shift) & 0xFF);
        code += (c >= 0x20 && c < 0x7F) ? QChar::fromLatin1(c) : QChar(u'?');
    }
    return QStringLiteral("%1#%2").arg(code).arg(identity.id);
}

void PrintTo(const HotKeyIdentity &identity, std::ostream *os)
{
    *os << toString(identity).toStdString();
}

} // namespace Vorazar::Platform
