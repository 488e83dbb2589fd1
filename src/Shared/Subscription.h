#pragma once

#include <functional>
#include <utility>

namespace Vorazar {

// Keeps one subscription alive; destroying (or cancelling) it unsubscribes. Move-only.
// Cancelling is idempotent and safe after the publisher is gone or while it is delivering.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }
    Subscription(Subscription &&other) noexcept
        : m_cancel(std::exchange(other.m_cancel, nullptr))
    {
    }
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        // Taken out before the call: the cancel action may destroy or reassign this token.
        if (auto action = std::exchange(m_cancel, nullptr))
            action();
    }
    bool isActive() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

} // namespace Vorazar
