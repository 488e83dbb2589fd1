#pragma once

#include "Shared/Publisher.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"

#include <functional>
#include <memory>

namespace Vorazar {

// An observable property. Assigning runs, in this order: the owner's will-change signal (when
// given) and this property's will-change callbacks; the subscribers, with the new value; the
// store of the new value; the change handler. Every assignment publishes and runs the change
// handler, also when the value equals the old one. So a subscriber that reads value() during
// delivery sees the old value and must use the value it was handed.
//
// A new subscriber receives the current value at once. Main-thread (single-thread) use only.
template <typename T>
class Published {
public:
    explicit Published(T initial = T{}, Signal<> *objectWillChange = nullptr)
        : m_state(std::make_shared<State>())
    {
        m_state->value = std::move(initial);
        m_state->objectWillChange = objectWillChange;
    }
    Published(const Published &) = delete;
    Published &operator=(const Published &) = delete;
    ~Published() { m_state->alive = false; }

    const T &value() const { return m_state->value; }
    operator const T &() const { return m_state->value; }

    void set(T newValue)
    {
        const auto state = m_state; // a subscriber may destroy the owner of this property
        if (state->objectWillChange)
            state->objectWillChange->send();
        state->willChange.send();
        if (!state->alive)
            return;
        state->subscribers.send(newValue);
        if (!state->alive)
            return;
        state->value = std::move(newValue);
        if (state->changeHandler) {
            const auto handler = state->changeHandler; // the handler may replace itself
            handler(state->value);
        }
    }
    Published &operator=(T newValue)
    {
        set(std::move(newValue));
        return *this;
    }

    // Receives the current value now and every assigned value from then on.
    [[nodiscard]] Subscription subscribe(std::function<void(const T &)> receiver)
    {
        return subscribeTo(m_state, std::move(receiver));
    }

    // The same stream as subscribe(), for operators. Safe to keep past this property's life:
    // subscribing then yields no value and an inert token.
    Publisher<T> publisher() const
    {
        std::weak_ptr<State> weak = m_state;
        return Publisher<T>([weak](typename Publisher<T>::Receiver receiver) {
            const auto state = weak.lock();
            if (!state || !state->alive)
                return Subscription();
            return subscribeTo(state, std::move(receiver));
        });
    }

    [[nodiscard]] Subscription onWillChange(std::function<void()> callback)
    {
        return m_state->willChange.connect(std::move(callback));
    }

    // Runs after every assignment, once the property holds the new value (a didSet).
    void setChangeHandler(std::function<void(const T &)> handler) { m_state->changeHandler = std::move(handler); }

private:
    struct State {
        T value{};
        Signal<T> subscribers;
        Signal<> willChange;
        Signal<> *objectWillChange = nullptr;
        std::function<void(const T &)> changeHandler;
        bool alive = true;
    };

    static Subscription subscribeTo(const std::shared_ptr<State> &state, std::function<void(const T &)> receiver)
    {
        // One receiver object serves both the current value and later ones, so receivers with
        // state of their own see one sequence.
        auto shared = std::make_shared<std::function<void(const T &)>>(std::move(receiver));
        auto subscription = state->subscribers.connect([shared](const T &value) { (*shared)(value); });
        const T current = state->value; // the receiver may assign while handling it
        (*shared)(current);
        return subscription;
    }

    std::shared_ptr<State> m_state;
};

} // namespace Vorazar
