#pragma once

#include "Platform/KeyboardTap.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace Vorazar::Platform {

struct LocalKeyMonitorReference {
    std::uint64_t value = 0;

    bool isValid() const { return value != 0; }
    bool operator==(const LocalKeyMonitorReference &) const = default;
};

// The key events this application's own windows receive, heard before the focused control: a
// monitor's verdict is true to let the event go on, false to swallow it. Keys typed while
// another program is active never arrive here. Main thread only; monitors are called from the
// event loop, never inside a call to this interface.
class LocalKeyMonitor {
public:
    using Handler = std::function<bool(KeyEventType type, const KeyEventRecord &event)>;

    virtual ~LocalKeyMonitor();

    // Monitors hear the types whose bits are in `eventMask`, the newest first; a swallowed event
    // reaches no later monitor.
    virtual LocalKeyMonitorReference addMonitor(std::uint64_t eventMask, Handler handler) = 0;
    // Unknown references are ignored.
    virtual void removeMonitor(LocalKeyMonitorReference monitor) = 0;

    // Whether one of this application's windows has the keyboard focus.
    virtual bool isApplicationActive() const = 0;

    // While on and this application is active, combinations another program holds come to our
    // window as well. It lets go whenever the application stops being active and takes the
    // keyboard again only once it is active once more, so keys typed in another program are
    // never taken. When the keyboard cannot be taken (another program holds it), holding ends
    // and `refused` is called, possibly before this returns.
    virtual void setHoldsKeyboard(bool holds, std::function<void()> refused) = 0;
};

// The monitors of one LocalKeyMonitor, for its implementations: references never reused, events
// handed newest first.
class LocalKeyMonitorTable {
public:
    LocalKeyMonitorReference add(std::uint64_t eventMask, LocalKeyMonitor::Handler handler)
    {
        const std::uint64_t reference = ++m_lastReference;
        m_monitors.emplace(reference, Monitor{eventMask, std::move(handler)});
        return {reference};
    }
    void remove(LocalKeyMonitorReference monitor) { m_monitors.erase(monitor.value); }
    bool isEmpty() const { return m_monitors.empty(); }
    std::size_t size() const { return m_monitors.size(); }

    // False once a monitor swallows the event. A handler may remove monitors, so the table is
    // read afresh for each one.
    bool deliver(KeyEventType type, const KeyEventRecord &event) const
    {
        std::vector<std::uint64_t> references;
        for (auto it = m_monitors.rbegin(); it != m_monitors.rend(); ++it)
            references.push_back(it->first);
        for (const std::uint64_t reference : references) {
            const auto it = m_monitors.find(reference);
            if (it == m_monitors.end() || !(it->second.mask & keyEventMaskBit(type)))
                continue;
            const LocalKeyMonitor::Handler handler = it->second.handler;
            if (!handler(type, event))
                return false;
        }
        return true;
    }

private:
    struct Monitor {
        std::uint64_t mask = 0;
        LocalKeyMonitor::Handler handler;
    };
    std::map<std::uint64_t, Monitor> m_monitors;
    std::uint64_t m_lastReference = 0;
};

// The system's alert sound.
class AlertSound {
public:
    virtual ~AlertSound();
    virtual void play() = 0;
};

} // namespace Vorazar::Platform
