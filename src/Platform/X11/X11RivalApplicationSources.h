#pragma once

#include "Platform/ApplicationLocations.h"
#include "Platform/EventTaps.h"

namespace Vorazar {

// X11 cannot list the key grabs or input listeners of other clients, so it reports no taps
// (a listing that cannot be read, not an empty one).
class X11EventTaps final : public Platform::EventTaps {
public:
    std::optional<std::uint32_t> list(std::span<Platform::EventTapInformation>) const override { return std::nullopt; }
};

// The window managers the rival checks look for are applications of another system; none of
// them is ever installed here.
class X11ApplicationLocations final : public Platform::ApplicationLocations {
public:
    std::optional<QString> location(const QString &) const override { return std::nullopt; }
};

} // namespace Vorazar
