#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/EnumCases.h"

#include <QString>

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// The layouts an application's own Window-menu tiling items can perform. The declaration order
// is the order of resolution.
enum class NativeWindowLayoutCommand {
    fill,
    center,
    leftHalf,
    rightHalf,
    topHalf,
    bottomHalf,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
};

inline constexpr std::size_t nativeWindowLayoutCommandCount = 10;
inline constexpr std::array<NativeWindowLayoutCommand, nativeWindowLayoutCommandCount> allNativeWindowLayoutCommands =
    enumCases<NativeWindowLayoutCommand, nativeWindowLayoutCommandCount>();

// The window action the command performs: fill maximizes, the others keep their name.
WindowAction windowAction(NativeWindowLayoutCommand command);
// The inverse; none for an action no native item performs (quarters, thirds, split cycles,
// tilings, display moves, hiding).
std::optional<NativeWindowLayoutCommand> nativeWindowLayoutCommand(WindowAction action);

QString toString(NativeWindowLayoutCommand command);
size_t qHash(NativeWindowLayoutCommand command, size_t seed = 0) noexcept;
void PrintTo(NativeWindowLayoutCommand command, std::ostream *os);

} // namespace Vorazar
