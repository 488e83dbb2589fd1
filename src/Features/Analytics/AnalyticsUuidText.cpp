/*
 * Checks type, length and every character before Qt parses the text.
 */
#include "Features/Analytics/AnalyticsUuidText.h"

namespace Vorazar {

std::optional<QUuid> uuidFromText(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text.size() != 36)
        return std::nullopt;
    // QUuid::fromString also takes text in braces and gives a null UUID for bad text, so the shape
    // is checked first.
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t c = text.at(index).unicode();
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace Vorazar
