/*
 * Turns the stored Snap Island settings into values the island can use, and converts them to and
 * from JSON. The fields stay raw: actions() filters the names, and the effective accessors limit
 * the numbers each time they are read. The rows and the selected layout are both derived from
 * actions(), so they agree on what is shown. Encoding and decoding work on the raw fields, so a
 * round trip does not replace a value with its limited form.
 */
#include "Features/SnapIsland/SnapIslandConfiguration.h"

#include "Features/SnapIsland/SnapIslandLayout.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace Vorazar {

namespace {

// encodeJson() and decodeJson() share these keys. Changing one makes settings stored earlier fail
// to decode, since each member is required.
const QString layoutNamesKey = QStringLiteral("layoutNames");
const QString tileScaleKey = QStringLiteral("tileScale");
const QString attachesToNotchKey = QStringLiteral("attachesToNotch");
const QString triggerWidthKey = QStringLiteral("triggerWidth");
const QString triggerDepthKey = QStringLiteral("triggerDepth");

// `fallback` when not finite, `lower` at or below it, else at most `upper`.
double clampedOr(double value, double fallback, double lower, double upper)
{
    // Infinity takes the fallback as well, not the nearest bound: an infinite trigger width gives
    // 200, while 900 gives 600.
    if (!std::isfinite(value))
        return fallback;
    if (value <= lower)
        return lower;
    return std::min(value, upper);
}

} // namespace

QStringList SnapIslandConfiguration::defaultLayoutNames()
{
    QStringList names;
    for (const WindowAction action : SnapIslandLayout::actions())
        names << rawValue(action);
    return names;
}

QList<WindowAction> SnapIslandConfiguration::actions() const
{
    const QList<WindowAction> &islandSet = SnapIslandLayout::actions();
    QList<WindowAction> result;
    QSet<int> kept;
    for (const QString &name : layoutNames) {
        const auto action = windowActionFromRawValue(name);
        // For the names x, y, x, z with y unknown, the result is x, z: the second x is dropped and
        // the order is kept.
        if (!action || !islandSet.contains(*action) || kept.contains(int(*action)))
            continue;
        kept.insert(int(*action));
        result.append(*action);
    }
    // Reached for an empty list and also when no name survives the checks above.
    if (result.isEmpty())
        return islandSet;
    return result;
}

QList<QList<WindowAction>> SnapIslandConfiguration::actionRows() const
{
    const QList<WindowAction> shown = actions();
    if (shown == SnapIslandLayout::actions())
        return SnapIslandLayout::actionRows();
    QList<QList<WindowAction>> rows;
    // mid() stops at the end of the list, so the last row may be shorter: 16 layouts give rows of
    // 7, 7 and 2.
    for (qsizetype start = 0; start < shown.size(); start += 7)
        rows.append(shown.mid(start, 7));
    return rows;
}

std::optional<WindowAction> SnapIslandConfiguration::selectedAction(std::optional<WindowAction> preferred) const
{
    const QList<WindowAction> shown = actions();
    if (preferred && shown.contains(*preferred))
        return preferred;
    // first() must not be called on an empty list.
    if (shown.isEmpty())
        return std::nullopt;
    return shown.first();
}

double SnapIslandConfiguration::effectiveTileScale() const { return clampedOr(tileScale, 1.0, 0.8, 1.2); }

Size SnapIslandConfiguration::cellSize() const
{
    // A stored scale of 1.5 is limited to 1.2 first, which gives a cell of 60 × 50.4.
    const double scale = effectiveTileScale();
    return {50 * scale, 42 * scale};
}

double SnapIslandConfiguration::effectiveTriggerWidth() const { return clampedOr(triggerWidth, 200, 120, 600); }

double SnapIslandConfiguration::effectiveTriggerDepth() const { return clampedOr(triggerDepth, 96, 40, 180); }

std::expected<QByteArray, JsonCodingError> SnapIslandConfiguration::encodeJson() const
{
    // Checked before anything is written, because Qt's JSON writer turns NaN and infinity into
    // null and the number would be lost.
    for (const double number : {tileScale, triggerWidth, triggerDepth}) {
        if (auto finite = JsonCoding::requireFinite(number); !finite)
            return std::unexpected(finite.error());
    }
    QJsonObject object;
    object.insert(layoutNamesKey, QJsonArray::fromStringList(layoutNames));
    object.insert(tileScaleKey, tileScale);
    object.insert(attachesToNotchKey, attachesToNotch);
    object.insert(triggerWidthKey, triggerWidth);
    object.insert(triggerDepthKey, triggerDepth);
    return JsonCoding::compact(object);
}

std::expected<SnapIslandConfiguration, JsonCodingError> SnapIslandConfiguration::decodeJson(const QByteArray &data)
{
    auto object = JsonCoding::parseObject(data);
    if (!object)
        return std::unexpected(object.error());

    auto names = JsonCoding::requireArray(*object, layoutNamesKey);
    if (!names)
        return std::unexpected(names.error());
    QStringList layoutNames;
    layoutNames.reserve(names->size());
    // One entry that is not a string fails the whole decode, while an unknown name passes and is
    // left to actions(). as_const keeps the loop from detaching the array.
    for (const QJsonValue &name : std::as_const(*names)) {
        if (!name.isString())
            return std::unexpected(JsonCodingError::wrongType);
        layoutNames << name.toString();
    }
    auto tileScale = JsonCoding::requireNumber(*object, tileScaleKey);
    if (!tileScale)
        return std::unexpected(tileScale.error());
    auto attachesToNotch = JsonCoding::requireBool(*object, attachesToNotchKey);
    if (!attachesToNotch)
        return std::unexpected(attachesToNotch.error());
    auto triggerWidth = JsonCoding::requireNumber(*object, triggerWidthKey);
    if (!triggerWidth)
        return std::unexpected(triggerWidth.error());
    auto triggerDepth = JsonCoding::requireNumber(*object, triggerDepthKey);
    if (!triggerDepth)
        return std::unexpected(triggerDepth.error());

    // Built only after all five members have passed, so a failure never hands out a half-filled
    // configuration. Ranges are not checked here: a tile scale of 5 decodes as 5 and
    // effectiveTileScale() answers 1.2.
    SnapIslandConfiguration configuration;
    configuration.layoutNames = layoutNames;
    configuration.tileScale = *tileScale;
    configuration.attachesToNotch = *attachesToNotch;
    configuration.triggerWidth = *triggerWidth;
    configuration.triggerDepth = *triggerDepth;
    return configuration;
}

QString toString(const SnapIslandConfiguration &configuration)
{
    // Prints the raw fields, so a trigger width of 900 appears as 900 although 600 is in effect.
    return QStringLiteral("layouts=[%1] tileScale=%2 attachesToNotch=%3 trigger=%4x%5")
        .arg(configuration.layoutNames.join(QLatin1Char(',')))
        .arg(configuration.tileScale)
        .arg(configuration.attachesToNotch ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(configuration.triggerWidth)
        .arg(configuration.triggerDepth);
}

// GoogleTest finds this overload through the argument's namespace and uses it to print
// configurations in failure messages.
void PrintTo(const SnapIslandConfiguration &configuration, std::ostream *os)
{
    *os << toString(configuration).toStdString();
}

} // namespace Vorazar
