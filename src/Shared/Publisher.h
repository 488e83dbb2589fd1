#pragma once

#include "Shared/Subscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace Vorazar {

// A composable, type-erased value stream: subscribe(receiver) gives a token that ends the
// subscription. Operators wrap the upstream subscribe function and keep their state per
// subscription, so one publisher can be subscribed to many times.
template <typename T>
class Publisher {
public:
    using Receiver = std::function<void(const T &)>;
    using SubscribeFunction = std::function<Subscription(Receiver)>;

    explicit Publisher(SubscribeFunction subscribe)
        : m_subscribe(std::move(subscribe))
    {
    }

    [[nodiscard]] Subscription subscribe(Receiver receiver) const { return m_subscribe(std::move(receiver)); }

    // Skips the first `count` values.
    Publisher dropFirst(int count = 1) const
    {
        auto upstream = m_subscribe;
        return Publisher([upstream, count](Receiver receiver) {
            auto remaining = std::make_shared<int>(count);
            return upstream([remaining, receiver = std::move(receiver)](const T &value) {
                if (*remaining > 0) {
                    --*remaining;
                    return;
                }
                receiver(value);
            });
        });
    }

    // Passes a value only when it differs from the last value passed.
    Publisher removeDuplicates() const
    {
        auto upstream = m_subscribe;
        return Publisher([upstream](Receiver receiver) {
            auto last = std::make_shared<std::optional<T>>();
            return upstream([last, receiver = std::move(receiver)](const T &value) {
                if (*last && **last == value)
                    return;
                *last = value;
                receiver(value);
            });
        });
    }

    // Passes the first `count` values, then ends the upstream subscription.
    Publisher prefix(int count) const
    {
        auto upstream = m_subscribe;
        return Publisher([upstream, count](Receiver receiver) {
            struct State {
                int remaining = 0;
                Subscription upstream;
            };
            auto state = std::make_shared<State>();
            state->remaining = count;
            if (count <= 0)
                return Subscription();
            state->upstream = upstream([state, receiver = std::move(receiver)](const T &value) {
                if (state->remaining <= 0)
                    return;
                --state->remaining;
                receiver(value);
                if (state->remaining == 0)
                    state->upstream.cancel();
            });
            // The upstream may deliver while subscribing (a current value), before the token
            // above was stored.
            if (state->remaining == 0)
                state->upstream.cancel();
            return Subscription([state] { state->upstream.cancel(); });
        });
    }

    Publisher first() const { return prefix(1); }

    template <typename F>
    auto map(F transform) const -> Publisher<std::decay_t<std::invoke_result_t<F, const T &>>>
    {
        using U = std::decay_t<std::invoke_result_t<F, const T &>>;
        auto upstream = m_subscribe;
        return Publisher<U>([upstream, transform](typename Publisher<U>::Receiver receiver) {
            return upstream(
                [transform, receiver = std::move(receiver)](const T &value) { receiver(transform(value)); });
        });
    }

    Publisher filter(std::function<bool(const T &)> predicate) const
    {
        auto upstream = m_subscribe;
        return Publisher([upstream, predicate](Receiver receiver) {
            return upstream([predicate, receiver = std::move(receiver)](const T &value) {
                if (predicate(value))
                    receiver(value);
            });
        });
    }

private:
    SubscribeFunction m_subscribe;
};

} // namespace Vorazar
