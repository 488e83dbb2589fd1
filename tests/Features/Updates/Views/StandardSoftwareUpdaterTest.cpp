/*
 * Opens the updater's real offer dialog and answers it in three ways, by accepting, declining and
 * closing. Each time the text from the feed must appear unformatted, one answer must arrive, and
 * the dialog must be gone afterwards. Two helpers find the dialog among the top-level windows and
 * its buttons by their text.
 */
#include "Features/Updates/UpdateVersionDisplay.h"
#include "Features/Updates/Views/StandardSoftwareUpdater.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// Pending events run first, so a dialog whose opening was queued is found too. The result is null
// when no message box has the expected object name.
QMessageBox *openUpdaterDialog()
{
    QCoreApplication::processEvents();
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->objectName() == u"SoftwareUpdateDialog")
            return box;
    return nullptr;
}

QPushButton *dialogButton(QMessageBox &box, const QString &text)
{
    for (QAbstractButton *button : box.buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

} // namespace

TEST(StandardSoftwareUpdaterTest, TheOfferIsPlainTextAndAnsweredOnce)
{
    AppVersion installed;
    installed.version = u"2.0"_qs;
    installed.build = u"100"_qs;
    const UpdateVersionDisplay display(installed);
    const SoftwareUpdater::Interface interface = standardSoftwareUpdaterInterface(&display);

    struct Case {
        const char *name;
        QString button; // empty: the dialog is closed
        QList<bool> answers;
    };
    for (const Case &c : {Case{"installed", u"Install Update"_qs, {true}}, Case{"declined", u"Not Now"_qs, {false}},
                          Case{"closed", QString(), {false}}}) {
        SCOPED_TRACE(c.name);
        QList<bool> answers;
        interface.offer(AppcastItem{}, u"<b>3.0</b>"_qs, [&answers](bool accepted) { answers << accepted; });
        // QPointer turns null when the dialog is destroyed, which is how its removal is noticed
        // below.
        QPointer<QMessageBox> box = openUpdaterDialog();
        ASSERT_TRUE(box);
        bool plain = false;
        for (const QLabel *label : box->findChildren<QLabel *>())
            plain = plain || (label->text().contains(u"<b>3.0</b>") && label->textFormat() == Qt::PlainText);
        EXPECT_TRUE(plain) << "feed texts show as plain text";
        if (c.button.isEmpty()) {
            box->close();
        } else {
            QPushButton *button = dialogButton(*box, c.button);
            ASSERT_NE(button, nullptr);
            button->click();
        }
        // Processing events does not deliver deferred deletions made outside an event loop, so
        // they are sent explicitly here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(box) << "the dialog goes once answered";
        // Comparing the whole list catches a second answer as well as a wrong one, for instance
        // one from the click and another as the dialog closes.
        EXPECT_EQ(answers, c.answers);
    }
}
