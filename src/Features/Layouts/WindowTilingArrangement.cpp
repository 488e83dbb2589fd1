/*
 * Converts tiling arrangements to and from their raw strings. Parsing, printing and hashing all
 * draw on one string table, so a changed entry there changes the accepted input, the output and
 * the hash together.
 */
#include "Features/Layouts/WindowTilingArrangement.h"

#include "Shared/EnumLookup.h"

#include <QHashFunctions>

#include <ostream>

namespace Vorazar {

namespace {

// Indexed by the enum value, so the strings must keep the enum's declaration order. The size
// follows allWindowTilingArrangements: a string left out would leave a null pointer at the end.
constexpr std::array<const char *, allWindowTilingArrangements.size()> rawValues{"columns", "rows", "grid", "mainLeft",
                                                                                 "mainRight"};

const char *rawValueOf(WindowTilingArrangement arrangement) { return rawValues[static_cast<std::size_t>(arrangement)]; }

} // namespace

std::optional<WindowTilingArrangement> windowTilingArrangementFromRawValue(QStringView rawValue)
{
    return caseWithRawValue(allWindowTilingArrangements, rawValue, [](WindowTilingArrangement arrangement) {
        return QLatin1StringView(rawValueOf(arrangement));
    });
}

QString rawValue(WindowTilingArrangement arrangement) { return QString::fromLatin1(rawValueOf(arrangement)); }
QString toString(WindowTilingArrangement arrangement) { return rawValue(arrangement); }

size_t qHash(WindowTilingArrangement arrangement, size_t seed) noexcept { return qHash(rawValue(arrangement), seed); }

void PrintTo(WindowTilingArrangement arrangement, std::ostream *os) { *os << rawValueOf(arrangement); }

} // namespace Vorazar
