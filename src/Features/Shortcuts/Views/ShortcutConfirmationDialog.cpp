/*
 * Builds the modal question asked before shortcut bindings are replaced, and the text that sums up
 * shortcut checks. A ShortcutConfirmation carries only wording and whether the confirm button is
 * enabled; openShortcutConfirmation() turns it into a QMessageBox and reports the answer through a
 * callback. The confirm button is remembered on the dialog itself, which is how
 * shortcutConfirmationButton() finds it again.
 */
#include "Features/Shortcuts/Views/ShortcutConfirmationDialog.h"

#include <QMessageBox>
#include <QPushButton>

namespace Vorazar {

namespace {

const char *const confirmButtonProperty = "vorazarShortcutConfirm";

} // namespace

ShortcutConfirmation ShortcutConfirmation::preset(ShortcutPreset preset)
{
    return {QStringLiteral("Apply %1 shortcuts?").arg(Vorazar::title(preset)),
            QStringLiteral("Custom layout combinations will be replaced with this preset. Any command bindings that "
                           "conflict will be cleared. Use Undo in the banner to restore the previous bindings."),
            QStringLiteral("Apply Preset"), true};
}

ShortcutConfirmation ShortcutConfirmation::restoreDefaults()
{
    return {QStringLiteral("Restore the default shortcuts?"),
            QStringLiteral("Custom layout combinations will be replaced with Vorazar defaults. Any command bindings "
                           "that conflict will be cleared. Use Undo in the banner to restore the previous bindings."),
            QStringLiteral("Restore Defaults"), true};
}

QMessageBox *openShortcutConfirmation(QWidget &parent, const ShortcutConfirmation &confirmation,
                                      std::function<void(bool confirmed)> finished)
{
    auto *dialog = new QMessageBox(&parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setText(confirmation.title);
    dialog->setWindowTitle(confirmation.title);
    dialog->setInformativeText(confirmation.message);
    QPushButton *confirm = dialog->addButton(confirmation.confirmTitle, QMessageBox::DestructiveRole);
    confirm->setEnabled(confirmation.confirmEnabled);
    // A plain QMessageBox has no member for this button, so a dynamic property holds it as a
    // QObject pointer. A dialog without the property yields null in shortcutConfirmationButton().
    dialog->setProperty(confirmButtonProperty, QVariant::fromValue(static_cast<QObject *>(confirm)));
    QPushButton *cancel = dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel takes both Return and Escape, so a reflex key press replaces no bindings.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    QObject::connect(dialog, &QMessageBox::finished, dialog, [dialog, confirm, finished = std::move(finished)] {
        const bool confirmed = dialog->clickedButton() == confirm;
        // deleteLater() waits for the event loop, so the dialog still exists while the callback
        // runs.
        dialog->deleteLater();
        if (finished)
            finished(confirmed);
    });
    dialog->open();
    return dialog;
}

QPushButton *shortcutConfirmationButton(const QMessageBox &dialog)
{
    return qobject_cast<QPushButton *>(dialog.property(confirmButtonProperty).value<QObject *>());
}

QString shortcutChecksCount(qsizetype systemMatches, qsizetype appsToReview, const QString &systemKind)
{
    // Only a count of exactly 1 takes the singular: 0 and 1 give "0 <kind> matches · 1 app to
    // review".
    return QStringLiteral("%1 %2 %3 \u00B7 %4 %5 to review")
        .arg(systemMatches)
        .arg(systemKind, QLatin1String(systemMatches == 1 ? "match" : "matches"))
        .arg(appsToReview)
        .arg(QLatin1String(appsToReview == 1 ? "app" : "apps"));
}

} // namespace Vorazar
