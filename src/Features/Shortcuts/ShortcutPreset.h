#pragma once

#include "Features/Shortcuts/ShortcutAssignment.h"

#include <QString>
#include <QStringView>

#include <array>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// A whole set of window-action bindings in the manner of a familiar window manager. The raw value
// is the case name.
enum class ShortcutPreset {
    vorazar,
    rectangleClassic,
    rectangleRecommended,
    magnet,
    vimHJKL,
};

inline constexpr std::array allShortcutPresets{ShortcutPreset::vorazar, ShortcutPreset::rectangleClassic,
                                               ShortcutPreset::rectangleRecommended, ShortcutPreset::magnet,
                                               ShortcutPreset::vimHJKL};

std::optional<ShortcutPreset> shortcutPresetFromRawValue(QStringView rawValue);
QString rawValue(ShortcutPreset preset);
QString toString(ShortcutPreset preset); // same as rawValue
// "Vorazar Defaults", "Rectangle (Spectacle Classic)", "Rectangle (Recommended)", "Magnet",
// "Vim Navigation (HJKL)".
QString title(ShortcutPreset preset);

// The 31 default window-action bindings: every shortcut-assignable action; the split cycles have
// none.
const WindowActionShortcuts &defaultWindowActionShortcuts();

// A preset's bindings (the defaults for vorazar); actions missing from it are unbound by it.
const WindowActionShortcuts &presetShortcuts(ShortcutPreset preset);

void PrintTo(ShortcutPreset preset, std::ostream *os);

} // namespace Vorazar
