#pragma once

#include "Features/Analytics/AnalyticsFeatureFlagValue.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace Vorazar {

// A multivariate experiment as a caller declares it: the variants it accepts (the control among
// them) and the one used when the service has no acceptable value.
class AnalyticsExperiment {
public:
    // None unless the key and every variant pass the identifier rule, the set is not empty and
    // it holds the fallback.
    static std::optional<AnalyticsExperiment> make(const QString &key, const QSet<QString> &variants,
                                                   const QString &fallback);

    const QString &key() const { return m_key; }
    const QSet<QString> &variants() const { return m_variants; }
    const QString &fallback() const { return m_fallback; }

    bool operator==(const AnalyticsExperiment &) const = default;

private:
    AnalyticsExperiment(QString key, QSet<QString> variants, QString fallback)
        : m_key(std::move(key))
        , m_variants(std::move(variants))
        , m_fallback(std::move(fallback))
    {
    }

    QString m_key;
    QSet<QString> m_variants;
    QString m_fallback;
};

// The variant a user is in. Only a remote assignment (not a fallback, not a bootstrap one) may
// be reported, and only in the activation that produced it.
struct AnalyticsExperimentAssignment {
    QString key;
    QString variant;
    AnalyticsFeatureFlagSource source = AnalyticsFeatureFlagSource::fallback;
    bool isAssigned = false;
    std::optional<QUuid> activationID;

    bool operator==(const AnalyticsExperimentAssignment &) const = default;
};

} // namespace Vorazar
