/*
 * Links, formats, parses and hashes the identity of a window transition; parseUuidText() accepts
 * what uuidText() writes, so a logged id can be read back.
 */
#include "Features/Diagnostics/WindowTransitionIdentifier.h"

#include <QHashFunctions>

#include <ostream>

namespace Vorazar {

WindowTransitionIdentifier
WindowTransitionIdentifier::superseding(const std::optional<WindowTransitionIdentifier> &previous) const
{
    WindowTransitionIdentifier result = *this;
    // Only the predecessor's id is kept, in place of any older link, so a chain is followed one
    // transition at a time.
    result.supersedes = previous ? std::optional(previous->id) : std::nullopt;
    return result;
}

QString uuidText(const QUuid &uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseUuidText(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    // The checks above let only well-formed text through, so a null result here is the nil UUID
    // and is returned as a value.
    return QUuid::fromString(text);
}

size_t qHash(const WindowTransitionIdentifier &identifier, size_t seed) noexcept
{
    // A missing link and a nil one give the same second value; has_value() tells them apart, as
    // operator== does.
    return qHashMulti(seed, identifier.id, identifier.supersedes.value_or(QUuid()), identifier.supersedes.has_value(),
                      identifier.diagnosticRecordingActive);
}

void PrintTo(const WindowTransitionIdentifier &identifier, std::ostream *os)
{
    *os << uuidText(identifier.id).toStdString();
    if (identifier.supersedes)
        *os << " supersedes " << uuidText(*identifier.supersedes).toStdString();
    if (identifier.diagnosticRecordingActive)
        *os << " (recording)";
}

} // namespace Vorazar
