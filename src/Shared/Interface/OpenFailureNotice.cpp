/*
 * Shows a warning box for a failed open, with the failure's message, its folder and a button that
 * copies the folder's path. The overload taking an optional failure forwards to the one that
 * builds the box.
 */
#include "Shared/Interface/OpenFailureNotice.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace Vorazar {

QMessageBox *presentOpenFailure(QWidget &near, const OpenFailure &failure, std::function<void(const QString &)> copy)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Could Not Open"), failure.message,
                                QMessageBox::Ok, near.window());
    box->setObjectName(QStringLiteral("openFailure"));
    // The box frees itself once closed, so the returned pointer is valid only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setInformativeText(QStringLiteral("The folder is %1").arg(failure.folder));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *copyPath = box->addButton(QStringLiteral("Copy Path"), QMessageBox::ActionRole);
    copyPath->setObjectName(QStringLiteral("copyPath"));
    // An action button closes the box as well; the path goes to the clipboard first.
    QObject::connect(copyPath, &QPushButton::clicked, box, [folder = failure.folder, copy = std::move(copy)] {
        // A supplied `copy` function replaces the system clipboard.
        if (copy)
            copy(folder);
        else
            QGuiApplication::clipboard()->setText(folder, QClipboard::Clipboard);
    });
    box->setDefaultButton(QMessageBox::Ok);
    // open() returns at once instead of waiting for an answer, so the caller carries on while the
    // box is up.
    box->open();
    return box;
}

QMessageBox *presentOpenFailure(QWidget &near, const std::optional<OpenFailure> &failure,
                                std::function<void(const QString &)> copy)
{
    // Without a failure no box is made and the result is null.
    return failure ? presentOpenFailure(near, *failure, std::move(copy)) : nullptr;
}

} // namespace Vorazar
