/*
 * Carries a tiling from the end of its motion to the reveal as one coroutine: `run` awaits each
 * supplied step, asks whether the run still counts, then lets `removalCheck` decide whether to go
 * on. The steps live in `run`'s own frame and are lent by pointer to `removalCheck`, which `run`
 * awaits before it can finish. A motion or raise that failed is merely recorded in the result,
 * whereas a failed publication check ends the sequence before the reveal.
 */
#include "Features/TilingAnimation/WindowTilingCompletionSequence.h"

#include <ostream>

namespace Vorazar::WindowTilingCompletionSequence {

QString toString(Boundary boundary)
{
    switch (boundary) {
    case Boundary::afterMotion:
        return QStringLiteral("afterMotion");
    case Boundary::afterRaise:
        return QStringLiteral("afterRaise");
    case Boundary::afterPublication:
        return QStringLiteral("afterPublication");
    case Boundary::afterReveal:
        return QStringLiteral("afterReveal");
    }
    return {};
}

QString reasonSuffix(Boundary boundary)
{
    switch (boundary) {
    case Boundary::afterMotion:
        return QStringLiteral("motion");
    case Boundary::afterRaise:
        return QStringLiteral("raises");
    case Boundary::afterPublication:
        return QStringLiteral("publication");
    case Boundary::afterReveal:
        return QStringLiteral("reveal");
    }
    return {};
}

void PrintTo(const Result &result, std::ostream *os)
{
    switch (result.kind) {
    case Result::Kind::completed:
        *os << "completed(" << result.motionFinished << ", " << result.windowsRaised << ", " << result.published << ")";
        return;
    case Result::Kind::cancelled:
        *os << "cancelled";
        return;
    case Result::Kind::retryingRemoval:
        *os << "retryingRemoval";
        return;
    }
}

namespace {

enum class Check {
    goOn,
    cancelled,
    retrying,
};

QCoro::Task<Check> removalCheck(const Steps *steps, Boundary boundary, std::stop_token token)
{
    const auto current = [&] { return !token.stop_requested() && steps->isCurrent(); };
    const auto proof = co_await steps->validateRemoval();
    // Asked again because the run may have been stopped or replaced while the validation was
    // suspended; a stale run must not start a retry.
    if (!current())
        co_return Check::cancelled;
    if (proof) {
        // After the reveal the stage is retired before the retry is asked for; at the earlier
        // boundaries the retry starts with the stage as it is.
        if (boundary == Boundary::afterReveal && steps->retireRevealedStage)
            steps->retireRevealedStage();
        // A refused retry does not end the sequence: control falls through to the last check.
        if (steps->retryRemoval(*proof, boundary))
            co_return Check::retrying;
    }
    // The callbacks above may themselves have ended the run, so currency is read once more.
    co_return current() ? Check::goOn : Check::cancelled;
}

// For checks other than `goOn`, which would come out as cancelled.
Result resultOf(Check check) { return check == Check::retrying ? Result::retryingRemoval() : Result::cancelled(); }

} // namespace

QCoro::Task<Result> run(Steps steps, std::stop_token token)
{
    const auto current = [&] { return !token.stop_requested() && steps.isCurrent(); };
    if (!current())
        co_return Result::cancelled();

    // Without a motion step the motion counts as finished, and no removal check is made for it.
    bool motionFinished = true;
    if (steps.waitForMotion) {
        motionFinished = co_await steps.waitForMotion();
        if (!current())
            co_return Result::cancelled();
        if (const Check check = co_await removalCheck(&steps, Boundary::afterMotion, token); check != Check::goOn)
            co_return resultOf(check);
    }

    const bool windowsRaised = co_await steps.raiseWindows();
    if (!current())
        co_return Result::cancelled();
    if (const Check check = co_await removalCheck(&steps, Boundary::afterRaise, token); check != Check::goOn)
        co_return resultOf(check);

    bool published = true;
    if (steps.verifyPublication) {
        published = co_await steps.verifyPublication();
        if (!current())
            co_return Result::cancelled();
        if (const Check check = co_await removalCheck(&steps, Boundary::afterPublication, token); check != Check::goOn)
            co_return resultOf(check);
    }
    // Still a completed run, but one without a reveal: a finished motion and raise give
    // completed(true, true, false).
    if (!published)
        co_return Result::completed(motionFinished, windowsRaised, false);

    if (steps.revealStage) {
        co_await steps.revealStage();
        if (!current())
            co_return Result::cancelled();
        if (const Check check = co_await removalCheck(&steps, Boundary::afterReveal, token); check != Check::goOn)
            co_return resultOf(check);
    }
    co_return Result::completed(motionFinished, windowsRaised, published);
}

} // namespace Vorazar::WindowTilingCompletionSequence
