#pragma once

#include "Shared/ErrorChain.h"

#include <QString>

namespace Vorazar {

enum class IssueDemoCaptureError {
    alreadyRecording,
    noDisplays,
    cannotConfigureWriter,
    cannotStartWriter,
    cannotAppendFrame,
    noFrames,
};
QString toString(IssueDemoCaptureError error);
// A sentence for the user.
QString description(IssueDemoCaptureError error);
// The error as a chain of one level, in the domain "app.vorazar.Vorazar.IssueDemoCaptureError"
// with the case's position as its code.
ErrorChain errorChain(IssueDemoCaptureError error);

namespace IssueDemoCaptureFailure {

// One line: "<domain> (<code>): <description>" for the error and up to three errors beneath
// it, outermost first, joined with " → ".
QString describe(const ErrorChain &error);

} // namespace IssueDemoCaptureFailure

} // namespace Vorazar
