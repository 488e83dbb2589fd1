/*
 * Checks the list of removable disks from the inside out: first the pure functions that turn
 * controller state into row and header texts, then the section with its buttons, and finally the
 * failure alert. The section runs against a real controller over simulated volumes, so a click
 * goes through the actions to the controller and returns as changed rows. An eject finishes only
 * when the virtual scheduler is advanced, and the section shows it only after the event loop has
 * run. Both steps are needed, in that order.
 */
#include "Features/DockPreviews/Views/FinderDiskSection.h"

#include "Features/DockPreviews/FinderDiskController.h"
#include "Platform/Sim/SimVolumes.h"
#include "Shared/VirtualScheduler.h"

#include <QApplication>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// The name serves as folder, label and id stem, so equal names give equal disks. The result of
// make() is used unchecked, which expects the name to be acceptable.
FinderDisk sectionDisk(const QString &name)
{
    return *FinderDisk::make(name + QStringLiteral("-uuid"), QUrl::fromLocalFile(QStringLiteral("/media/me/") + name),
                             name);
}

TEST(FinderDiskRowStateTest, FollowsTheController)
{
    const FinderDisk disk = sectionDisk(QStringLiteral("Stick"));
    const QString other = sectionDisk(QStringLiteral("Other")).id;
    struct Case {
        const char *what;
        std::optional<QString> ejectingID;
        QSet<QString> failed;
        QString status;
        bool failure;
        bool spinner;
        bool enabled;
    };
    // A disk's own eject decides its status line, then an earlier failure, then the path. An eject
    // of any disk disables the row, but another disk's eject leaves this row's text alone, so a
    // failure stays readable meanwhile.
    const Case cases[] = {
        {"idle", std::nullopt, {}, "/media/me/Stick", false, false, true},
        {"failed", std::nullopt, {disk.id}, "Couldn't eject. Try again.", true, false, true},
        {"this one ejecting", disk.id, {}, "Ejecting\u2026", false, true, false},
        {"another ejecting", other, {}, "/media/me/Stick", false, false, false},
        {"another ejecting, this failed", other, {disk.id}, "Couldn't eject. Try again.", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument says whether any eject is running, which in these cases is so exactly
        // when an id is given.
        const auto state = FinderDiskRowState::of(disk, c.ejectingID, c.failed, c.ejectingID.has_value());
        EXPECT_EQ(state.status, c.status);
        EXPECT_EQ(state.statusIsFailure, c.failure);
        EXPECT_EQ(state.showsSpinner, c.spinner);
        EXPECT_EQ(state.enabled, c.enabled);
    }
    const auto texts = FinderDiskRowState::of(disk, std::nullopt, {}, false);
    EXPECT_EQ(texts.openLabel, QStringLiteral("Open Stick in the file manager"));
    EXPECT_EQ(texts.ejectLabel, QStringLiteral("Eject Stick"));
    EXPECT_EQ(texts.ejectHelp,
              QStringLiteral(
                  "Eject Stick and other volumes on the same disk. If it is in use, close its files and try again."));
    EXPECT_EQ(texts.spinnerLabel, QStringLiteral("Ejecting Stick"));

    // The first argument stands for ejecting all, the second for any eject. A single eject
    // therefore disables the button but keeps its title; the title and spinner change only when
    // all are being ejected.
    EXPECT_EQ(FinderDiskHeaderState::of(false, false).title, QStringLiteral("Eject All"));
    EXPECT_TRUE(FinderDiskHeaderState::of(false, false).enabled);
    const auto single = FinderDiskHeaderState::of(false, true);
    EXPECT_EQ(single.title, QStringLiteral("Eject All"));
    EXPECT_FALSE(single.enabled);
    EXPECT_FALSE(single.showsSpinner);
    const auto all = FinderDiskHeaderState::of(true, true);
    EXPECT_EQ(all.title, QStringLiteral("Ejecting\u2026"));
    EXPECT_EQ(all.accessibleLabel, QStringLiteral("Ejecting all disks"));
    EXPECT_TRUE(all.showsSpinner);
    EXPECT_FALSE(all.enabled);
}

// The scheduler comes before the volumes that use it, and both before the controller, so they are
// destroyed in the reverse order. Sections made here call back into the fixture and must not
// outlive it; the tests keep them as locals.
class FinderDiskSectionTest : public ::testing::Test {
protected:
    FinderDiskSectionTest() { controller = FinderDiskController::create(volumes, scheduler); }

    void mount(int count)
    {
        for (int i = 1; i <= count; ++i) {
            const QString name = QStringLiteral("Disk %1").arg(i);
            volumes.mount(SimVolumes::removableVolume(QStringLiteral("/media/me/") + name, name, name + "-uuid"));
        }
        // Has the controller take up the new volumes before a section is built from it.
        controller->refresh(false);
    }

    std::unique_ptr<FinderDiskSection> section(double availableHeight = 400)
    {
        // Each action is noted and, for ejecting, passed on to the controller. Without that the
        // clicks would be counted but the rows would never change state.
        FinderDiskSection::Actions actions;
        actions.open = [this](const FinderDisk &disk) { opened.append(disk.name); };
        actions.eject = [this](const FinderDisk &disk) {
            ejected.append(disk.name);
            controller->eject(disk);
        };
        actions.ejectAll = [this] {
            ++ejectAllCount;
            controller->ejectAll();
        };
        auto view = std::make_unique<FinderDiskSection>(controller, actions, availableHeight);
        view->resize(440, view->sectionHeight());
        view->show();
        return view;
    }

    VirtualScheduler scheduler;
    SimVolumes volumes{&scheduler};
    std::shared_ptr<FinderDiskController> controller;
    QStringList opened;
    QStringList ejected;
    int ejectAllCount = 0;
};

TEST_F(FinderDiskSectionTest, Heights)
{
    mount(1);
    auto one = section();
    EXPECT_EQ(one->sectionHeight(), 91);
    EXPECT_EQ(one->rows().size(), 1);

    mount(4); // five disks
    auto five = section();
    // At this height the section stops growing and its list scrolls instead.
    EXPECT_EQ(five->sectionHeight(), 211);
    // The scroll range is known only after the layout has run.
    QApplication::processEvents();
    EXPECT_GT(five->list().verticalScrollBar()->maximum(), 0); // the list scrolls

    // The fraction is dropped, 120.5 to 120. With 500 available the content sets the limit again,
    // at 211.
    auto short_ = section(120.5);
    EXPECT_EQ(short_->sectionHeight(), 120);
    short_->setAvailableHeight(500);
    EXPECT_EQ(short_->sectionHeight(), 211);
}

TEST_F(FinderDiskSectionTest, ClicksAndTheEjectingState)
{
    mount(2);
    // Disk 1 will refuse after one second of virtual time and stay mounted. Until then its eject
    // remains in progress, which leaves room to examine that state.
    volumes.setEjectOutcome(QUrl::fromLocalFile(QStringLiteral("/media/me/Disk 1")),
                            SimVolumes::EjectOutcome::failedMounted, 1.0);
    auto view = section();
    ASSERT_EQ(view->rows().size(), 2);
    FinderDiskRow *first = view->rows()[0];

    // The empty space after the texts opens the disk; the eject button does not.
    const QRect open = first->openButton().rect();
    // Two points inside the right edge, well after the texts, yet still on the open button.
    QTest::mouseClick(&first->openButton(), Qt::LeftButton, {}, QPoint(open.right() - 2, open.center().y()));
    EXPECT_EQ(opened, QStringList{QStringLiteral("Disk 1")});
    QTest::mouseClick(&first->ejectButton(), Qt::LeftButton);
    EXPECT_EQ(ejected, QStringList{QStringLiteral("Disk 1")});
    EXPECT_EQ(opened.size(), 1);

    QApplication::processEvents(); // the section reads the controller on the next turn
    EXPECT_TRUE(first->state().showsSpinner);
    // The spinner takes the place of this row's eject button, while the other row keeps its own,
    // disabled.
    EXPECT_FALSE(first->ejectButton().isVisible());
    EXPECT_EQ(first->accessibleName(), QStringLiteral("Ejecting Disk 1"));
    for (FinderDiskRow *row : view->rows()) {
        EXPECT_FALSE(row->openButton().isEnabled());
        EXPECT_FALSE(row->ejectButton().isEnabled());
    }
    EXPECT_FALSE(view->ejectAllButton().isEnabled());
    EXPECT_EQ(view->headerState().title, QStringLiteral("Eject All"));
    // Disabled buttons swallow these clicks, so both counts must stay as they were.
    QTest::mouseClick(&view->rows()[1]->openButton(), Qt::LeftButton);
    QTest::mouseClick(&view->ejectAllButton(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(ejectAllCount, 0);

    // Refused while mounted: the failure shows until the next eject of it.
    scheduler.advance(1.0);
    QApplication::processEvents();
    ASSERT_EQ(view->rows().size(), 2);
    // Fetched again, since the update may have rebuilt the rows and left the old pointer invalid.
    first = view->rows()[0];
    EXPECT_EQ(first->state().status, QStringLiteral("Couldn't eject. Try again."));
    EXPECT_TRUE(first->state().statusIsFailure);
    EXPECT_TRUE(first->ejectButton().isEnabled());

    QTest::mouseClick(&view->ejectAllButton(), Qt::LeftButton);
    EXPECT_EQ(ejectAllCount, 1);
    QApplication::processEvents();
    EXPECT_EQ(view->headerState().title, QStringLiteral("Ejecting\u2026"));
    EXPECT_EQ(view->ejectAllButton().accessibleName(), QStringLiteral("Ejecting all disks"));
    // Starting a new eject clears the old failure at once, before its outcome is known.
    EXPECT_FALSE(view->rows()[0]->state().statusIsFailure);

    scheduler.advance(1.0);
    QApplication::processEvents();
    ASSERT_EQ(view->rows().size(), 1); // Disk 2 went; Disk 1 refused again
    EXPECT_EQ(view->headerState().title, QStringLiteral("Eject All"));
    EXPECT_TRUE(view->ejectAllButton().isEnabled());
    // Back to the height of a single disk.
    EXPECT_EQ(view->sectionHeight(), 91);
}

} // namespace
} // namespace Vorazar

namespace Vorazar {
namespace {

// The alert must return at once. A call that waited for an answer would never reach the search
// below, as nobody is there to press a button.
TEST(FinderDiskAlertTest, OpensAWarningWithoutWaiting)
{
    FinderDiskController::showFailureAlert({sectionDisk(QStringLiteral("Stick"))});
    QMessageBox *box = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Only visible boxes count, so one that was closed but not yet deleted is passed over.
        if (auto *candidate = qobject_cast<QMessageBox *>(widget); candidate && candidate->isVisible())
            box = candidate;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->text(), QStringLiteral("Couldn't eject Stick"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Vorazar couldn't confirm that these disks were ejected:\n\nStick\n\nThey are no longer "
                             "mounted. Check them in a disk utility and try ejecting them again."));
    // Leaves no open window behind for tests that run later.
    box->close();
}

} // namespace
} // namespace Vorazar
