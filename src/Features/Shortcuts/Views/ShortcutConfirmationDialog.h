#pragma once

#include "Features/Shortcuts/ShortcutPreset.h"

#include <QString>

#include <functional>

class QMessageBox;
class QPushButton;
class QWidget;

namespace Vorazar {

// The confirmations the shortcut pages ask before they replace bindings: a window-modal dialog
// with a destructive button and Cancel, its title always shown. Main thread only.
struct ShortcutConfirmation {
    QString title;
    QString message;
    QString confirmTitle;
    bool confirmEnabled = true;

    // "Apply <preset> shortcuts?" with the preset message and "Apply Preset".
    static ShortcutConfirmation preset(ShortcutPreset preset);
    // "Restore the default shortcuts?" with "Restore Defaults".
    static ShortcutConfirmation restoreDefaults();
};

// Opens the dialog on `parent`; `finished` hears, once, whether the destructive button closed it
// (Cancel, Escape and closing the window all say false). The dialog deletes itself afterwards.
QMessageBox *openShortcutConfirmation(QWidget &parent, const ShortcutConfirmation &confirmation,
                                      std::function<void(bool confirmed)> finished);
// The destructive button of a dialog that openShortcutConfirmation() made.
QPushButton *shortcutConfirmationButton(const QMessageBox &dialog);

// "1 <kind> match · 2 apps to review": the count line of a page's shortcut checks.
QString shortcutChecksCount(qsizetype systemMatches, qsizetype appsToReview, const QString &systemKind);

} // namespace Vorazar
