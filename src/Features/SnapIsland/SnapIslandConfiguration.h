#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/Geometry.h"
#include "Shared/JsonCoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// The user's Snap Island settings. Fields are stored and read as given, unclamped and with
// unknown or repeated layout names kept; the accessors below apply the rules every consumer uses.
//
// Stored form: one compact JSON object with exactly the members "layoutNames" (array of strings),
// "tileScale", "triggerWidth", "triggerDepth" (numbers) and "attachesToNotch" (true/false).
struct SnapIslandConfiguration {
    QStringList layoutNames = defaultLayoutNames();
    double tileScale = 1.0;
    bool attachesToNotch = true;
    double triggerWidth = 200;
    double triggerDepth = 96;

    // The raw values of the 19 island layouts in their default order.
    static QStringList defaultLayoutNames();

    // The layouts shown, in order: known island layouts only, each once (the first wins); the
    // whole island set when none remains. Never empty.
    QList<WindowAction> actions() const;
    // The three default rows when actions() is the default set in default order; otherwise rows
    // of seven.
    QList<QList<WindowAction>> actionRows() const;
    // `preferred` when the island shows it, else the first layout.
    std::optional<WindowAction> selectedAction(std::optional<WindowAction> preferred) const;

    double effectiveTileScale() const; // 0.8...1.2, 1.0 when not finite
    Size cellSize() const; // 50 × 42 scaled
    double effectiveTriggerWidth() const; // 120...600, 200 when not finite
    double effectiveTriggerDepth() const; // 40...180, 96 when not finite

    // Fails with nonFiniteNumber when a number is NaN or infinite: the caller keeps what it had.
    std::expected<QByteArray, JsonCodingError> encodeJson() const;
    // Every one of the five members is required with its type; extra members are ignored.
    static std::expected<SnapIslandConfiguration, JsonCodingError> decodeJson(const QByteArray &data);

    bool operator==(const SnapIslandConfiguration &) const = default;
};

QString toString(const SnapIslandConfiguration &configuration);
void PrintTo(const SnapIslandConfiguration &configuration, std::ostream *os);

} // namespace Vorazar
