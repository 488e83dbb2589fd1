/*
 * Decides what the end of a proxy animation means and renders it as text. After a first pass,
 * requiresRestaging() tells whether a second one applies, and resolvingRecovery() folds that
 * second result and the observed window frame into one outcome. The kind governs which fields
 * count, so failureReason(), equality and the text form read only the payload their kind carries.
 */
#include "Features/Animations/WindowProxyAnimationOutcome.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"

namespace Vorazar {

namespace {
// In points, applied separately to min x, min y, width and height.
constexpr double verificationTolerance = 4;
}

std::optional<WindowAnimationFailureReason> WindowProxyAnimationOutcome::failureReason() const
{
    // Without a default label, compilers that warn about unhandled enumerators can point here when
    // a kind is added.
    switch (kind) {
    case Kind::committedFrame:
    case Kind::unavailable:
    case Kind::captureFailed:
    case Kind::commitFailed:
        return reason;
    case Kind::completed:
    case Kind::cancelled:
        break;
    }
    return std::nullopt;
}

bool WindowProxyAnimationOutcome::requiresRestaging() const
{
    return kind == Kind::committedFrame || kind == Kind::unavailable;
}

WindowProxyAnimationOutcome
WindowProxyAnimationOutcome::resolvingRecovery(const std::optional<WindowProxyAnimationOutcome> &recovery,
                                               const std::optional<Rect> &observedFrame, const Rect &target) const
{
    // Only a committed frame needs merging; for other kinds a recovery replaces this outcome, and
    // without one it stands.
    if (kind != Kind::committedFrame)
        return recovery.value_or(*this);
    if (recovery) {
        // The first pass has already committed a frame, so passing on an unavailable recovery
        // would hide that and make requiresRestaging() true again. The reason kept is the
        // recovery's, not the first pass's.
        if (recovery->kind == Kind::unavailable || recovery->kind == Kind::captureFailed)
            return commitFailed(recovery->reason);
        return *recovery;
    }
    constexpr auto framesApproximatelyMatch = &WindowProxyAnimationGeometry::framesApproximatelyMatch;
    // With a target min x of 100, a committed 103 passes, but an observed 105 is off by 5 and
    // leads to the commit failure below. A missing observation counts as a mismatch too.
    if (observedFrame && framesApproximatelyMatch(frame, target, verificationTolerance)
        && framesApproximatelyMatch(*observedFrame, target, verificationTolerance))
        return completed();
    return commitFailed(reason);
}

bool WindowProxyAnimationOutcome::operator==(const WindowProxyAnimationOutcome &other) const
{
    if (kind != other.kind)
        return false;
    // Payload left in a kind that does not carry it must not make two outcomes differ.
    switch (kind) {
    case Kind::committedFrame:
        return frame == other.frame && reason == other.reason;
    case Kind::unavailable:
    case Kind::captureFailed:
    case Kind::commitFailed:
        return reason == other.reason;
    case Kind::completed:
    case Kind::cancelled:
        break;
    }
    return true;
}

QString toString(WindowProxyAnimationOutcome::Kind kind)
{
    using Kind = WindowProxyAnimationOutcome::Kind;
    switch (kind) {
    case Kind::committedFrame:
        return QStringLiteral("committedFrame");
    case Kind::unavailable:
        return QStringLiteral("unavailable");
    case Kind::captureFailed:
        return QStringLiteral("captureFailed");
    case Kind::commitFailed:
        return QStringLiteral("commitFailed");
    case Kind::completed:
        return QStringLiteral("completed");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    }
    // Reached only by a value outside the enumerators, which yields a null string.
    return {};
}

QString toString(const WindowProxyAnimationOutcome &outcome)
{
    using Kind = WindowProxyAnimationOutcome::Kind;
    switch (outcome.kind) {
    case Kind::committedFrame:
        return QStringLiteral("committedFrame(%1, %2)").arg(toString(outcome.frame), toString(outcome.reason));
    case Kind::unavailable:
    case Kind::captureFailed:
    case Kind::commitFailed:
        return QStringLiteral("%1(%2)").arg(toString(outcome.kind), toString(outcome.reason));
    case Kind::completed:
    case Kind::cancelled:
        break;
    }
    return toString(outcome.kind);
}

void PrintTo(const WindowProxyAnimationOutcome &outcome, std::ostream *os) { *os << toString(outcome).toStdString(); }

QString toString(WindowProxyAnimationCommitResult result)
{
    switch (result) {
    case WindowProxyAnimationCommitResult::committed:
        return QStringLiteral("committed");
    case WindowProxyAnimationCommitResult::sourceChanged:
        return QStringLiteral("sourceChanged");
    case WindowProxyAnimationCommitResult::failed:
        return QStringLiteral("failed");
    }
    return {};
}

} // namespace Vorazar
