#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace Vorazar::Platform {

// Where a flags-changed monitor listens: `global` while other applications are active, `local`
// while this one is. A desktop that cannot tell them apart reports every change to the global
// monitors only, so a pair never hears one change twice.
enum class ModifierMonitorScope {
    global,
    local,
};

struct ModifierMonitorReference {
    std::uint64_t value = 0;

    bool isValid() const { return value != 0; }
    bool operator==(const ModifierMonitorReference &) const = default;
};

// The keyboard's modifier keys, in the event-flag layout (ModifierFlag). Main thread
// only; handlers run on it, from the event loop.
class ModifierState {
public:
    using Handler = std::function<void(std::uint64_t flags)>;

    virtual ~ModifierState() = default;

    // The modifiers held (and Caps Lock locked) now.
    virtual std::uint64_t currentFlags() const = 0;

    // A monitor of flags-changed events; none when the system refuses it.
    virtual std::optional<ModifierMonitorReference> addMonitor(ModifierMonitorScope scope, Handler handler) = 0;
    // Unknown references are ignored.
    virtual void removeMonitor(ModifierMonitorReference monitor) = 0;
};

} // namespace Vorazar::Platform
