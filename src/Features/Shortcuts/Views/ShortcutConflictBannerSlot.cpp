/*
 * Brings the slot in line with the pending shortcut change, and can be called repeatedly because
 * an unchanged change keeps its banner.
 */
#include "Features/Shortcuts/Views/ShortcutConflictBannerSlot.h"

#include "Features/Shortcuts/Views/ShortcutConflictBanner.h"
#include "Preferences/PreferencesStore.h"

#include <QLayout>
#include <QWidget>

namespace Vorazar {

void updateShortcutConflictBanner(QWidget &slot, ShortcutConflictBanner *&banner, PreferencesStore &preferences,
                                  const Platform::KeyboardLayout *keyboardLayout)
{
    const auto &change = preferences.lastShortcutChange.value();
    const bool shows = change && change->needsAttention();
    // The order of the test matters: *change is read only when shows is true, which implies that a
    // change exists.
    if (banner && (!shows || banner->change() != *change)) {
        delete banner; // a newer change replaces it
        banner = nullptr;
    }
    if (shows && !banner) {
        banner = new ShortcutConflictBanner(*change, preferences, keyboardLayout);
        slot.layout()->addWidget(banner);
    }
    slot.setVisible(shows);
}

} // namespace Vorazar
