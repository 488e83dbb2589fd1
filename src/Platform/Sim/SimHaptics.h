#pragma once

#include "Platform/Haptics.h"

namespace Vorazar {

// Counts the taps for tests.
class SimHaptics final : public Platform::Haptics {
public:
    void alignmentTap() override { ++m_taps; }

    int taps() const { return m_taps; }

private:
    int m_taps = 0;
};

} // namespace Vorazar
