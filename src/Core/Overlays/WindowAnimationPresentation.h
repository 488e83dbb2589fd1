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

// Updates the coverage and waits until it is on screen: false when stopped or not current
// before the update, when the wait fails, or when stopped or not current after it.
QCoro::Task<bool> publishCoverage(std::function<bool()> isCurrent, std::function<void()> updateCoverage,
                                  std::function<QCoro::Task<bool>()> waitForPresentation, std::stop_token token = {});

} // namespace WindowAnimationPresentation

} // namespace Vorazar
