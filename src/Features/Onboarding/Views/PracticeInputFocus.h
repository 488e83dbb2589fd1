#pragma once

class QWidget;

namespace Vorazar {

// Whether the configuration panel holds the keys itself, so practice keys must pass: a modal
// window or a popup (a picker's open list) is up, none of ours is active, the active one shows a
// window-modal child, or the focused widget takes text.
bool practiceInputBlocked(const QWidget *modalWidget, const QWidget *popupWidget, const QWidget *activeWindow,
                          const QWidget *focusWidget);
// The same for the application's current windows and focus.
bool practiceConfigurationInputBlocked();

} // namespace Vorazar
