#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace Vorazar {

namespace AnalyticsFlagIdentifier {
// The rule every flag key must pass: not empty, at most 128 UTF-8 bytes, and only ASCII letters,
// digits, "_", "." and "-".
bool isValid(QStringView identifier);
inline constexpr int maximumUtf8Length = 128;
} // namespace AnalyticsFlagIdentifier

// An on/off flag as a caller declares it: its key and the value used when the flag service has
// none.
class AnalyticsBooleanFlag {
public:
    // None when the key fails the identifier rule.
    static std::optional<AnalyticsBooleanFlag> make(const QString &key, bool fallback);

    const QString &key() const { return m_key; }
    bool fallback() const { return m_fallback; }

    bool operator==(const AnalyticsBooleanFlag &) const = default;

private:
    AnalyticsBooleanFlag(QString key, bool fallback)
        : m_key(std::move(key))
        , m_fallback(fallback)
    {
    }

    QString m_key;
    bool m_fallback = false;
};

} // namespace Vorazar
