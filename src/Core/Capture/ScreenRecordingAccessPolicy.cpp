/*
 * Sorts a cached answer and its age into one of three decisions, and gives each decision a
 * printable name.
 */
#include "Core/Capture/ScreenRecordingAccessPolicy.h"

#include <cmath>

namespace Vorazar::ScreenRecordingAccessPolicy {

namespace {
constexpr double freshSeconds = 2;
}

QString toString(Decision decision)
{
    switch (decision) {
    case Decision::useCached:
        return QStringLiteral("useCached");
    case Decision::useCachedAndRevalidate:
        return QStringLiteral("useCachedAndRevalidate");
    case Decision::readNow:
        return QStringLiteral("readNow");
    }
    return {};
}

Decision decision(std::optional<bool> cached, double age)
{
    // A missing answer and a cached no are treated alike, whatever the age.
    if (!cached.value_or(false))
        return Decision::readNow;
    if (!std::isfinite(age))
        return Decision::useCachedAndRevalidate;
    // An age of 1.9 is used as it is; exactly 2, or -0.5 from a clock that went back, is
    // revalidated.
    if (age >= 0 && age < freshSeconds)
        return Decision::useCached;
    return Decision::useCachedAndRevalidate;
}

} // namespace Vorazar::ScreenRecordingAccessPolicy
