/*
 * Turns an application sound name and a linear volume into a theme event id and decibels, and
 * passes both to an EventSoundPlayer. The libcanberra player keeps one context for its lifetime;
 * if that could not be created, each play answers false.
 */
#include "Platform/X11/X11Sounds.h"

#include <canberra.h>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// Quieter than this is silence.
constexpr double quietestDecibels = -60;

} // namespace

CanberraSoundPlayer::CanberraSoundPlayer()
{
    if (ca_context_create(&m_context) != CA_SUCCESS) {
        m_context = nullptr;
        return;
    }
    // Through the sound server only: an ALSA fallback would open the card itself and report
    // its absence on the terminal.
    ca_context_set_driver(m_context, "pulse");
    ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Vorazar", CA_PROP_APPLICATION_ID, "vorazar", nullptr);
}

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    if (m_context)
        ca_context_destroy(m_context);
}

bool CanberraSoundPlayer::play(const QString &eventId, double decibels)
{
    if (!m_context)
        return false;
    // Both byte arrays are named so that the pointers passed below stay valid through the call.
    // The property list must end with a null.
    const QByteArray id = eventId.toUtf8();
    const QByteArray volume = QByteArray::number(decibels, 'f', 2);
    return ca_context_play(m_context, 0, CA_PROP_EVENT_ID, id.constData(), CA_PROP_CANBERRA_VOLUME, volume.constData(),
                           CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr)
        == CA_SUCCESS;
}

std::optional<QString> X11Sounds::themeName(const QString &name)
{
    if (name == QLatin1String("Glass"))
        return QStringLiteral("complete");
    if (name == QLatin1String("Pop"))
        return QStringLiteral("message");
    if (name == QLatin1String("Hero"))
        return QStringLiteral("dialog-information");
    return std::nullopt;
}

// Full volume is 0 dB, 0.5 about -6.02 and 0.1 is -20. Louder than 1 counts as 1; zero, negative
// and non-finite volumes give the -60 floor.
double X11Sounds::decibels(double volume)
{
    if (!std::isfinite(volume) || volume <= 0)
        return quietestDecibels;
    return std::clamp(20 * std::log10(std::min(volume, 1.0)), quietestDecibels, 0.0);
}

bool X11Sounds::play(const QString &name, double volume)
{
    const auto id = themeName(name);
    // A volume at the floor counts as silence: the player is not asked, and the answer is false as
    // for an unknown name.
    if (!id || decibels(volume) <= quietestDecibels)
        return false;
    return m_player.play(*id, decibels(volume));
}

} // namespace Vorazar
