#pragma once

#include "Shared/Lifetime.h"

#include <utility>

namespace Vorazar {

// What a task keeps of an object with a Lifetime: the object while it lives, then null. A
// coroutine takes it by value and reads get() again after every co_await.
//
//   static QCoro::Task<> refresh(GuardedHandle<Service> handle) {
//       co_await ...;
//       Service *self = handle.get();
//       if (!self)
//           co_return;                                   // gone, or going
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

private:
    Lifetime::Token m_lifetime;
    T *m_object = nullptr;
};

} // namespace Vorazar
