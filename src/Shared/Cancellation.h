#pragma once

#include <functional>
#include <memory>
#include <stop_token>

namespace Vorazar {

// Cancellation is std::stop_source / std::stop_token: a service keeps a stop_source, hands out its
// token, and stop() requests the stop. Callbacks run synchronously inside request_stop(), on the
// thread that calls it: on the main thread, like everything else that touches services.

// Keeps a callback registered on a stop token; dropping or reset() unregisters it. The callback
// runs at most once: at registration when the token is already stopped, else when it stops.
// It may drop its own registration while it runs.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::stop_token token, std::function<void()> callback)
    {
        if (token.stop_possible() && callback)
            m_callback = std::make_unique<std::stop_callback<Invoke>>(std::move(token), Invoke{std::move(callback)});
    }

    CancellationRegistration(CancellationRegistration &&) noexcept = default;
    CancellationRegistration &operator=(CancellationRegistration &&) noexcept = default;

    void reset() { m_callback.reset(); }
    bool isRegistered() const { return m_callback != nullptr; }

private:
    struct Invoke {
        std::function<void()> callback;
        // Moved to the stack first: the callback may destroy the registration that holds it.
        void operator()()
        {
            auto run = std::move(callback);
            run();
        }
    };

    std::unique_ptr<std::stop_callback<Invoke>> m_callback;
};

[[nodiscard]] inline CancellationRegistration onCancellation(std::stop_token token, std::function<void()> callback)
{
    return CancellationRegistration(std::move(token), std::move(callback));
}

// A stop source of its own that also stops when a parent token does: one request's cancel beside
// its service's stop().
class LinkedCancellation {
public:
    explicit LinkedCancellation(std::stop_token parent = {})
        : m_link(std::move(parent), [source = m_source]() mutable { source.request_stop(); })
    {
    }

    void cancel() { m_source.request_stop(); }
    bool isCancelled() const { return m_source.stop_requested(); }
    std::stop_token token() const { return m_source.get_token(); }

private:
    std::stop_source m_source;
    CancellationRegistration m_link;
};

} // namespace Vorazar
