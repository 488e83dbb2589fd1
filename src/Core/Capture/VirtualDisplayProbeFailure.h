#pragma once

#include <QString>

#include <optional>

namespace Vorazar {

// The failures of the virtual-display experiment, each with the line the user sees.
enum class VirtualDisplayProbeFailure {
    developmentOnly,
    permissionRequired,
    unavailable,
    creationFailed,
    configurationFailed,
    displayNotReady,
    topologyChanged,
    captureFailed,
    staleFrame,
    cleanupFailed,
};

QString toString(VirtualDisplayProbeFailure failure);
QString message(VirtualDisplayProbeFailure failure);

// Why a step of the experiment stopped: one of its failures, or the run was cancelled.
struct VirtualDisplayProbeError {
    // None: cancelled.
    std::optional<VirtualDisplayProbeFailure> failure;

    static VirtualDisplayProbeError cancellation() { return {}; }
    bool isCancellation() const { return !failure; }
    bool operator==(const VirtualDisplayProbeError &) const = default;
};

inline VirtualDisplayProbeError probeError(VirtualDisplayProbeFailure failure) { return {failure}; }

} // namespace Vorazar
