#pragma once

#include "Platform/Sounds.h"

#include <QList>
#include <QSet>

namespace Vorazar {

// Records every sound asked for. Every name exists unless the test marked it missing.
class SimSounds final : public Platform::Sounds {
public:
    struct Played {
        QString name;
        double volume = 0;
        bool operator==(const Played &) const = default;
    };

    // --- Platform::Sounds ---
    bool play(const QString &name, double volume) override;

    // --- switches and records ---
    void setMissing(const QString &name) { m_missing.insert(name); }
    // The sounds that exist and played, in order.
    const QList<Played> &played() const { return m_played; }
    QStringList playedNames() const;

private:
    QSet<QString> m_missing;
    QList<Played> m_played;
};

} // namespace Vorazar
