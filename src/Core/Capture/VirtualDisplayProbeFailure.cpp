/*
 * Turns each failure of the virtual-display experiment into two texts: an identifier for code, and
 * an English sentence for the user. Both functions are plain switches that share no state, so they
 * can be called in any order. Neither switch has a default label, which lets a compiler that warns
 * about unhandled enumerators point at both places when a failure is added.
 */
#include "Core/Capture/VirtualDisplayProbeFailure.h"

namespace Vorazar {

// The result is the enumerator's own spelling as a literal, so renaming an enumerator leaves the
// text as it was until the literal is edited too.
QString toString(VirtualDisplayProbeFailure failure)
{
    switch (failure) {
    case VirtualDisplayProbeFailure::developmentOnly:
        return QStringLiteral("developmentOnly");
    case VirtualDisplayProbeFailure::permissionRequired:
        return QStringLiteral("permissionRequired");
    case VirtualDisplayProbeFailure::unavailable:
        return QStringLiteral("unavailable");
    case VirtualDisplayProbeFailure::creationFailed:
        return QStringLiteral("creationFailed");
    case VirtualDisplayProbeFailure::configurationFailed:
        return QStringLiteral("configurationFailed");
    case VirtualDisplayProbeFailure::displayNotReady:
        return QStringLiteral("displayNotReady");
    case VirtualDisplayProbeFailure::topologyChanged:
        return QStringLiteral("topologyChanged");
    case VirtualDisplayProbeFailure::captureFailed:
        return QStringLiteral("captureFailed");
    case VirtualDisplayProbeFailure::staleFrame:
        return QStringLiteral("staleFrame");
    case VirtualDisplayProbeFailure::cleanupFailed:
        return QStringLiteral("cleanupFailed");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the null
    // string also counts as empty.
    return QString();
}

QString message(VirtualDisplayProbeFailure failure)
{
    switch (failure) {
    case VirtualDisplayProbeFailure::developmentOnly:
        return QStringLiteral("This experiment is available only in Vorazar Dev.");
    case VirtualDisplayProbeFailure::permissionRequired:
        return QStringLiteral("Grant Screen Recording access before running the experiment.");
    case VirtualDisplayProbeFailure::unavailable:
        return QStringLiteral("The virtual-display API is unavailable on this system.");
    case VirtualDisplayProbeFailure::creationFailed:
        return QStringLiteral("The virtual display could not be created.");
    case VirtualDisplayProbeFailure::configurationFailed:
        return QStringLiteral("The virtual display could not be configured.");
    case VirtualDisplayProbeFailure::displayNotReady:
        return QStringLiteral("The virtual display did not become ready in time.");
    case VirtualDisplayProbeFailure::topologyChanged:
        return QStringLiteral("The display arrangement changed during the experiment.");
    case VirtualDisplayProbeFailure::captureFailed:
        return QStringLiteral("The disposable window could not be captured.");
    case VirtualDisplayProbeFailure::staleFrame:
        return QStringLiteral("The offscreen restore did not produce the new test frame.");
    // VirtualDisplayProbeTransaction::run reports this failure in place of any other outcome when
    // cleanup returns false. A temporary display may then still exist, so the text sends the user
    // to the display settings before another run.
    case VirtualDisplayProbeFailure::cleanupFailed:
        return QStringLiteral("Temporary display cleanup or the original display arrangement could not be verified. "
                              "Check the display settings before retrying.");
    }
    return QString();
}

} // namespace Vorazar
