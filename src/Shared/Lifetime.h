#pragma once

#include <memory>

namespace Vorazar {

// Whether an object that is not a QObject is still there, for the callbacks and tasks that may
// run after it is gone (a QObject is watched with QPointer instead). The object keeps a Lifetime
// member; whatever outlives it keeps a Token and does nothing once the token has expired. The
// lifetime ends when the member goes, or earlier with end(): a destructor that ends it first lets
// the tasks its stops resume find the object gone. Main thread only.
//
//   Lifetime m_lifetime;                                 // a member of the object
//   scheduler.after(1, [this, alive = Lifetime::Token(m_lifetime)] {
//       if (!alive.expired())
//           refresh();
//   });
class Lifetime {
public:
    class Token {
    public:
        Token() = default; // expired
        Token(const Lifetime &lifetime)
            : m_marker(lifetime.m_marker)
        {
        }

        bool expired() const { return m_marker.expired(); }

    private:
        std::weak_ptr<const int> m_marker;
    };

    Lifetime() = default;
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;

    // Every token expires now, before the object goes.
    void end() { m_marker.reset(); }
    bool hasEnded() const { return m_marker == nullptr; }

private:
    std::shared_ptr<const int> m_marker = std::make_shared<const int>(0);
};

} // namespace Vorazar
