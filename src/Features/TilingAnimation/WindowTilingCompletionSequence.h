#pragma once

#include "Features/TilingAnimation/WindowTilingPreparationRetry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <iosfwd>
#include <optional>
#include <stop_token>

namespace Vorazar {

// The fixed end of a tiling: motion, raise, publication check, reveal, with a look for a lost
// participant after each step given. It does no window work itself.
namespace WindowTilingCompletionSequence {

enum class Boundary {
    afterMotion,
    afterRaise,
    afterPublication,
    afterReveal,
};
QString toString(Boundary boundary);
// The word tiling reasons end with: "motion", "raises", "publication", "reveal".
QString reasonSuffix(Boundary boundary);

struct Result {
    enum class Kind {
        completed,
        cancelled,
        retryingRemoval,
    };
    Kind kind = Kind::cancelled;
    // Meaningful for completed.
    bool motionFinished = false;
    bool windowsRaised = false;
    bool published = false;

    static Result completed(bool motionFinished, bool windowsRaised, bool published)
    {
        return {Kind::completed, motionFinished, windowsRaised, published};
    }
    static Result cancelled() { return {}; }
    static Result retryingRemoval() { return {Kind::retryingRemoval}; }

    bool operator==(const Result &) const = default;
};
void PrintTo(const Result &result, std::ostream *os);

struct Steps {
    std::function<bool()> isCurrent;
    std::function<QCoro::Task<bool>()> waitForMotion; // optional
    std::function<QCoro::Task<bool>()> raiseWindows;
    std::function<QCoro::Task<bool>()> verifyPublication; // optional
    std::function<QCoro::Task<>()> revealStage; // optional
    std::function<void()> retireRevealedStage; // optional
    std::function<QCoro::Task<std::optional<WindowTilingPreparationRetry::RemovalProof>>()> validateRemoval;
    std::function<bool(WindowTilingPreparationRetry::RemovalProof, Boundary)> retryRemoval;
};

QCoro::Task<Result> run(Steps steps, std::stop_token token = {});

} // namespace WindowTilingCompletionSequence

} // namespace Vorazar
