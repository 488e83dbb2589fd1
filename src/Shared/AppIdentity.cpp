/*
 * Checks an identifier in one pass, counting the characters since the last dot and stopping at the
 * first thing that breaks the rule.
 */
#include "Shared/AppIdentity.h"

namespace Vorazar::AppIdentity {

bool isValidBundleIdentifier(QStringView identifier)
{
    if (identifier.isEmpty() || identifier.size() > 255)
        return false;
    int labels = 0;
    qsizetype labelLength = 0;
    for (const QChar c : identifier) {
        if (c == u'.') {
            if (labelLength == 0)
                return false;
            ++labels;
            labelLength = 0;
            continue;
        }
        const char16_t u = c.unicode();
        const bool allowed =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!allowed)
            return false;
        ++labelLength;
    }
    if (labelLength == 0)
        return false;
    // labels counts dots, so the last label is added here: "app" gives 0 + 1 and fails,
    // "app.vorazar" gives 1 + 1 and passes.
    return labels + 1 >= 2;
}

} // namespace Vorazar::AppIdentity
