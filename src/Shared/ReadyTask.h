#pragma once

#include <QCoro/QCoroTask>

namespace Vorazar {

// A task whose value is known already, for a path that answers at once where others wait.
template <typename T>
QCoro::Task<T> readyTask(T value)
{
    co_return value;
}

} // namespace Vorazar
