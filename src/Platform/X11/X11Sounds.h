#pragma once

#include "Platform/Sounds.h"

namespace Vorazar {

// The desktops we run on share no set of named event sounds, so none is played: every name is
// a missing sound.
class X11Sounds final : public Platform::Sounds {
public:
    bool play(const QString &, double) override { return false; }
};

} // namespace Vorazar
