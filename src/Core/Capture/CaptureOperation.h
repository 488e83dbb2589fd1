#pragma once

#include <QCoro/QCoroTask>

#include <type_traits>

namespace Vorazar {

namespace CaptureOperationDetail {

template <typename Task>
struct TaskValue;
template <typename R>
struct TaskValue<QCoro::Task<R>> {
    using type = R;
};

} // namespace CaptureOperationDetail

// What a capture operation gives: an operation is a callable taking nothing and returning a
// QCoro::Task of its result.
template <typename Operation>
using CaptureOperationResult = typename CaptureOperationDetail::TaskValue<std::invoke_result_t<Operation &>>::type;

} // namespace Vorazar
