#pragma once

#include "Features/TilingAnimation/WindowTilingAnimationController.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

namespace Platform {
class WindowServer;
}

namespace WindowTilingPublication {

using Item = WindowTilingAnimationController::Item;
using Snapshot = QMap<QString, QString>;

// One read of the window server for the items: each window's own list (the window alone,
// desktop elements excluded), its bounds when listed for the item's owner. The snapshot, when
// asked for, names the first problem ("published_owner_missing", "published_owner_changed",
// "published_frame_mismatch") or "published".
QList<std::optional<Rect>> readPublishedFrames(Platform::WindowServer &windowServer, const QList<Item> &items,
                                               Snapshot *snapshot = nullptr);

// Whether the window server shows every item at its destination within five reads one display
// frame apart. A count other than expectedCount fails at once ("item_count_mismatch").
// isCurrent is the caller's test that its animation is still the current one and the master
// switch is on. Both references must outlive the call.
QCoro::Task<bool> verifyTilingPublication(Scheduler &scheduler, Platform::WindowServer &windowServer, QList<Item> items,
                                          qsizetype expectedCount, std::function<bool()> isCurrent,
                                          std::function<void(Snapshot)> publicationSnapshot = {},
                                          std::stop_token token = {});

} // namespace WindowTilingPublication

} // namespace Vorazar
