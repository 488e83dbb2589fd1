#pragma once

#include <QImage>

namespace Vorazar {

// A soft blur of about `radius` pixels (three box passes), in premultiplied ARGB. A radius under
// one pixel returns the image unchanged.
QImage onboardingStageBlurred(const QImage &image, double radius);

} // namespace Vorazar
