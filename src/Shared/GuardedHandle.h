#pragma once

#include "Shared/Lifetime.h"

#include <coroutine>
#include <type_traits>
#include <utility>

namespace Vorazar {

// What a task keeps of an object with a Lifetime: the object while it lives, then null. A
// coroutine takes it by value and takes the object again after every co_await, with after():
//
//   static QCoro::Task<> refresh(GuardedHandle<Service> handle, std::shared_ptr<Run> run) {
//       auto reading = ...;
//       Service *self = co_await handle.after(reading, [&](Service &s) { return s.isCurrent(*run); });
//       if (!self)
//           co_return;                                   // gone, or the run is over
//
// A step that gives a value answers a Resumed: the object (null as above) beside the value; it
// converts to the object where the value does not matter.
template <class T>
class GuardedHandle;

template <class T, class Value>
struct Resumed {
    T *owner = nullptr; // null: the object is gone, or the check failed
    Value value;

    // Taken as the object alone where the value does not matter (a sleep's end).
    operator T *() const { return owner; }
};

namespace GuardedHandleDetail {

struct AlwaysCurrent {
    template <class T>
    bool operator()(const T &) const
    {
        return true;
    }
};

// The awaiter co_await would take from a step, held by value when the step makes one and by
// reference when the step is its own awaiter.
template <class Step>
decltype(auto) awaiterOf(Step &step)
{
    if constexpr (requires { step.operator co_await(); })
        return step.operator co_await();
    else if constexpr (requires { operator co_await(step); })
        return operator co_await(step);
    else
        return (step);
}

template <class T, class Step, class Check>
class Resumption {
    using Inner = decltype(awaiterOf(std::declval<Step &>()));
    using Value = decltype(std::declval<std::remove_reference_t<Inner> &>().await_resume());

public:
    Resumption(Step &step, GuardedHandle<T> handle, Check check)
        : m_inner(awaiterOf(step))
        , m_handle(std::move(handle))
        , m_check(std::move(check))
    {
    }

    bool await_ready() { return m_inner.await_ready(); }
    template <class Promise>
    auto await_suspend(std::coroutine_handle<Promise> awaiting)
    {
        return m_inner.await_suspend(awaiting);
    }
    auto await_resume()
    {
        if constexpr (std::is_void_v<Value>) {
            m_inner.await_resume();
            return owner();
        } else {
            Value value = m_inner.await_resume();
            return Resumed<T, std::remove_cvref_t<Value>>{owner(), std::move(value)};
        }
    }

private:
    T *owner()
    {
        T *object = m_handle.get();
        return object && m_check(*object) ? object : nullptr;
    }

    Inner m_inner;
    GuardedHandle<T> m_handle;
    Check m_check;
};

} // namespace GuardedHandleDetail

template <class T>
class GuardedHandle {
public:
    GuardedHandle() = default; // null
    GuardedHandle(Lifetime::Token lifetime, T *object)
        : m_lifetime(std::move(lifetime))
        , m_object(object)
    {
    }

    T *get() const { return m_lifetime.expired() ? nullptr : m_object; }

    // Awaits the step (kept by the caller, as a named task is), then answers the object if it
    // still lives and `stillCurrent(object)` holds, else null. The check runs on the object
    // only; whatever it must do when it fails (end the run) it does before answering false.
    template <class Step, class Check = GuardedHandleDetail::AlwaysCurrent>
    auto after(Step &step, Check stillCurrent = {}) const
    {
        return GuardedHandleDetail::Resumption<T, Step, Check>(step, *this, std::move(stillCurrent));
    }

private:
    Lifetime::Token m_lifetime;
    T *m_object = nullptr;
};

} // namespace Vorazar
