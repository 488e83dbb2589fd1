#pragma once

#include "Features/Animations/WindowAnimationCompletion.h"
#include "Features/Animations/WindowProxyAnimationOutcome.h"
#include "Features/Animations/WindowProxyAnimationRequest.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

namespace Platform {
class Workspace;
}

namespace WindowProxyCommitReconciliationPolicy {
// Whether the window is looked at again after a commit: after committed and sourceChanged.
bool shouldRefresh(WindowProxyAnimationCommitResult result);
} // namespace WindowProxyCommitReconciliationPolicy

// Records in the placement journal that an application kept another frame than the one
// written (accessibility space).
using WindowProxyAdoptedSizeRecorder =
    std::function<void(const QUuid &transitionID, const std::optional<QString> &bundleIdentifier, Rect requested,
                       Rect observed, Rect adopted)>;

// What reconciliation needs of its run. Every closure runs on the main thread. commit,
// sleepForDisplayFrames and currentWindowFrame are required; an empty isCurrent counts as
// current, an empty presentRedirect as no active session, and the other empty ones do nothing.
struct WindowProxyCommitReconciliationEnvironment {
    // Writes the target (expected frame, target), as the run's commit does.
    std::function<QCoro::Task<WindowProxyAnimationCommitResult>(Rect, Rect)> commit;
    // Waits display frames of the target screen; false when the wait was cancelled.
    std::function<QCoro::Task<bool>(int)> sleepForDisplayFrames;
    // The window-server frame of a window (accessibility space); none once it is not listed.
    std::function<std::optional<Rect>(std::uint32_t)> currentWindowFrame;
    // The run's generation is still the controller's and its task is not cancelled.
    std::function<bool()> isCurrent;
    // Reports an event of the run with its extra details.
    std::function<void(const QString &, const WindowProxyAnimationRequest &, QMap<QString, QString>)> reportEvent;
    WindowProxyAdoptedSizeRecorder recordAdoptedApplicationSize;
    // The bundle identifier of a running process; none when it is not known.
    std::function<std::optional<QString>(std::int32_t)> bundleIdentifier;
    // After a redirect: flushes the stage and waits until it shows the redirected motion. None
    // without an active session; else whether the stage was confirmed.
    std::function<QCoro::Task<std::optional<bool>>()> presentRedirect;
    // The size the window takes when written with a size, where the platform tells; asked once
    // per pass, when the observations can first decide. Empty: not known.
    std::function<QCoro::Task<std::optional<Size>>(Size)> roundedSize;
    // The target screen's placement frame and visible frame, accessibility space.
    Rect placementFrame;
    std::optional<Rect> visibleFrame;
};

// Tries to redirect the proxy to a frame the application insists on (observed, adopted); true
// when a redirect started.
using WindowProxyAccommodation = std::function<bool(Rect, Rect)>;

// The motion a run (or a retarget) shows; a redirect to an adopted frame replaces it.
struct WindowProxyRunMotion {
    WindowProxyAnimationRequest request;
    double startedAt = 0; // uptime, seconds
    double duration = 0;
    std::shared_ptr<WindowAnimationCompletion> completion;
};

// What the accommodation of a run or a retarget calls.
struct WindowProxyConstrainedRedirect {
    // Starts the proxy motion toward the target (target, observed, duration); the new motion's
    // completion, or none when no redirect is possible.
    std::function<std::shared_ptr<WindowAnimationCompletion>(Rect, Rect, double)> redirect;
    std::function<double()> now;
    std::function<void(Rect)> targetDidChange;
    std::function<void(const QString &, const WindowProxyAnimationRequest &, QMap<QString, QString>)> reportEvent;
};

// Commits a target the window missed again, watches where it lands and, when the application
// insists on another frame, adopts it once through the accommodation.
namespace WindowProxyCommitReconciliation {

inline constexpr double matchTolerance = 4;
inline constexpr int maximumCommits = 5;
inline constexpr double minimumRedirectDuration = 0.06;

// None: the window stands at the request's target (or the adopted one) and the run goes on.
// Otherwise the run ends with the outcome: cancelled, or commitFailed with commitWriteFailed,
// windowIdentityLost or commitNotVerified.
QCoro::Task<std::optional<WindowProxyAnimationOutcome>>
reconcileCommittedTarget(WindowProxyAnimationRequest request, Rect source, Rect startingFrom,
                         WindowProxyCommitReconciliationEnvironment environment, WindowProxyAccommodation accommodate);

// The accommodation of a run: redirects for what remains of the motion (at least 0.06 s), makes
// the redirect the current motion, tells the target change and reports it; true when it did.
bool accommodateConstrainedTarget(WindowProxyRunMotion &motion, Rect observed, Rect adopted,
                                  const WindowProxyConstrainedRedirect &redirect);

// Reconciliation of a run's motion from the observed frame, with the run's accommodation: a
// redirect replaces the motion (which must outlive the call).
QCoro::Task<std::optional<WindowProxyAnimationOutcome>>
reconcileRunMotion(WindowProxyRunMotion &motion, Rect source, Rect observed,
                   WindowProxyCommitReconciliationEnvironment environment, WindowProxyConstrainedRedirect redirect);

// The bundle identifier of the process that owns the window; none without a process or without
// an identifier.
std::optional<QString> bundleIdentifier(const Platform::Workspace &workspace, std::optional<std::int32_t> process);

} // namespace WindowProxyCommitReconciliation

} // namespace Vorazar
