#pragma once

#include <QImage>

#include <cstdint>

namespace Vorazar {

// The layout of a ZPixmap image as the server sends it.
struct X11PixelFormat {
    int depth = 24;
    int bitsPerPixel = 32;
    // Byte order of the server's pixels: most significant byte first.
    bool msbFirst = false;
    std::uint32_t redMask = 0xff0000;
    std::uint32_t greenMask = 0x00ff00;
    std::uint32_t blueMask = 0x0000ff;
    // Depth 32 with an alpha channel (an ARGB visual): the top byte is premultiplied alpha.
    bool hasAlpha = false;
};

// Copies a server image into a QImage. 32 bits per pixel in least-significant-byte order become
// Format_RGB32 (alpha set to opaque) or, with alpha, Format_ARGB32_Premultiplied; anything else
// is decoded by its masks into Format_RGB32. A null image for a layout it cannot read.
QImage x11Image(const std::uint8_t *data, int width, int height, int bytesPerLine, const X11PixelFormat &format);

} // namespace Vorazar
