#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace Vorazar {

// The JSON text of a flag's payload, at most 65,536 bytes.
class AnalyticsFeatureFlagPayload {
public:
    static constexpr qsizetype maximumSize = 65'536;

    // From an already decoded JSON value: null, a string, a finite number, or an array or object
    // of JSON values. A top-level Boolean, a non-finite number, anything else, or a serialization
    // over the size limit gives nothing.
    static std::optional<AnalyticsFeatureFlagPayload> fromJsonObject(const QVariant &value);

    const QByteArray &data() const { return m_data; }

    bool operator==(const AnalyticsFeatureFlagPayload &) const = default;

private:
    explicit AnalyticsFeatureFlagPayload(QByteArray data)
        : m_data(std::move(data))
    {
    }

    QByteArray m_data;
};

} // namespace Vorazar
