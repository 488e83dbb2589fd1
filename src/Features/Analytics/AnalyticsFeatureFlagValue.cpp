/*
 * Reads a flag value out of its two-way variant and gives values, sources, failures and states
 * their hash and text forms. The text functions build on one another, and the PrintTo overloads
 * stream their result, so a changed name shows up in both.
 */
#include "Features/Analytics/AnalyticsFeatureFlagValue.h"

#include <QHashFunctions>

#include <ostream>

namespace Vorazar {

// A flag that is off yields an optional holding false, while a variant yields nullopt; test for
// presence before reading the value.
std::optional<bool> AnalyticsFeatureFlagValue::booleanValue() const
{
    if (const bool *value = std::get_if<bool>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<QString> AnalyticsFeatureFlagValue::variantValue() const
{
    if (const QString *value = std::get_if<QString>(&m_value))
        return *value;
    return std::nullopt;
}

QVariant AnalyticsFeatureFlagValue::analyticsValue() const
{
    if (const bool *value = std::get_if<bool>(&m_value))
        return QVariant(*value);
    return QVariant(std::get<QString>(m_value));
}

// The condition tests presence, not truth, so boolean(false) is also hashed under tag 0. A value
// that is not a boolean must hold a string, which makes the dereference below valid.
size_t qHash(const AnalyticsFeatureFlagValue &value, size_t seed) noexcept
{
    if (const auto boolean = value.booleanValue())
        return qHashMulti(seed, 0, *boolean);
    return qHashMulti(seed, 1, *value.variantValue());
}

QString toString(const AnalyticsFeatureFlagValue &value)
{
    if (const auto boolean = value.booleanValue())
        return *boolean ? QStringLiteral("boolean(true)") : QStringLiteral("boolean(false)");
    return QStringLiteral("variant(%1)").arg(*value.variantValue());
}

void PrintTo(const AnalyticsFeatureFlagValue &value, std::ostream *os) { *os << toString(value).toStdString(); }

QString rawValue(AnalyticsFeatureFlagSource source)
{
    switch (source) {
    case AnalyticsFeatureFlagSource::fallback:
        return QStringLiteral("fallback");
    case AnalyticsFeatureFlagSource::bootstrap:
        return QStringLiteral("bootstrap");
    case AnalyticsFeatureFlagSource::cached:
        return QStringLiteral("cached");
    // Leaves the switch for the final return, so the function returns a string on every path
    // without needing a default case.
    case AnalyticsFeatureFlagSource::postHog:
        break;
    }
    return QStringLiteral("postHog");
}

QString toString(AnalyticsFeatureFlagSource source) { return rawValue(source); }

void PrintTo(AnalyticsFeatureFlagSource source, std::ostream *os) { *os << rawValue(source).toStdString(); }

QString rawValue(AnalyticsFeatureFlagFailure failure)
{
    // Anything other than network reads as timeout, so a new failure case needs its own branch
    // here.
    return failure == AnalyticsFeatureFlagFailure::network ? QStringLiteral("network") : QStringLiteral("timeout");
}

QString toString(const AnalyticsFeatureFlagState &state)
{
    switch (state.kind) {
    case AnalyticsFeatureFlagState::Kind::failed:
        // Only this state carries a reason, for example "failed(network)".
        return QStringLiteral("failed(%1)").arg(rawValue(state.failure));
    case AnalyticsFeatureFlagState::Kind::disabled:
        return QStringLiteral("disabled");
    case AnalyticsFeatureFlagState::Kind::loading:
        return QStringLiteral("loading");
    case AnalyticsFeatureFlagState::Kind::ready:
        break;
    }
    return QStringLiteral("ready");
}

void PrintTo(const AnalyticsFeatureFlagState &state, std::ostream *os) { *os << toString(state).toStdString(); }

} // namespace Vorazar
