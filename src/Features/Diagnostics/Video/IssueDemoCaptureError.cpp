/*
 * Gives each capture error a stable name, a sentence to show and a form as an ErrorChain, and
 * flattens such chains into one line of text for logs and warnings.
 */
#include "Features/Diagnostics/Video/IssueDemoCaptureError.h"

#include "Shared/AppIdentity.h"

#include <QStringList>

namespace Vorazar {

QString toString(IssueDemoCaptureError error)
{
    switch (error) {
    case IssueDemoCaptureError::alreadyRecording:
        return QStringLiteral("alreadyRecording");
    case IssueDemoCaptureError::noDisplays:
        return QStringLiteral("noDisplays");
    case IssueDemoCaptureError::cannotConfigureWriter:
        return QStringLiteral("cannotConfigureWriter");
    case IssueDemoCaptureError::cannotStartWriter:
        return QStringLiteral("cannotStartWriter");
    case IssueDemoCaptureError::cannotAppendFrame:
        return QStringLiteral("cannotAppendFrame");
    case IssueDemoCaptureError::noFrames:
        return QStringLiteral("noFrames");
    }
    // Reached only by a value outside the enum, such as one cast from an integer. Without a
    // default case, compilers can warn when a new error is missing from the switch.
    return {};
}

QString description(IssueDemoCaptureError error)
{
    switch (error) {
    case IssueDemoCaptureError::alreadyRecording:
        return QStringLiteral("A screen recording is already active.");
    case IssueDemoCaptureError::noDisplays:
        return QStringLiteral("No displays are available to record.");
    case IssueDemoCaptureError::cannotConfigureWriter:
        return QStringLiteral("The screen video writer could not be configured.");
    case IssueDemoCaptureError::cannotStartWriter:
        return QStringLiteral("The screen video writer could not start.");
    case IssueDemoCaptureError::cannotAppendFrame:
        return QStringLiteral("A screen video frame could not be written.");
    case IssueDemoCaptureError::noFrames:
        return QStringLiteral("No screen video frames were received.");
    }
    return {};
}

// The code follows the declaration order, so noDisplays gives 1; inserting a case before it would
// shift that code and those after it.
ErrorChain errorChain(IssueDemoCaptureError error)
{
    return ErrorChain(AppIdentity::bundleIdentifierString() + QStringLiteral(".IssueDemoCaptureError"),
                      static_cast<std::int64_t>(error), description(error));
}

namespace IssueDemoCaptureFailure {

QString describe(const ErrorChain &error)
{
    constexpr int deepestLevel = 4;
    QStringList parts;
    // Walks from the outermost error down through the underlying ones and stops at the end of the
    // chain or after four parts, so a chain of six shows its outer four.
    for (const ErrorChain *level = &error; level && parts.size() < deepestLevel; level = level->underlying.get())
        parts.append(QStringLiteral("%1 (%2): %3").arg(level->domain).arg(level->code).arg(level->description));
    return parts.join(QStringLiteral(" \u2192 "));
}

} // namespace IssueDemoCaptureFailure

} // namespace Vorazar
