#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace Vorazar {

// The last step of a proxy preparation: the resources, then the target, only while the run is
// current.
namespace WindowProxyPreparationCompletion {

template <typename R, typename T>
struct Prepared {
    R resources;
    T target;
};

// Awaits the resources; nothing when the run stopped being current meanwhile, else the
// resources with the target resolved once.
template <typename R, typename T>
QCoro::Task<std::optional<Prepared<R, T>>> prepare(std::function<QCoro::Task<R>()> resources,
                                                   std::function<bool()> isCurrent, std::function<T()> resolveTarget)
{
    auto pending = resources();
    R value = co_await pending;
    if (!isCurrent())
        co_return std::nullopt;
    co_return Prepared<R, T>{std::move(value), resolveTarget()};
}

} // namespace WindowProxyPreparationCompletion

} // namespace Vorazar
