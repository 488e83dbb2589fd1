#pragma once

#include <QCoro/QCoroTask>
#include <QList>

#include <cstdint>
#include <functional>
#include <stop_token>

namespace Vorazar {

class WindowAccessibilityExecutor;

namespace WindowTilingFrameWriteSessions {

// Opens one frame-write session per distinct owner, in ascending process order, runs the
// operation when still current afterwards, and ends every session it opened in the order it
// opened them, whatever happened. True when the operation ran. The executor must outlive the
// call. On X11 the sessions keep their bookkeeping only.
QCoro::Task<bool> withTilingFrameWriteSessions(QList<std::int32_t> processIdentifiers,
                                               WindowAccessibilityExecutor &executor, std::function<bool()> isCurrent,
                                               std::function<QCoro::Task<>()> operation, std::stop_token token = {});

} // namespace WindowTilingFrameWriteSessions

} // namespace Vorazar
