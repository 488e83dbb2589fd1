/*
 * Turns raw server pixels into a QImage in one of two ways. The common 32-bit layout is taken over
 * word by word or row by row; other layouts have each pixel assembled from its bytes and its
 * colours scaled to 8 bits through the masks. The caller must supply height times bytesPerLine
 * readable bytes, since the buffer's size is not passed in.
 */
#include "Platform/X11/X11PixelFormat.h"

#include <bit>
#include <cstring>

namespace Vorazar {

namespace {

// The 8-bit value of a mask's field.
int channel(std::uint32_t pixel, std::uint32_t mask)
{
    // Without this, the empty mask would make the maximum 0 and the division below would fail.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const std::uint32_t value = (pixel & mask) >> shift;
    // Shifting a 32-bit one by 32 is undefined, so a full mask gets its maximum directly.
    const std::uint32_t maximum = (bits >= 32) ? 0xffffffffu : ((1u << bits) - 1);
    // Adding half the maximum rounds to the nearest value: in a 5-bit field, 16 becomes (4080 +
    // 15) / 31 = 132, and 31 becomes 255.
    return int((value * 255u + maximum / 2) / maximum);
}

std::uint32_t readPixel(const std::uint8_t *p, int bytes, bool msbFirst)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // The bytes 0x12 0x34 give 0x1234 with the most significant first, otherwise 0x3412.
        const int shift = msbFirst ? 8 * (bytes - 1 - i) : 8 * i;
        value |= std::uint32_t(p[i]) << shift;
    }
    return value;
}

} // namespace

QImage x11Image(const std::uint8_t *data, int width, int height, int bytesPerLine, const X11PixelFormat &format)
{
    if (!data || width <= 0 || height <= 0)
        return {};
    const int bytes = format.bitsPerPixel / 8;
    // Rows may be padded, so bytesPerLine can exceed the pixels' bytes; a smaller one would make a
    // row run into the next.
    if (format.bitsPerPixel % 8 != 0 || bytes < 1 || bytes > 4 || bytesPerLine < width * bytes)
        return {};

    if (format.bitsPerPixel == 32 && !format.msbFirst && format.redMask == 0xff0000 && format.greenMask == 0xff00
        && format.blueMask == 0xff) {
        QImage image(width, height, format.hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (image.isNull())
            return {};
        // One pass over the pixels: rows are copied, or copied with the pad byte made opaque.
        uchar *const bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<std::uint32_t *>(bits + y * stride);
            const std::uint8_t *row = data + std::size_t(y) * bytesPerLine;
            if (format.hasAlpha) {
                std::memcpy(line, row, std::size_t(width) * 4);
                continue;
            }
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel;
                // Copied rather than read through a pointer, as the source row need not be aligned
                // for 32-bit access.
                std::memcpy(&pixel, row + std::size_t(x) * 4, 4);
                line[x] = pixel | 0xff000000u; // the server leaves the pad byte undefined
            }
        }
        return image;
    }

    // Alpha is not carried over on this path, even when the format has it: qRgb() makes each pixel
    // opaque.
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *row = data + std::size_t(y) * bytesPerLine;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = readPixel(row + x * bytes, bytes, format.msbFirst);
            line[x] =
                qRgb(channel(pixel, format.redMask), channel(pixel, format.greenMask), channel(pixel, format.blueMask));
        }
    }
    return image;
}

} // namespace Vorazar
