#pragma once

class QWidget;

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

class PreferencesStore;
class ShortcutConflictBanner;

// Shows in `slot` (which has a layout) the banner of the store's pending shortcut change while it
// needs attention: a newer change replaces the banner, none hides the slot. `banner` is the one
// shown, null while none is.
void updateShortcutConflictBanner(QWidget &slot, ShortcutConflictBanner *&banner, PreferencesStore &preferences,
                                  const Platform::KeyboardLayout *keyboardLayout);

} // namespace Vorazar
