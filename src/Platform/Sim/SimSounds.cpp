/*
 * Answers sound requests from the set of missing names; a refused request leaves no trace in the
 * played list.
 */
#include "Platform/Sim/SimSounds.h"

#include <QStringList>

namespace Vorazar {

bool SimSounds::play(const QString &name, double volume)
{
    if (m_missing.contains(name))
        return false;
    m_played.append({name, volume});
    return true;
}

QStringList SimSounds::playedNames() const
{
    QStringList names;
    for (const auto &sound : m_played)
        names.append(sound.name);
    return names;
}

} // namespace Vorazar
