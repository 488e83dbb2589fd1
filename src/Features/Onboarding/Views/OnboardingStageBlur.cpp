/*
 * Blurs an image with a separable box filter run three times, each time along the rows into a
 * second buffer and along the columns back into the first. Running sums keep the cost per pixel
 * independent of the radius.
 */
#include "Features/Onboarding/Views/OnboardingStageBlur.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Vorazar {

namespace {

// One box pass of radius r along rows (or columns), reading `source` and writing `target`.
void stageBoxPass(const std::uint32_t *source, std::uint32_t *target, int count, int length, int stride, int step,
                  int r)
{
    const int window = 2 * r + 1;
    for (int line = 0; line < count; ++line) {
        const std::uint32_t *in = source + std::ptrdiff_t(line) * stride;
        std::uint32_t *out = target + std::ptrdiff_t(line) * stride;
        int sums[4] = {0, 0, 0, 0};
        // Indexes beyond the ends repeat the edge pixel, so each window holds its full 2r + 1
        // samples and the division stays right.
        auto at = [&](int index) { return in[std::ptrdiff_t(std::clamp(index, 0, length - 1)) * step]; };
        for (int i = -r; i <= r; ++i) {
            const std::uint32_t pixel = at(i);
            for (int c = 0; c < 4; ++c)
                sums[c] += int((pixel >> (8 * c)) & 0xff);
        }
        for (int i = 0; i < length; ++i) {
            std::uint32_t value = 0;
            for (int c = 0; c < 4; ++c)
                value |= std::uint32_t(sums[c] / window) << (8 * c);
            out[std::ptrdiff_t(i) * step] = value;
            // Slides the window by one: with r = 1 the sums at i = 5 cover 4 to 6, then drop 4 and
            // take in 7.
            const std::uint32_t leaving = at(i - r);
            const std::uint32_t entering = at(i + r + 1);
            for (int c = 0; c < 4; ++c)
                sums[c] += int((entering >> (8 * c)) & 0xff) - int((leaving >> (8 * c)) & 0xff);
        }
    }
}

} // namespace

QImage onboardingStageBlurred(const QImage &image, double radius)
{
    // Written as a negation so that a NaN radius is turned away too.
    if (image.isNull() || !(radius >= 1))
        return image;
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage b(a.size(), a.format());
    b.setDevicePixelRatio(a.devicePixelRatio());
    const int w = a.width();
    const int h = a.height();
    // In pixels, not bytes, as the passes step through 32-bit values.
    const int stride = int(a.bytesPerLine() / 4);
    // Three passes of a box about radius / 2 come close to a Gaussian of that radius.
    const int r = std::max(1, int(std::lround(radius / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        stageBoxPass(reinterpret_cast<const std::uint32_t *>(a.constBits()),
                     reinterpret_cast<std::uint32_t *>(b.bits()), h, w, stride, 1, r);
        // Step and stride swap places, which turns the row pass into a column pass and leaves the
        // result in a.
        stageBoxPass(reinterpret_cast<const std::uint32_t *>(b.constBits()),
                     reinterpret_cast<std::uint32_t *>(a.bits()), w, h, 1, stride, r);
    }
    return a;
}

} // namespace Vorazar
