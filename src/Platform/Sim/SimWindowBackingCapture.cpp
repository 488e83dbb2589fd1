#include "Platform/Sim/SimWindowBackingCapture.h"

#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimWindow.h"

#include <cmath>

namespace Vorazar {

// A zero, negative, NaN or infinite scale falls back to 1, so the pixel size below stays
// computable.
SimWindowBackingCapture::SimWindowBackingCapture(SimDesktop &desktop, double scale)
    : m_desktop(desktop)
    , m_scale(scale > 0 && std::isfinite(scale) ? scale : 1)
{
}

std::optional<QImage> SimWindowBackingCapture::backingImage(std::uint32_t windowID)
{
    if (!m_available)
        return std::nullopt;
    ++m_captureCount;
    SimWindow *window = m_desktop.window(windowID);
    std::optional<QImage> image;
    if (window && !window->isClosed()) {
        const Rect frame = window->frame();
        // Rounds up so a partial pixel still counts: a width of 100.3 at scale 2 gives 201.
        const QSize pixels(int(std::ceil(frame.width() * m_scale)), int(std::ceil(frame.height() * m_scale)));
        if (!pixels.isEmpty()) {
            QImage pixelsImage(pixels, QImage::Format_ARGB32_Premultiplied);
            pixelsImage.fill(SimScreenCapture::windowColor(windowID));
            image = std::move(pixelsImage);
        }
    }
    // Runs once the image is made, so closing the window here leaves this answer intact; it also
    // runs when there is no image.
    if (m_afterCapture)
        m_afterCapture(windowID);
    return image;
}

} // namespace Vorazar
