#pragma once

#include "Shared/Subscription.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace Vorazar {

// A synchronous multicast callback list (a passthrough subject); send(), since Qt owns "emit".
// Delivery runs in subscription order on the sending thread; it is not thread-safe and belongs
// to one thread.
//
// Delivery works on a snapshot, so subscribing during delivery takes effect from the next send,
// and unsubscribing during delivery stops the slot before its turn comes. The slot list is
// shared with the tokens weakly, so a token outliving the signal cancels nothing, and a signal
// destroyed by one of its own subscribers finishes the delivery in progress safely.
template <typename... Args>
class Signal {
public:
    using Callback = std::function<void(const Args &...)>;

    Signal() = default;
    Signal(const Signal &) = delete;
    Signal &operator=(const Signal &) = delete;

    [[nodiscard]] Subscription connect(Callback callback)
    {
        auto slot = std::make_shared<Slot>(Slot{std::move(callback), true});
        m_state->connections.push_back(slot);
        std::weak_ptr<State> weakState = m_state;
        std::weak_ptr<Slot> weakSlot = slot;
        return Subscription([weakState, weakSlot] {
            const auto slot = weakSlot.lock();
            if (!slot)
                return;
            slot->active = false;
            if (const auto state = weakState.lock())
                std::erase(state->connections, slot);
        });
    }

    void send(const Args &...args) const
    {
        const auto state = m_state; // outlives this signal if a subscriber destroys it
        const auto snapshot = state->connections; // keeps each callback alive while it runs
        for (const auto &slot : snapshot) {
            if (slot->active)
                slot->callback(args...);
        }
    }

    bool hasSubscribers() const { return !m_state->connections.empty(); }
    std::size_t subscriberCount() const { return m_state->connections.size(); }

private:
    struct Slot {
        Callback callback;
        bool active = true;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> connections; // not "slots": Qt defines that word as a macro
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace Vorazar
