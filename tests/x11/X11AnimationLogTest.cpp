/*
 * Runs one left-half placement of an xterm on an X server and checks that its events can be read
 * back from disk. The window service reports to the diagnostics, which write through the launch
 * sink into the JSON lines file; the store then loads events through a reader made from that same
 * sink. The refresh comes after the placement's completion, since the finishing event is logged no
 * sooner than the transition ends.
 */
#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Features/Diagnostics/AnimationLogLaunchSink.h"
#include "Features/Diagnostics/AnimationLogReader.h"
#include "Features/Diagnostics/AnimationLogStore.h"
#include "Features/Diagnostics/WindowTransitionSummary.h"
#include "Shared/JsonLinesLogSink.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace Vorazar;

namespace {

// The animation event log of a real placement, written to a JSON lines file and read back.
class X11AnimationLogTest : public X11WindowServiceFixture<QtScheduler> {
protected:
    // Members are destroyed in reverse order, so each log object goes before the one it was built
    // on, and the folder goes last.
    QTemporaryDir folder;
    std::unique_ptr<JsonLinesLogSink> fileLog;
    std::unique_ptr<AnimationLogLaunchSink> animationLog;
    std::unique_ptr<AnimationDiagnostics> diagnostics;
};

TEST_F(X11AnimationLogTest, ReaderListsThePlacementOfAnXterm)
{
    ASSERT_TRUE(folder.isValid());
    // A new temporary folder has no vorazar subfolder and the test makes none, so the later check
    // for the file also covers the folder's creation.
    fileLog = std::make_unique<JsonLinesLogSink>(folder.filePath(QStringLiteral("vorazar/log.jsonl")));
    animationLog = std::make_unique<AnimationLogLaunchSink>(*fileLog);
    diagnostics = std::make_unique<AnimationDiagnostics>(*animationLog);
    WindowManagerService::Collaborators collaborators;
    collaborators.animationDiagnostics = diagnostics.get();
    makeService(std::move(collaborators));

    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
        << desktop.describeWindows().toStdString();

    std::optional<bool> finished;
    ASSERT_TRUE(service->perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX,
                                 [&finished](bool succeeded) { finished = succeeded; }));
    // Success and failure both give finished a value; a failed placement is left to the summary's
    // placementFailures.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return finished.has_value(); }, 10000));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(fileLog->filePath()));

    InMemoryUserDefaults storeDefaults;
    AnimationLogStore store(storeDefaults, {}, AnimationLogReader::loader(*animationLog));
    store.refresh();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !store.isLoading.value(); }, 10000));
    EXPECT_EQ(store.errorMessage.value(), std::nullopt);
    EXPECT_FALSE(store.currentLaunchOnly.value()); // read from the file, not this launch's copy
    ASSERT_FALSE(store.events.value().isEmpty());
    const AnimationLogEvent &newest = store.events.value().first();
    EXPECT_EQ(newest.name, "transition_finished");
    // The shared id ties the event from the file to the report of this very placement.
    EXPECT_EQ(newest.details.value(QStringLiteral("transition_id")),
              reports.first().diagnosticDetails().value(QStringLiteral("transition_id")))
        << newest.copyText().toStdString();
    EXPECT_EQ(store.summary().transitions, 1);
    EXPECT_EQ(store.summary().placementFailures, 0);
}

} // namespace
