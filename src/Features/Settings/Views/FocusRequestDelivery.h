#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

namespace FocusRequestDelivery {

// Up to `attempts` times: `focus`, a 16 ms sleep, then true once `hasFocus` answers true. False
// after the last attempt, or at once when `token` is stopped (checked before and after each
// sleep, so neither function is called after a stop). Main thread only.
QCoro::Task<bool> deliver(Scheduler &scheduler, int attempts, std::function<void()> focus,
                          std::function<bool()> hasFocus, std::stop_token token);

} // namespace FocusRequestDelivery

} // namespace Vorazar
