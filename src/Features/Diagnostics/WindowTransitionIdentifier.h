#pragma once

#include <QUuid>

#include <iosfwd>
#include <optional>

namespace Vorazar {

// The identity a window transition receives when it begins.
struct WindowTransitionIdentifier {
    QUuid id;
    std::optional<QUuid> supersedes; // the transition of the same window this one replaced
    bool diagnosticRecordingActive = false; // an issue-demo recording ran when it began

    bool operator==(const WindowTransitionIdentifier &) const = default;

    // The same id and recording flag, superseding previous (or nothing when there is none).
    WindowTransitionIdentifier superseding(const std::optional<WindowTransitionIdentifier> &previous) const;
};

// Upper-case 8-4-4-4-12 text, the form transitions are logged with.
QString uuidText(const QUuid &uuid);
// Exactly 36 characters of 8-4-4-4-12 hexadecimal groups, either letter case, no braces. The nil
// UUID is a valid text (QUuid::fromString alone cannot tell it from a failure).
std::optional<QUuid> parseUuidText(QStringView text);

size_t qHash(const WindowTransitionIdentifier &identifier, size_t seed = 0) noexcept;

void PrintTo(const WindowTransitionIdentifier &identifier, std::ostream *os);

} // namespace Vorazar
