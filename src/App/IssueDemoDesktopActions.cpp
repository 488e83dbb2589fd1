/*
 * Carries out three separate desktop actions through Qt and the session bus, with no state shared
 * between them. Choosing a path blocks the caller until the dialog closes, and revealing a file
 * blocks it for at most two seconds.
 */
#include "App/IssueDemoDesktopActions.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

namespace Vorazar::IssueDemoDesktopActions {

std::optional<QString> chooseBundleCopyPath(const QString &proposedPath)
{
    // With no active window this is null, and the dialog opens without a parent.
    QWidget *window = QApplication::activeWindow();
    if (window) {
        window->raise();
        window->activateWindow();
    }
    QFileDialog panel(window, QStringLiteral("Save Vorazar Issue Demo"), QFileInfo(proposedPath).path());
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilter(QStringLiteral("ZIP archives (*.zip)"));
    // A name typed without a suffix gets one: "demo" comes back as "demo.zip".
    panel.setDefaultSuffix(QStringLiteral("zip"));
    panel.selectFile(QFileInfo(proposedPath).fileName());
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return panel.selectedFiles().first();
}

bool reveal(const QString &path)
{
    QDBusMessage showItems = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems expects URIs, so the plain path is converted first.
    showItems << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage answer = QDBusConnection::sessionBus().call(showItems, QDBus::Block, 2000);
    // An error or a timeout arrives as another message type and falls through to opening the
    // folder.
    if (answer.type() == QDBusMessage::ReplyMessage)
        return true;
    // No file manager service: the folder opens in whatever the desktop opens folders with.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).path()));
}

void copyToClipboard(const QString &text) { QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard); }

} // namespace Vorazar::IssueDemoDesktopActions
