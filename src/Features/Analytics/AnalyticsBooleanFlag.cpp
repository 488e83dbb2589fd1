#include "Features/Analytics/AnalyticsBooleanFlag.h"

namespace Vorazar {

bool AnalyticsFlagIdentifier::isValid(QStringView identifier)
{
    if (identifier.isEmpty())
        return false;
    // Every allowed character is one UTF-8 byte, so the byte limit is a length limit once the
    // characters have passed.
    if (identifier.size() > maximumUtf8Length)
        return false;
    for (const QChar character : identifier) {
        const char16_t c = character.unicode();
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'_' || c == u'.' || c == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<AnalyticsBooleanFlag> AnalyticsBooleanFlag::make(const QString &key, bool fallback)
{
    if (!AnalyticsFlagIdentifier::isValid(key))
        return std::nullopt;
    return AnalyticsBooleanFlag(key, fallback);
}

} // namespace Vorazar
