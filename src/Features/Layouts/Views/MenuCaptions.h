#pragma once

#include "Features/Layouts/WindowAction.h"

#include <QString>

// The texts the menu derives for its tiling row and caption row.
namespace Vorazar::MenuCaptions {

// "Temporarily unavailable" while tiling is switched off, else "Needs two windows" below two
// windows, else the count and " on this display".
QString tilingCountCaption(bool tilingAvailable, int tileableWindowCount);
// A tiling action with two or more windows: its short title, " · ", the count and " windows";
// every other case: the action's title.
QString captionTitle(WindowAction action, int tileableWindowCount);
// The tooltip of a glyph button: the title, and " · " with the shortcut text when there is one.
QString tooltip(WindowAction action, const QString &shortcutText);

} // namespace Vorazar::MenuCaptions
