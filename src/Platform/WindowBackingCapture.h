#pragma once

#include <QImage>

#include <cstdint>
#include <optional>

namespace Vorazar::Platform {

// The window server's own capture of a window's backing store: the last resort of a thumbnail
// when the capture listing does not know the window. Synchronous and callable from any thread.
// A platform without it gives no implementation at all.
class WindowBackingCapture {
public:
    virtual ~WindowBackingCapture() = default;

    // The window's pixels at its backing size; nothing when it cannot be had.
    virtual std::optional<QImage> backingImage(std::uint32_t windowID) = 0;
};

} // namespace Vorazar::Platform
