#pragma once

#include <cstdint>

namespace Vorazar {

// Raw modifier-flag bits in the event-flag layout: what bindings store and what pointer events
// and the modifier state carry.
namespace ModifierFlag {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
inline constexpr std::uint64_t help = 0x400000;
inline constexpr std::uint64_t function = 0x800000;
// The four bits every comparison, display and conversion of a binding looks at.
inline constexpr std::uint64_t shortcutMask = shift | control | option | command;
} // namespace ModifierFlag

} // namespace Vorazar
