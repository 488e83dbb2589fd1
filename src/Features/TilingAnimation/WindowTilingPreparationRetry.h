#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stop_token>

namespace Vorazar {

// Proofs that tiling participants are gone, and the positions of the survivors.
namespace WindowTilingPreparationRetry {

enum class Removal {
    closure,
    minimization,
};
QString toString(Removal removal);

struct RemovalProof {
    Removal removal = Removal::closure;
    QList<std::uint32_t> survivorWindowIDs; // at least 2, distinct, in the proving check's order

    bool operator==(const RemovalProof &) const = default;
};
void PrintTo(const RemovalProof &proof, std::ostream *os);

// Which display a retried tiling binds to.
struct DisplayBinding {
    enum class Kind {
        original,
        focused,
        unavailable,
    };
    Kind kind = Kind::unavailable;
    std::uint32_t displayID = 0; // for original

    static DisplayBinding original(std::uint32_t displayID) { return {Kind::original, displayID}; }
    static DisplayBinding focused() { return {Kind::focused, 0}; }
    static DisplayBinding unavailable() { return {Kind::unavailable, 0}; }

    template <typename Screen>
    std::optional<Screen> resolve(const std::optional<Screen> &focusedScreen,
                                  const std::function<std::optional<Screen>(std::uint32_t)> &screenForDisplay) const
    {
        switch (kind) {
        case Kind::original:
            return screenForDisplay(displayID);
        case Kind::focused:
            return focusedScreen;
        case Kind::unavailable:
            break;
        }
        return std::nullopt;
    }

    bool operator==(const DisplayBinding &) const = default;
};

using SurvivorCheck = std::function<QCoro::Task<std::optional<QList<std::uint32_t>>>()>;
using RemovalCheck = std::function<QCoro::Task<bool>()>;

// Closure, then minimization, then closure once more; the first answer of at least two distinct
// windows is the proof. Nothing without a loss, or once stopped or not current.
QCoro::Task<std::optional<RemovalProof>> validateRemovalAfterParticipantLoss(bool hasParticipantLoss,
                                                                             std::function<bool()> isCurrent,
                                                                             SurvivorCheck validateClosure,
                                                                             SurvivorCheck validateMinimization,
                                                                             std::stop_token token = {});

// The same order of checks for participants that failed eligibility; nothing at once for a stage
// that is shown but was not reserved for retargeting.
QCoro::Task<std::optional<Removal>>
validateRemovalAfterEligibilityFailure(bool hasReservedRetargetStage, bool hasPresentedStage,
                                       std::function<bool()> isCurrent, RemovalCheck validateClosure,
                                       RemovalCheck validateMinimization, std::stop_token token = {});

// The ascending positions in the previous group of the proved survivors, when the proof is a
// smaller group of at least two, confirmed by the refreshed list and in the previous order.
std::optional<QList<qsizetype>>
survivorHandoffIndices(const QList<std::uint32_t> &previousWindowIDs,
                       const std::optional<QList<std::uint32_t>> &provedSurvivorWindowIDs,
                       const std::optional<QList<std::uint32_t>> &refreshedSurvivorWindowIDs);

// A check is needed when fewer frames were obtained than expected, or an expected window is no
// longer on screen.
bool needsRemovalValidation(const QList<std::uint32_t> &expectedWindowIDs, qsizetype observedCount,
                            const QSet<std::uint32_t> &onScreenWindowIDs);

using EligibilityCheck = std::function<QCoro::Task<std::pair<bool, bool>>()>;
using SurvivorReading = std::function<std::optional<QList<std::uint32_t>>()>;

// The survivors of a first reading, once they were found placement-eligible and a second reading
// after that check gave the same list; at least two distinct windows.
QCoro::Task<std::optional<QList<std::uint32_t>>> validatedSurvivorWindowIDs(std::function<bool()> isCurrent,
                                                                            SurvivorReading survivorWindowIDs,
                                                                            EligibilityCheck validateEligibility,
                                                                            std::stop_token token = {});

// The refreshed survivors, when the proved ones were a valid hand-off and the refreshed ones are
// a valid hand-off among them.
std::optional<QList<std::uint32_t>> coldSurvivorWindowIDs(const QList<std::uint32_t> &previousWindowIDs,
                                                          const QList<std::uint32_t> &provedSurvivorWindowIDs,
                                                          const QList<std::uint32_t> &refreshedSurvivorWindowIDs);

} // namespace WindowTilingPreparationRetry

} // namespace Vorazar
