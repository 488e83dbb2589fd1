#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

using WindowOwners = QHash<std::uint32_t, std::int32_t>;
using WindowIDSet = QSet<std::uint32_t>;

// Whether a group that lost members may be carried on with the rest, and in which order.
namespace WindowTilingSurvivorHandoff {

// The previous windows that are requested, in previous order, when the requested group is a
// smaller group of at least two previous windows with unchanged accessibility identities and
// owners, and no removed window is still listed.
std::optional<QList<std::uint32_t>> orderedSurvivors(const QList<std::uint32_t> &previousWindowIDs,
                                                     const WindowOwners &previousOwners,
                                                     const WindowOwners &requestedOwners,
                                                     const WindowOwners &liveOwners,
                                                     const WindowIDSet &matchingAccessibilityIDs);

// The same verdict as details: "reason" (the first failed test, or "eligible") and seven lists.
QMap<QString, QString> diagnosticDetails(const QList<std::uint32_t> &previousWindowIDs,
                                         const WindowOwners &previousOwners, const WindowOwners &requestedOwners,
                                         const WindowOwners &liveOwners, const WindowIDSet &matchingAccessibilityIDs);

// "7:501,12:501": window ID and owner, ascending by window ID.
QString describeOwners(const WindowOwners &owners);

// validate(), then retain(), current before and after each; retain only after a passing check.
QCoro::Task<bool> validateAndRetain(std::function<bool()> isCurrent, std::function<QCoro::Task<bool>()> validate,
                                    std::function<bool()> retain, std::stop_token token = {});

} // namespace WindowTilingSurvivorHandoff

// The same ordering for members confirmed minimized: they stay listed, so they are left out of
// the live owners once shown to be off screen with their recorded owner.
namespace WindowTilingMinimizedHandoff {

std::optional<QList<std::uint32_t>>
orderedSurvivors(const QList<std::uint32_t> &previousWindowIDs, const WindowOwners &previousOwners,
                 const WindowOwners &requestedOwners, const WindowOwners &liveOwners,
                 const WindowIDSet &onScreenWindowIDs, const WindowIDSet &matchingAccessibilityIDs,
                 const WindowIDSet &confirmedMinimizedWindowIDs);

} // namespace WindowTilingMinimizedHandoff

} // namespace Vorazar
