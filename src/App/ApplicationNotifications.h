#pragma once

#include <QString>

namespace Vorazar::ApplicationNotifications {

// Posted on the application's notification centre by the entry point when this application
// becomes the active one (one of its windows takes the focus).
inline const QString didBecomeActive = QStringLiteral("VorazarApplicationDidBecomeActive");

} // namespace Vorazar::ApplicationNotifications
