#pragma once

namespace Vorazar {

// Makes assistive tools see each switcher card as one container (named by the window's label,
// selected while it is the selection, with a "Close <title>" action when closable) holding its
// open button and, while shown, its close button. Safe to call more than once.
void installSwitcherCardAccessibility();

} // namespace Vorazar
