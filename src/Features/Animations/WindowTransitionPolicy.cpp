/*
 * Works out in what order the ways of showing a window's frame change should be tried, and turns
 * those choices into text. candidates() settles permission, the animation setting, display
 * crossing and reduced motion first, each with an early return, and only then builds a list from
 * the richest animation down to one immediate write. runtimeFailureFallback() reads such a list
 * again once the compositor has failed. The functions keep no state between calls, so they need no
 * order, and durations are clamped before candidates() puts them into a candidate.
 */
#include "Features/Animations/WindowTransitionPolicy.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// Shortest text that reads back to the same value, with at least one decimal digit.
QString shortestDecimal(double value)
{
    // Zero and magnitudes from 1e-4 up to, but not including, 1e16 are written in fixed notation;
    // the rest may use an exponent.
    const double magnitude = std::abs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    QString text = QString::number(value, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
    // An exponent, infinity or NaN must not get a decimal suffix. So 30 becomes "30.0", while 0.18
    // stays as it is.
    const bool hasFraction = text.contains(u'.') || text.contains(u'e') || !std::isfinite(value);
    if (!hasFraction)
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// Payload fields the kind does not carry are ignored. The doubles are compared exactly, so a NaN
// duration makes a compositor candidate unequal even to itself.
bool WindowTransitionCandidate::operator==(const WindowTransitionCandidate &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::compositor:
        return duration == other.duration;
    case Kind::sampledAX:
        return duration == other.duration && framesPerSecond == other.framesPerSecond;
    default:
        return true;
    }
}

QString toString(WindowTransitionCandidate::Kind kind)
{
    using Kind = WindowTransitionCandidate::Kind;
    switch (kind) {
    case Kind::compositor:
        return QStringLiteral("compositor");
    case Kind::sampledAX:
        return QStringLiteral("sampledAX");
    case Kind::native:
        return QStringLiteral("native");
    case Kind::immediateAX:
        return QStringLiteral("immediateAX");
    case Kind::noOp:
        return QStringLiteral("noOp");
    case Kind::blocked:
        return QStringLiteral("blocked");
    }
    // Reached only by a value outside the enumerators; it yields a null string.
    return {};
}

QString toString(const WindowTransitionCandidate &candidate)
{
    using Kind = WindowTransitionCandidate::Kind;
    switch (candidate.kind) {
    case Kind::compositor:
        return QStringLiteral("compositor(duration: %1)").arg(shortestDecimal(candidate.duration));
    case Kind::sampledAX:
        return QStringLiteral("sampledAX(duration: %1, framesPerSecond: %2)")
            .arg(shortestDecimal(candidate.duration), shortestDecimal(candidate.framesPerSecond));
    default:
        return toString(candidate.kind);
    }
}

void PrintTo(const WindowTransitionCandidate &candidate, std::ostream *os) { *os << toString(candidate).toStdString(); }

QString toString(WindowTransitionFallbackMode mode)
{
    switch (mode) {
    case WindowTransitionFallbackMode::sampledAX:
        return QStringLiteral("sampledAX");
    case WindowTransitionFallbackMode::immediateAX:
        return QStringLiteral("immediateAX");
    case WindowTransitionFallbackMode::snapDrop:
        return QStringLiteral("snapDrop");
    }
    return {};
}

namespace WindowTransitionPolicy {

namespace {

// The cap applies after clamping: 0.45 becomes 0.18 and 0.01 becomes 0.06. Clamping twice changes
// nothing, so callers may pass a raw or an already clamped duration.
WindowTransitionCandidate snapDropFallback(double duration)
{
    return WindowTransitionCandidate::sampledAX(std::min(clampedDuration(duration), snapDropDurationCap),
                                                sampledFramesPerSecond);
}

} // namespace

double clampedDuration(double duration)
{
    // std::clamp would hand NaN straight back, as its comparisons are all false. Infinities need
    // no such case and end at the floor or the ceiling.
    if (std::isnan(duration))
        return durationWhenNotANumber;
    return std::clamp(duration, durationFloor, durationCeiling);
}

// Matching frames are not enough on their own: a pending commit still forces the write.
bool canSkipFrameWrite(bool framesMatch, bool hasPendingCommit) { return framesMatch && !hasPendingCommit; }

QList<WindowTransitionCandidate> candidates(const Input &input)
{
    using Candidate = WindowTransitionCandidate;
    using Mode = WindowTransitionFallbackMode;

    if (!input.accessibilityGranted)
        return {Candidate::blocked()};
    if (!input.animationsEnabled)
        return {Candidate::immediateAX()};

    // An explicit move is judged by coverage alone, so isSameDisplay and the fallback mode cannot
    // rescue an uncovered one.
    if (input.isExplicitDisplayMove) {
        if (!input.coversDisplayMove)
            return {Candidate::immediateAX()};
    } else if (!input.isSameDisplay && !input.coversDisplayMove) {
        // Reduced motion has to be tested here because this branch returns before the general
        // check below.
        if (input.fallbackMode == Mode::snapDrop && !input.reduceMotion && input.isFrameSettable)
            return {snapDropFallback(input.duration), Candidate::immediateAX()};
        return {Candidate::immediateAX()};
    }

    // Native placement remains allowed under reduced motion; the compositor and sampled frames do
    // not.
    if (input.reduceMotion) {
        if (input.hasNativeRecovery)
            return {Candidate::native(), Candidate::immediateAX()};
        return {Candidate::immediateAX()};
    }

    const double d = clampedDuration(input.duration);
    QList<Candidate> list;
    if (input.screenRecordingGranted && input.hasWindowID && input.isFrameSettable
        && (input.isSourceOnDisplay || input.coversDisplayMove))
        list.append(Candidate::compositor(d));
    if (input.hasNativeRecovery)
        list.append(Candidate::native());
    // Sampling needs repeated frame writes, so a frame that cannot be set goes directly to the
    // closing immediateAX.
    if (!input.isFrameSettable) {
        list.append(Candidate::immediateAX());
        return list;
    }
    switch (input.fallbackMode) {
    case Mode::sampledAX:
        list.append(Candidate::sampledAX(d, sampledFramesPerSecond));
        break;
    case Mode::immediateAX:
        break;
    case Mode::snapDrop:
        // With the source on one display, no sampled step is added, even if the compositor was
        // ruled out above for lack of a permission or window ID.
        if (!input.isSourceOnDisplay)
            list.append(snapDropFallback(d));
        break;
    }
    list.append(Candidate::immediateAX());
    return list;
}

WindowTransitionCandidate runtimeFailureFallback(const QList<WindowTransitionCandidate> &candidates, bool allowsNative)
{
    using Kind = WindowTransitionCandidate::Kind;
    const auto compositor =
        std::find_if(candidates.cbegin(), candidates.cend(), [](const auto &c) { return c.kind == Kind::compositor; });
    if (compositor == candidates.cend()) {
        // A list without a compositor is never empty when it comes from candidates(); an empty
        // one has nothing that may move the window.
        return candidates.isEmpty() ? WindowTransitionCandidate::blocked() : candidates.first();
    }
    // For [compositor, native, immediateAX], the result is native when allowed and immediateAX
    // otherwise.
    for (auto it = std::next(compositor); it != candidates.cend(); ++it) {
        if (allowsNative || it->kind != Kind::native)
            return *it;
    }
    return WindowTransitionCandidate::blocked();
}

} // namespace WindowTransitionPolicy

} // namespace Vorazar
