#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <stop_token>
#include <vector>

namespace Vorazar {

namespace WindowAnimationPresentation {

// One wait of several, stopped through its token when another fails.
using Wait = std::function<QCoro::Task<bool>(std::stop_token)>;

// Runs the waits at once and answers true only when every one succeeds and the caller is still
// current and not cancelled at every check. The first failure stops the others; the answer
// comes once all of them have ended. An empty list answers false.
QCoro::Task<bool> waitForAll(std::vector<Wait> waits, std::function<bool()> isCurrent, std::stop_token token = {});

} // namespace WindowAnimationPresentation

} // namespace Vorazar
