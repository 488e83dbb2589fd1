#pragma once

#include "Platform/Sounds.h"

#include <QString>

#include <optional>

struct ca_context;

namespace Vorazar {

// Plays one event sound of the desktop's sound theme by its name there ("complete").
class EventSoundPlayer {
public:
    virtual ~EventSoundPlayer() = default;
    // False when nothing plays (no sound server, no such sound); never reports an error otherwise.
    virtual bool play(const QString &eventId, double decibels) = 0;
};

// The freedesktop sound theme through libcanberra and the desktop's sound server (PulseAudio or
// PipeWire's PulseAudio service). Without a server nothing plays and nothing is said: the sound
// card is never opened directly. Main thread only.
class CanberraSoundPlayer final : public EventSoundPlayer {
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer &) = delete;
    CanberraSoundPlayer &operator=(const CanberraSoundPlayer &) = delete;

    bool play(const QString &eventId, double decibels) override;

private:
    ca_context *m_context = nullptr;
};

// The named sounds of the application as the sound theme's event sounds: "Glass" (a finished
// lesson) is "complete", "Pop" (a task done) is "message" and "Hero" (access granted) is
// "dialog-information"; any other name is missing.
class X11Sounds final : public Platform::Sounds {
public:
    explicit X11Sounds(EventSoundPlayer &player)
        : m_player(player)
    {
    }

    bool play(const QString &name, double volume) override;

    static std::optional<QString> themeName(const QString &name);
    // A volume of 0...1 as the attenuation the sound server takes, in decibels.
    static double decibels(double volume);

private:
    EventSoundPlayer &m_player;
};

} // namespace Vorazar
