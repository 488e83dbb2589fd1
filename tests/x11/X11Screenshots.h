/*
 * Takes a picture of a display's root window by running an external screenshot program and turning
 * its standard output into a QImage. Both grabbers go through one blocking process helper; one
 * decodes the raw dump by hand, the other leaves the decoding to Qt. Failure comes back as a null
 * image, so callers test isNull().
 */
#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <optional>

namespace Vorazar {

// The whole screen as a user's screenshot tool takes it: these read each window of another
// visual themselves, where a plain GetImage of the root reads what the server shows.
namespace X11Screenshots {

inline std::optional<QByteArray> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start also ends here, as waitForFinished() then returns false. After a
    // timeout the QProcess destructor kills the child.
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// xwd -root, decoded from its ZPixmap of 32 bits per pixel (a 24-bit TrueColor root).
inline QImage xwd(const QString &display)
{
    const auto data = run(QStringLiteral("xwd"),
                          {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-display"), display});
    constexpr int fields = 25;
    if (!data || data->size() < fields * 4)
        return {};
    // The header's fields are big-endian whatever order the pixels use; byteOrder describes the
    // pixel data alone.
    const auto field = [&](int i) { return qFromBigEndian<std::uint32_t>(data->constData() + 4 * i); };
    const std::uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5),
                        byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12), redMask = field(14),
                        greenMask = field(15), blueMask = field(16), colours = field(19);
    // The colour map, 12 bytes an entry, lies between header and pixels: a 100-byte header and 256
    // colours put the first pixel at byte 3172.
    const qsizetype start = qsizetype(headerSize) + qsizetype(colours) * 12;
    if (format != 2 || bitsPerPixel != 32 || data->size() < start + qsizetype(bytesPerLine) * height)
        return {};
    const auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
        // The divisor is the mask's lowest bit, so dividing shifts the channel down: mask 0xff0000
        // gives 0x10000, and pixel 0x336699 yields 0x33. A zero mask would divide by zero.
        return mask ? int((pixel & mask) / (mask & ~(mask << 1))) & 0xff : 0;
    };
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < height; ++y) {
        const char *line = data->constData() + start + qsizetype(y) * bytesPerLine;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = byteOrder == 0 ? qFromLittleEndian<std::uint32_t>(line + 4 * x)
                                                       : qFromBigEndian<std::uint32_t>(line + 4 * x);
            image.setPixel(int(x), int(y),
                           qRgb(channel(pixel, redMask), channel(pixel, greenMask), channel(pixel, blueMask)));
        }
    }
    return image;
}

// ImageMagick's import -window root.
inline QImage import(const QString &display)
{
    const auto data = run(QStringLiteral("import"),
                          {QStringLiteral("-display"), display, QStringLiteral("-window"), QStringLiteral("root"),
                           QStringLiteral("ppm:-")});
    return data ? QImage::fromData(*data, "PPM") : QImage();
}

} // namespace X11Screenshots

} // namespace Vorazar
