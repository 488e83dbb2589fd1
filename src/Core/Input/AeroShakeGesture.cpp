/*
 * Adds up the horizontal travel and reversals of pointer samples within a time window. The window
 * opens with begin or an update that finds none running, and after firing update returns false
 * until the state is cleared.
 */
#include "Core/Input/AeroShakeGesture.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

void AeroShakeGesture::begin(double x, double time)
{
    *this = {};
    startedAt = time;
    lastX = x;
}

void AeroShakeGesture::reset() { *this = {}; }

bool AeroShakeGesture::update(double x, double time, double sensitivity)
{
    if (hasTriggered)
        return false;
    // The negated comparison makes a NaN time restart the window too.
    if (!startedAt || !(time - *startedAt < window)) {
        begin(x, time);
        return false;
    }
    if (!lastX) {
        lastX = x;
        return false;
    }
    const double step = x - *lastX;
    lastX = x;
    if (!(std::abs(step) > minimumStep))
        return false;
    distance += std::abs(step);
    const int direction = step > 0 ? 1 : -1;
    if (lastDirection != 0 && lastDirection != direction)
        ++directionChanges;
    lastDirection = direction;
    // NaN counts as the lowest sensitivity.
    const double divisor = sensitivity > minimumSensitivity ? sensitivity : minimumSensitivity;
    // At sensitivity 2, four reversals and 260 / 2 = 130 pt are enough.
    if (directionChanges >= requiredDirectionChanges && distance >= baseDistance / divisor) {
        hasTriggered = true;
        return true;
    }
    return false;
}

} // namespace Vorazar
