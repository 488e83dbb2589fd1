#pragma once

#include "Platform/WindowBackingCapture.h"

#include <QColor>

#include <functional>

namespace Vorazar {

class SimDesktop;

// The backing-store capture on the Sim desktop: a window's colour (as SimScreenCapture draws
// it) at its frame size times the display scale, for any window that is not closed, listed or
// not. Off until switched on, as on a system without the private functions. Tests may run code
// after each capture (to close the window while it is captured) and read the call count.
class SimWindowBackingCapture final : public Platform::WindowBackingCapture {
public:
    explicit SimWindowBackingCapture(SimDesktop &desktop, double scale = 1);

    std::optional<QImage> backingImage(std::uint32_t windowID) override;

    void setAvailable(bool available) { m_available = available; }
    bool isAvailable() const { return m_available; }
    void setAfterCapture(std::function<void(std::uint32_t windowID)> afterCapture)
    {
        m_afterCapture = std::move(afterCapture);
    }
    int captureCount() const { return m_captureCount; }

private:
    SimDesktop &m_desktop;
    double m_scale;
    bool m_available = false;
    int m_captureCount = 0;
    std::function<void(std::uint32_t)> m_afterCapture;
};

} // namespace Vorazar
