#pragma once

#include <QString>

#include <optional>

namespace Vorazar {

// Whether a cached Screen Recording answer may be used. Pure.
namespace ScreenRecordingAccessPolicy {

enum class Decision {
    useCached,
    useCachedAndRevalidate,
    readNow,
};
QString toString(Decision decision);

// A cached yes younger than 2 s is used; an older one (or an age that is negative or not a
// finite number) is used and revalidated; no answer or a no is read now.
Decision decision(std::optional<bool> cached, double age);

} // namespace ScreenRecordingAccessPolicy

} // namespace Vorazar
