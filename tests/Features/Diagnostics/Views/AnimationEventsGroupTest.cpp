/*
 * Shows the Diagnostics page in a real window and follows its animation events group from
 * collapsed to expanded and back. Events go into a launch log, the page receives that log through
 * the fixture's services, and the section builds its store and reads the log only once it has been
 * expanded. The second test leaves the log out and expects no group at all.
 */
#include "Features/Diagnostics/Views/DiagnosticsPageFixture.h"

#include "Features/Diagnostics/AnimationLogLaunchSink.h"
#include "Features/Diagnostics/AnimationLogStore.h"
#include "Features/Diagnostics/AnimationLogTestSupport.h"
#include "Features/Settings/Views/AnimationLogSection.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Shared/InMemoryLogSink.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class AnimationEventsGroupTest : public DiagnosticsPageFixture {
protected:
    // The Diagnostics page, shown in a window of its own.
    QWidget &openDiagnostics()
    {
        page = std::make_unique<DiagnosticsSettingsView>(services(), settings);
        page->resize(900, 1400);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return *page;
    }
    SettingsDisclosureGroup *group() const
    {
        // The cast passes null through, so a page without the group gives null here, which the
        // second test relies on.
        return dynamic_cast<SettingsDisclosureGroup *>(page->findChild<QWidget *>(QStringLiteral("animationEvents")));
    }
    // Dereferences the group, so a test must first assert that the group exists.
    AnimationLogSection *section() const { return dynamic_cast<AnimationLogSection *>(&group()->content()); }
    std::optional<QString> text(const char *name) const
    {
        const auto *label = section()->findChild<QLabel *>(QString::fromLatin1(name));
        // A hidden label counts as absent, so a test sees only the text a user could see.
        return label && label->isVisible() ? std::optional(label->text()) : std::nullopt;
    }

    InMemoryLogSink systemLog;
    // Built on systemLog, so it has to be declared after it; the page comes last and is destroyed
    // before the log it shows.
    AnimationLogLaunchSink launchLog{systemLog};
    std::unique_ptr<QWidget> page;
};

TEST_F(AnimationEventsGroupTest, DiagnosticsPageHoldsTheCollapsedGroupThatListsEventsOnceExpanded)
{
    // Must be set before the page is opened, because the services take the pointer's value at that
    // moment.
    animationLog = &launchLog;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The older record is written first, so the later check for newest first cannot pass merely by
    // keeping the order of writing.
    launchLog.write(animationRecord(now.addSecs(-60), failureMessage()));
    launchLog.write(animationRecord(now.addSecs(-1), finishedMessage()));

    openDiagnostics();
    ASSERT_TRUE(group());
    EXPECT_FALSE(group()->isExpanded());
    AnimationLogSection *events = section();
    ASSERT_TRUE(events);
    EXPECT_FALSE(events->isVisible());
    EXPECT_FALSE(events->isAppeared()) << "collapsed, the section does not refresh";
    // No store exists before the first expansion, so a collapsed group reads nothing from the log.
    EXPECT_EQ(events->store(), nullptr);

    group()->arrow().click();
    EXPECT_TRUE(events->isVisible());
    EXPECT_TRUE(events->isAppeared());
    ASSERT_TRUE(events->store());
    // The reader runs on the log's own thread.
    QTRY_COMPARE_WITH_TIMEOUT(events->store()->events.value().size(), 2, 5000);
    EXPECT_EQ(events->store()->events.value().front().name, QStringLiteral("transition_finished")) << "newest first";
    // The label may not be visible yet while this polls; the empty fallback then simply fails to
    // match, and polling continues.
    QTRY_COMPARE_WITH_TIMEOUT(text("eventCount").value_or(QString()), QStringLiteral("2 logged events"), 5000);
    EXPECT_EQ(events->store()->clearedThrough.value(), std::nullopt);

    // Clearing keeps its mark in the settings defaults.
    events->clearEvents();
    EXPECT_TRUE(events->store()->events.value().isEmpty());
    EXPECT_TRUE(defaults.contains(QString::fromLatin1(AnimationLogStore::clearedThroughKey)));

    group()->arrow().click();
    EXPECT_FALSE(events->isVisible());
    EXPECT_FALSE(events->isAppeared()) << "collapsing stops the refresh loop";
}

TEST_F(AnimationEventsGroupTest, WithoutAnAnimationLogThePageHasNoGroup)
{
    // The fixture leaves animationLog null, and that is what keeps the group off the page.
    openDiagnostics();
    EXPECT_FALSE(group());
}

} // namespace
