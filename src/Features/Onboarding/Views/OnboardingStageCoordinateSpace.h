#pragma once

namespace Vorazar {

// The object name of the stage view whose coordinates the practice desktop's views report
// pointer locations in.
inline constexpr char onboardingStageCoordinateSpace[] = "onboardingStage";

} // namespace Vorazar
