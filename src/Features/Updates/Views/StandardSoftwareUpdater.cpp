/*
 * Supplies the dialogs and settings with which the application's SoftwareUpdater is made. The
 * factory copies the environment and, for each setup it is given, fills the options and attaches
 * the standard interface. That interface offers an update through a non-blocking message box that
 * reports one answer, and shows other messages in a box of their own.
 */
#include "Features/Updates/Views/StandardSoftwareUpdater.h"

#include "Features/Updates/UpdateVersionDisplay.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <unistd.h>

namespace Vorazar {

namespace {

QMessageBox *updaterMessageBox(QMessageBox::Icon icon, const QString &text, const QString &details)
{
    // The box has no parent to delete it, so the delete-on-close attribute below is what frees it.
    auto *box = new QMessageBox(icon, QStringLiteral("Software Update"), text);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(details);
    // Feed texts stay plain: the informative text has no format of its own, so it is escaped.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("SoftwareUpdateDialog"));
    return box;
}

} // namespace

SoftwareUpdater::Interface standardSoftwareUpdaterInterface(const UpdateVersionDisplay *versionDisplay)
{
    SoftwareUpdater::Interface interface;
    // The display pointer is kept for later offers, so it must stay valid as long as the
    // interface. Null is allowed and drops the "you have" part.
    interface.offer = [versionDisplay](const AppcastItem &, const QString &offerText,
                                       std::function<void(bool)> answer) {
        const QString installed = versionDisplay ? versionDisplay->formatInstalledVersion() : QString();
        QMessageBox *box = updaterMessageBox(
            QMessageBox::Information, QStringLiteral("A new version of Vorazar is available."),
            installed.isEmpty()
                ? QStringLiteral("Vorazar %1 is available. Install it now?").arg(offerText)
                : QStringLiteral("Vorazar %1 is available (you have %2). Install it now?").arg(offerText, installed));
        QPushButton *install = box->addButton(QStringLiteral("Install Update"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
        box->setDefaultButton(install);
        // Answered once: by a button, or as "not now" when the dialog goes another way.
        auto answered = std::make_shared<bool>(false);
        // exchange() returns the old flag while setting it: the first click gets false and
        // answers, and the later destroyed signal gets true and stays silent.
        QObject::connect(box, &QMessageBox::buttonClicked, box, [answer, answered, install](QAbstractButton *button) {
            if (std::exchange(*answered, true))
                return;
            answer(button == install);
        });
        // Uses nothing of the box, which is being torn down when this runs.
        QObject::connect(box, &QObject::destroyed, [answer, answered] {
            if (!std::exchange(*answered, true))
                answer(false);
        });
        box->open();
    };
    interface.inform = [](const QString &message) {
        // The icon depends on this exact opening, so the text passed in for an up-to-date result
        // must keep it or it shows as a warning.
        const bool failed = !message.startsWith(u"You're up to date");
        updaterMessageBox(failed ? QMessageBox::Warning : QMessageBox::Information, message, QString())->open();
    };
    return interface;
}

SoftwareUpdaterFactory standardSoftwareUpdaterFactory(StandardSoftwareUpdaterEnvironment environment)
{
    return [environment](const SoftwareUpdaterSetup &setup) -> std::unique_ptr<SoftwareUpdaterInterface> {
        SoftwareUpdater::Options options;
        options.setup = setup;
        // Copying the environment copies its references, so this address and the scheduler's are
        // those of the caller's objects, not of something inside the lambda.
        options.defaults = &environment.defaults;
        options.scheduler = &environment.scheduler;
        options.cacheHome = environment.cacheHome;
        options.bundleIdentifier = environment.bundleIdentifier;
        options.runningAsRoot = ::geteuid() == 0;
        options.installer = runUpdateInstaller;
        options.relaunch = environment.relaunch;
        options.interface = standardSoftwareUpdaterInterface(setup.versionDisplay);
        options.log = environment.log;
        return std::make_unique<SoftwareUpdater>(std::move(options));
    };
}

} // namespace Vorazar
