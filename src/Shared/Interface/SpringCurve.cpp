#include "Shared/Interface/SpringCurve.h"

#include <cmath>
#include <numbers>

namespace Vorazar {

namespace {

constexpr double settleTolerance = 0.001;

bool usable(const SpringCurve &spring)
{
    return spring.response > 0 && std::isfinite(spring.response) && spring.dampingFraction > 0
        && spring.dampingFraction <= 1;
}

} // namespace

double SpringCurve::value(double seconds) const
{
    if (!usable(*this))
        return 1;
    if (!(seconds > 0))
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    const double decay = std::exp(-zeta * omega * seconds);
    if (zeta >= 1)
        return 1 - decay * (1 + omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

double SpringCurve::settlingTime() const
{
    if (!usable(*this))
        return 0;
    // The envelope of the oscillation bounds the distance to the target; the critically damped
    // spring's linear factor needs a little longer, so step until it holds.
    const double omega = 2 * std::numbers::pi / response;
    double t = -std::log(settleTolerance) / (dampingFraction * omega);
    while (std::abs(1 - value(t)) > settleTolerance)
        t += response / 20;
    return t;
}

} // namespace Vorazar
