#pragma once

// Free of xcb headers: other folders may include it.

#include "Platform/SymbolicHotKeys.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace Vorazar {

class X11Connection;
class X11KeyboardLayout;
struct X11GrabCombination;

// The hot keys in force on an X display: the combinations other clients hold as passive grabs on
// the root, found by a probe on a connection of its own (see X11HotKeyProbe). Every key position
// of the keymap, modifier keys left out, is tried with every non-empty set of Shift, Control, Alt
// and Super, so a combination chosen later is judged from the kept list at once. Each held
// combination is named "another program's shortcut".
//
// X keeps no stored table of system hot keys and no menu key equivalents, and the desktop's
// built-in hot keys of other systems do not apply: those reads are all absent.
//
// The answer is kept until invalidate() or a keymap change that moves a key position to another
// keycode; the next read probes again. (XKB reports a new keymap whenever the core keyboard's
// source device changes, mostly with the same keys: those reloads keep the answer.)
class X11SymbolicHotKeys final : public Platform::SymbolicHotKeys {
public:
    // The combinations our own connections hold right now (grabs of another connection of ours
    // would read as held). Those connections must have no release in flight: it would read as held.
    using OwnGrabs = std::function<std::set<X11GrabCombination>()>;

    inline static const QString heldName = QStringLiteral("another program's shortcut");

    // `connection` is the probe's own; `layout` (started) gives the keymap.
    X11SymbolicHotKeys(std::unique_ptr<X11Connection> connection, const X11KeyboardLayout &layout, OwnGrabs ownGrabs);
    ~X11SymbolicHotKeys() override;
    X11SymbolicHotKeys(const X11SymbolicHotKeys &) = delete;
    X11SymbolicHotKeys &operator=(const X11SymbolicHotKeys &) = delete;

    std::optional<QVariantMap> storedHotKeys() const override { return std::nullopt; }
    std::expected<QList<Platform::SymbolicHotKeyInForce>, Platform::SymbolicHotKeysError> hotKeysInForce() override;
    std::optional<QVariantMap> globalKeyEquivalents() const override { return std::nullopt; }
    std::optional<QVariantMap> applicationKeyEquivalents() const override { return std::nullopt; }
    bool systemTablesApply() const override { return false; }
    void invalidate() override { m_cached.reset(); }

    // How many probes have run, and the requests the last one sent, for tests and benchmarks.
    int probes() const { return m_probes; }
    std::size_t lastProbeRequests() const { return m_lastProbeRequests; }

private:
    std::unique_ptr<X11Connection> m_connection;
    const X11KeyboardLayout &m_layout;
    OwnGrabs m_ownGrabs;
    std::optional<QList<Platform::SymbolicHotKeyInForce>> m_cached;
    std::map<std::uint8_t, std::uint16_t> m_probedPositions; // keycode -> key position, as probed
    int m_probes = 0;
    std::size_t m_lastProbeRequests = 0;
};

} // namespace Vorazar
