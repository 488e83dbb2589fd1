#pragma once

namespace Vorazar::Platform {

// Tactile feedback on a pointing device that has it. Desktops without one take no implementation:
// callers hold an optional pointer and stay silent without it.
class Haptics {
public:
    virtual ~Haptics() = default;

    // The short tap that marks the pointer reaching a new snap target.
    virtual void alignmentTap() = 0;
};

} // namespace Vorazar::Platform
