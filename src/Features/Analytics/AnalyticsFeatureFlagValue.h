#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <iosfwd>
#include <optional>
#include <variant>

namespace Vorazar {

// The value of one flag: on/off, or the variant a multivariate flag chose.
class AnalyticsFeatureFlagValue {
public:
    static AnalyticsFeatureFlagValue boolean(bool value) { return AnalyticsFeatureFlagValue(value); }
    static AnalyticsFeatureFlagValue variant(QString value) { return AnalyticsFeatureFlagValue(std::move(value)); }

    bool isBoolean() const { return std::holds_alternative<bool>(m_value); }
    bool isVariant() const { return std::holds_alternative<QString>(m_value); }
    std::optional<bool> booleanValue() const;
    std::optional<QString> variantValue() const;

    // The payload as an untyped property value: the Bool or the String.
    QVariant analyticsValue() const;

    bool operator==(const AnalyticsFeatureFlagValue &) const = default;

private:
    explicit AnalyticsFeatureFlagValue(bool value)
        : m_value(value)
    {
    }
    explicit AnalyticsFeatureFlagValue(QString value)
        : m_value(std::move(value))
    {
    }

    std::variant<bool, QString> m_value;
};

// The case (0 for boolean, 1 for variant), then the payload.
size_t qHash(const AnalyticsFeatureFlagValue &value, size_t seed = 0) noexcept;
QString toString(const AnalyticsFeatureFlagValue &value);
void PrintTo(const AnalyticsFeatureFlagValue &value, std::ostream *os);

// Where a value came from.
enum class AnalyticsFeatureFlagSource {
    fallback, // no remote value; the caller's default
    bootstrap, // a snapshot handed in at activation
    cached, // what the analytics client kept from an earlier load
    postHog, // loaded during this activation
};
QString rawValue(AnalyticsFeatureFlagSource source);
QString toString(AnalyticsFeatureFlagSource source); // same as rawValue
void PrintTo(AnalyticsFeatureFlagSource source, std::ostream *os);

// Why a refresh failed.
enum class AnalyticsFeatureFlagFailure {
    network,
    timeout,
};
QString rawValue(AnalyticsFeatureFlagFailure failure);

// The flag service's published state. The failure counts only in the failed state.
struct AnalyticsFeatureFlagState {
    enum class Kind {
        failed,
        disabled,
        loading,
        ready,
    };

    Kind kind = Kind::disabled;
    AnalyticsFeatureFlagFailure failure = AnalyticsFeatureFlagFailure::network;

    static AnalyticsFeatureFlagState failed(AnalyticsFeatureFlagFailure failure) { return {Kind::failed, failure}; }
    static AnalyticsFeatureFlagState disabled() { return {Kind::disabled}; }
    static AnalyticsFeatureFlagState loading() { return {Kind::loading}; }
    static AnalyticsFeatureFlagState ready() { return {Kind::ready}; }

    bool operator==(const AnalyticsFeatureFlagState &other) const
    {
        return kind == other.kind && (kind != Kind::failed || failure == other.failure);
    }
};
// "failed(timeout)", "disabled", "loading", "ready".
QString toString(const AnalyticsFeatureFlagState &state);
void PrintTo(const AnalyticsFeatureFlagState &state, std::ostream *os);

} // namespace Vorazar
