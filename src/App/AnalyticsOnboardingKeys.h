#pragma once

#include <QString>

namespace Vorazar {

// Set while onboarding has finished but its completion event has not been sent yet.
inline const QString onboardingCompletionPendingKey = QStringLiteral("analyticsOnboardingCompletionPending");

} // namespace Vorazar
