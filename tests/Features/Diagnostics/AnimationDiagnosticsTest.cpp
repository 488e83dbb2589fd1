/*
 * Checks how animation events become log messages: which events are selected, what their JSON
 * payload holds and how record writes them to a sink. Events are made by small helpers or taken
 * from a WindowTransitionReport, then go through the static functions isRecorded, isFailure and
 * payload, or through an AnimationDiagnostics object that adds level, category and timestamp. The
 * environment comes from a callback that runs on the first record and is then shared by later
 * ones, also across threads. An in-memory sink lets the tests read back what was written.
 */
#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "GermanLocale.h"
#include "Shared/AppIdentity.h"
#include "Shared/AppVersion.h"
#include "Shared/InMemoryLogSink.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <thread>
#include <vector>

using namespace Vorazar;
using Vorazar::Testing::inBothLocales;
using Reason = WindowAnimationFailureReason;
using Outcome = WindowTransitionAnimationOutcome;
using Details = QMap<QString, QString>;

namespace {

const QString idText = QStringLiteral("5F3C2A8E-1B4D-4E6F-9A0B-C1D2E3F40516");

// No source commit or release channel is set, so payloads built from this environment carry
// "unknown" as app_commit and "1.4.2 · Build 57" as display version.
AnimationLogEnvironment releaseEnvironment()
{
    AppBundleInfo info;
    info.shortVersion = QStringLiteral("1.4.2");
    info.bundleVersion = QStringLiteral("57");
    return AnimationLogEnvironment::from(info, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
}

// Includes the transition id because a finished transition without one is not recorded. The
// placement and animation texts go in unchecked, so a test can pair them freely.
Details finishedDetails(const char *placement, const char *animation)
{
    return {{"transition_id", idText}, {"placement", placement}, {"animation", animation}};
}

IssueDemoEvent windowing(const char *name, Details details = {})
{
    return {QStringLiteral("windowing"), QString::fromLatin1(name), std::move(details)};
}

// Invalid JSON gives an empty object, so a later look-up yields an empty string and the comparison
// fails instead of crashing.
QJsonObject parsed(const QString &payload) { return QJsonDocument::fromJson(payload.toUtf8()).object(); }

// A fixed clock value with a millisecond part, so that timestamps can be compared exactly.
const QDateTime fixedNow = QDateTime::fromMSecsSinceEpoch(1741944413589, Qt::UTC);

} // namespace

TEST(AnimationDiagnosticsSelection, RecordedAndFailureRules)
{
    // The two flags are separate answers: each row marked as a failure is also recorded, while a
    // milestone is recorded without being a failure.
    struct Case {
        const char *name;
        IssueDemoEvent event;
        bool recorded;
        bool failure;
    };
    // Names, categories and detail values must match exactly, letter case included: "FALSE" and
    // "Windowing" do not select an event. A detail that is absent does not select it either, as
    // the tiling and completed rows without details show.
    const Case cases[] = {
        {"milestone", windowing("proxy_live_capture", {{"result", "skipped"}}), true, false},
        {"milestone in another category", {"placement", "proxy_live_capture", {}}, false, false},
        {"tiling render", windowing("tiling_render"), true, false},
        {"finished and placed", windowing("transition_finished", finishedDetails("placed", "compositor")), true, false},
        {"finished but placement failed", windowing("transition_finished", finishedDetails("failed", "compositor")),
         true, true},
        {"finished after an expected immediate write",
         windowing("transition_finished",
                   [] {
                       // reduce_motion counts as an expected reason for writing the frame at once,
                       // which keeps this row from being a failure. The lambda is there because
                       // the extra entry has to be added inside the table's initializer.
                       auto d = finishedDetails("placed", "immediate");
                       d.insert("reason", "reduce_motion");
                       return d;
                   }()),
         true, false},
        {"finished with an animation failure", windowing("transition_finished", finishedDetails("placed", "sampled")),
         true, true},
        {"finished without an id",
         windowing("transition_finished", {{"placement", "failed"}, {"animation", "compositor_failed"}}), false, false},
        {"finished in another category",
         {"placement", "transition_finished", finishedDetails("failed", "compositor")},
         false,
         false},
        {"proxy failure", windowing("proxy_failure"), true, true},
        {"proxy failure in another category", {"capture", "proxy_failure", {}}, false, false},
        {"fallback", windowing("animation_fallback"), true, true},
        {"tiling resize unverified", windowing("tiling_resize_unverified"), true, true},
        {"tiling window failed", windowing("tiling_window_finished", {{"succeeded", "false"}}), true, true},
        {"tiling window succeeded", windowing("tiling_window_finished", {{"succeeded", "true"}}), false, false},
        {"tiling window without outcome", windowing("tiling_window_finished"), false, false},
        {"tiling window FALSE", windowing("tiling_window_finished", {{"succeeded", "FALSE"}}), false, false},
        {"completed by sampled accessibility", windowing("transition_completed", {{"transition", "sampled_ax"}}), true,
         true},
        {"completed by the proxy", windowing("transition_completed", {{"transition", "compositor"}}), false, false},
        {"completed without transition", windowing("transition_completed"), false, false},
        {"other windowing event", windowing("window_moved"), false, false},
        {"upper-case category", {"Windowing", "proxy_failure", {}}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnimationDiagnostics::isRecorded(c.event), c.recorded);
        EXPECT_EQ(AnimationDiagnostics::isFailure(c.event), c.failure);
        // payload applies the same selection as isRecorded, so an event that is not recorded gives
        // no text at all.
        EXPECT_EQ(AnimationDiagnostics::payload(c.event, releaseEnvironment()).has_value(), c.recorded);
    }
}

TEST(AnimationDiagnosticsSelection, AllowedKeys)
{
    const auto &keys = AnimationDiagnostics::allowedKeys();
    EXPECT_EQ(keys.size(), 55);
    // Turning the list into a set and finding the same size shows that no key appears twice.
    EXPECT_EQ(QSet<QString>(keys.cbegin(), keys.cend()).size(), 55);
    EXPECT_EQ(keys.first(), u"transition_id");
    EXPECT_EQ(keys.last(), u"remaining_motion_ms");
    // Every key a transition report can write travels into the log.
    WindowTransitionReport report;
    // Optional parts of the report are filled in because an unset one writes no key. The
    // byte-for-byte test below shows this: there total is the one timing set, and total_ms is the
    // one timing in the output.
    report.transition.supersedes = QUuid::createUuid();
    report.animation = Outcome::compositorFailed(Reason::sourceMoved);
    report.timings = {1, 1, 1, 1, WindowTransitionPhases{1, 1, 1, 1}};
    report.targetFrame = report.observedFrame = Rect(0, 0, 1, 1);
    report.finalFrameVerified = true;
    report.accessibilityWriteErrors = WindowAccessibilityWriteErrors{};
    const auto details = report.diagnosticDetails();
    EXPECT_EQ(details.size(), 22);
    for (auto it = details.cbegin(); it != details.cend(); ++it)
        EXPECT_TRUE(AnimationDiagnostics::isAllowedKey(it.key())) << it.key().toStdString();
    // The first seven names are written by the payload itself, so a detail of the same name must
    // not get through and replace them. The last two are not carried into the log.
    for (const char *added : {"event", "schema_version", "app_version", "app_build", "app_commit",
                              "app_display_version", "os_version", "action", "category"})
        EXPECT_FALSE(AnimationDiagnostics::isAllowedKey(QString::fromLatin1(added))) << added;
}

TEST(AnimationDiagnosticsPayload, FinishedTransitionByteForByte)
{
    WindowTransitionReport report;
    report.transition.id = QUuid::fromString(idText);
    report.placement = WindowPlacementOutcome::failed;
    report.animation = Outcome::compositorFailed(Reason::commitWriteFailed);
    // Seconds in the report, milliseconds with one decimal in the log: 0.01234 s becomes "12.3".
    report.timings.total = 0.01234;
    // A negative width is normalised before writing: x = 100 - 20 = 80 and w = 20, so the log
    // shows x=80.0 and w=20.0.
    report.targetFrame = Rect(100, 50, -20, 10);
    auto details = report.diagnosticDetails();
    details.insert("action", "leftHalf"); // not an allowed key: dropped
    details.insert("app_version", "9.9"); // may not pose as the environment
    details.insert("error_domain", "a/b \"q\" \\ \n\t\x01"); // escapes
    details.insert("application_bundle_id", QString::fromUtf8("com.example/\xC3\xA9"));

    // The detail texts are made once, above. What is repeated under each locale is the building of
    // the payload.
    inBothLocales([&] {
        const auto payload =
            AnimationDiagnostics::payload(windowing("transition_finished", details), releaseEnvironment());
        ASSERT_TRUE(payload);
        // Keys are sorted, slashes are escaped, and characters outside ASCII stay as plain UTF-8.
        // The literal is in pieces because a raw string does not interpret \x escapes, so the
        // bytes of the dot and the accented letter need ordinary literals. The os_version piece
        // uses the delimiter x because its text contains a closing bracket followed by a quote,
        // which would end a plain raw string.
        EXPECT_EQ(payload->toUtf8(),
                  QByteArray(R"({"animation":"compositor_failed","animation_failure":"true","app_build":"57",)"
                             R"("app_commit":"unknown","app_display_version":"1.4.2 )"
                             "\xC2\xB7"
                             R"( Build 57",)"
                             R"("app_version":"1.4.2","application_bundle_id":"com.example\/)"
                             "\xC3\xA9"
                             R"(",)"
                             R"("error_domain":"a\/b \"q\" \\ \n\t\u0001","event":"transition_finished",)"
                             R"x("os_version":"Debian GNU\/Linux 12 (bookworm)","placement":"failed",)x"
                             R"("reason":"commit_write_failed","reason_expected":"false","reason_phase":"commit",)"
                             R"("recording_active":"false","schema_version":"1",)"
                             R"("target_frame":"x=80.0,y=50.0,w=20.0,h=10.0","total_ms":"12.3",)"
                             R"("transition_id":"5F3C2A8E-1B4D-4E6F-9A0B-C1D2E3F40516"})"));
    });
}

TEST(AnimationDiagnosticsPayload, MilestoneWithAnUnknownEnvironment)
{
    // With nothing known about the bundle or system, the entries are still written with a
    // placeholder. The display version spells it "Unknown", the others use lower case.
    const auto environment = AnimationLogEnvironment::from(AppBundleInfo{}, QString());
    const auto payload = AnimationDiagnostics::payload(
        windowing("proxy_live_capture", {{"result", "delivered"}, {"window_id", "42"}, {"elapsed_ms", "3.5"}}),
        environment);
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload,
              R"({"app_build":"unknown","app_commit":"unknown","app_display_version":"Unknown",)"
              R"("app_version":"unknown","elapsed_ms":"3.5","event":"proxy_live_capture",)"
              R"("os_version":"unknown","result":"delivered","schema_version":"1","window_id":"42"})");
}

TEST(AnimationDiagnosticsPayload, EnvironmentKeepsOnlyAWellFormedCommit)
{
    AppBundleInfo info;
    info.shortVersion = "2.1.0";
    info.bundleVersion = "2000000042";
    info.releaseChannel = "beta";
    info.releaseTag = "2.1.0-beta.3";
    // Forty lower-case hexadecimal digits are accepted as a commit. The same length in capitals,
    // tried below, is replaced by "unknown".
    info.sourceCommit = QString(40, u'a');
    const auto environment = AnimationLogEnvironment::from(info, "Fedora Linux 40");
    EXPECT_EQ(environment.appCommit, QString(40, u'a'));
    EXPECT_EQ(environment.appBuild, u"2000000042");
    // The channel and the last number of the tag become "Beta 3". The display version shows the
    // build as 42, while appBuild above keeps the full 2000000042.
    EXPECT_EQ(environment.appDisplayVersion, QString::fromUtf8("2.1.0 \u00B7 Beta 3 \u00B7 Build 42"));
    info.sourceCommit = QString(40, u'A');
    EXPECT_EQ(AnimationLogEnvironment::from(info, "x").appCommit, u"unknown");
}

TEST(AnimationDiagnosticsPayload, ValuesAreCutToTwoHundredFiftySixGraphemes)
{
    const QString cluster = QString::fromUtf8("e\u0301"); // e + combining acute: one character
    // Three emoji held together by zero-width joiners: one visible character but 8 UTF-16 units,
    // so 256 of them make a string of 2048 units that must not be cut.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // Two regional indicators form one flag. A cut between them would leave half a flag, so the
    // limit has to count pairs.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    struct Case {
        const char *name;
        QString value;
        QString expected;
    };
    // The limit counts visible characters, not UTF-16 units: 300 clusters of two units are cut to
    // 256 clusters, which are still 512 units long.
    const Case cases[] = {
        {"300 combining clusters", cluster.repeated(300), cluster.repeated(256)},
        {"300 ASCII", QString(300, u'x'), QString(256, u'x')},
        {"256 family emoji whole", family.repeated(256), family.repeated(256)},
        {"257 flags", flag.repeated(257), flag.repeated(256)},
        {"short value", QStringLiteral("abc"), QStringLiteral("abc")},
        {"empty value", QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnimationDiagnostics::truncatedValue(c.value), c.expected);
        // The same value goes through a whole payload to show that the cut is applied there too,
        // not just in the helper.
        const auto payload = AnimationDiagnostics::payload(windowing("proxy_failure", {{"error_domain", c.value}}),
                                                           releaseEnvironment());
        ASSERT_TRUE(payload);
        EXPECT_EQ(parsed(*payload).value("error_domain").toString(), c.expected);
    }
    // The event name and the environment are never cut.
    auto environment = releaseEnvironment();
    // 300 characters would be over the limit for a detail. As part of the environment they arrive
    // in full.
    environment.osVersion = QString(300, u'o');
    const auto payload = AnimationDiagnostics::payload(windowing("proxy_failure"), environment);
    EXPECT_EQ(parsed(*payload).value("os_version").toString().size(), 300);
}

TEST(AnimationDiagnosticsPayload, UnpairedSurrogateCannotBeSerialized)
{
    QString broken = QStringLiteral("ab");
    // Puts half of a surrogate pair between the two letters. It has no UTF-8 form, so payload
    // gives up on the whole event instead of writing altered text.
    broken.insert(1, QChar(0xD800));
    EXPECT_EQ(AnimationDiagnostics::payload(windowing("proxy_failure", {{"reason", broken}}), releaseEnvironment()),
              std::nullopt);
    InMemoryLogSink sink;
    AnimationDiagnostics diagnostics(sink, releaseEnvironment);
    // Without a payload there is nothing to log, so record returns without writing a record.
    diagnostics.record(windowing("proxy_failure", {{"reason", broken}}));
    EXPECT_TRUE(sink.records().isEmpty());
}

TEST(AnimationDiagnosticsRecord, WritesOneMessageAtTheRightLevel)
{
    InMemoryLogSink sink;
    // The environment is handed over as a function, not as a value, and the third argument
    // replaces the clock.
    AnimationDiagnostics diagnostics(sink, releaseEnvironment, [] { return fixedNow; });

    diagnostics.record(windowing("transition_finished", finishedDetails("failed", "compositor")));
    diagnostics.record(windowing("transition_finished", finishedDetails("placed", "compositor")));
    diagnostics.record(windowing("transition_completed", {{"transition", "sampled_ax"}})); // never logged
    diagnostics.record(windowing("tiling_window_finished", {{"succeeded", "true"}})); // not selected
    diagnostics.record(windowing("transition_finished", {{"placement", "failed"}})); // unreadable

    const auto records = sink.records();
    // Five events go in and two records come out. transition_completed would pass isRecorded and
    // even has a payload, as the selection test shows, but record still leaves it out.
    ASSERT_EQ(records.size(), 2);
    // The level follows isFailure: the failed placement is written as an error, the placed one at
    // the default level. Both keep the order in which they were recorded.
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[1].level, LogLevel::defaultLevel);
    for (const auto &record : records) {
        EXPECT_EQ(record.subsystem, AppIdentity::bundleIdentifierString());
        EXPECT_EQ(record.category, u"AnimationFailures");
        EXPECT_EQ(record.timestamp, fixedNow);
        const auto object = parsed(record.message);
        EXPECT_EQ(object.value("event").toString(), u"transition_finished");
        EXPECT_EQ(object.value("schema_version").toString(), u"1");
    }
    // The message is exactly the payload text, with nothing put before or after it.
    EXPECT_EQ(records[0].message,
              *AnimationDiagnostics::payload(windowing("transition_finished", finishedDetails("failed", "compositor")),
                                             releaseEnvironment()));
}

TEST(AnimationDiagnosticsRecord, FinishedTransitionsCountAndLogByTheirReason)
{
    // animationFailure is the flag written into the message, level is how the record is logged.
    // They can differ: a compositor move with a failed placement has no animation failure but is
    // still logged as an error.
    struct Case {
        Outcome animation;
        WindowPlacementOutcome placement;
        bool animationFailure;
        LogLevel level;
    };
    using Placement = WindowPlacementOutcome;
    // The reason decides how a failed placement counts. With frameNotSettable the request was
    // refused as expected, so the level stays at the default. With reduceMotion the window should
    // have been written directly, so a failed placement is an error.
    const Case cases[] = {
        // Sampled moves: only a desktop without a stage is meant to take them.
        {Outcome::sampled(Reason::desktopWithoutStage), Placement::placed, false, LogLevel::defaultLevel},
        {Outcome::sampled(Reason::crossDisplay), Placement::placed, true, LogLevel::error},
        {Outcome::sampled(Reason::unsupportedWindow), Placement::placed, true, LogLevel::error},
        {Outcome::sampled(Reason::reduceMotion), Placement::placed, true, LogLevel::error},
        {Outcome::sampled(Reason::captureContention), Placement::placed, true, LogLevel::error},
        // Refusals for an expected reason: a failed placement, the normal answer to the request.
        {Outcome::immediate(Reason::frameNotSettable), Placement::failed, false, LogLevel::defaultLevel},
        {Outcome::immediate(Reason::layoutUnresolved), Placement::failed, false, LogLevel::defaultLevel},
        {Outcome::immediate(Reason::noFocusedWindow), Placement::failed, false, LogLevel::defaultLevel},
        {Outcome::immediate(Reason::accessibilityDenied), Placement::failed, false, LogLevel::defaultLevel},
        {Outcome::immediate(Reason::multiWindowArrangement), Placement::failed, false, LogLevel::defaultLevel},
        // A refusal for an unexpected reason, and a write for an expected one that did not land.
        {Outcome::immediate(Reason::displayUnavailable), Placement::failed, true, LogLevel::error},
        {Outcome::immediate(Reason::reduceMotion), Placement::failed, false, LogLevel::error},
        {Outcome::immediate(Reason::reduceMotion), Placement::placed, false, LogLevel::defaultLevel},
        {Outcome::compositor(), Placement::failed, false, LogLevel::error},
        {Outcome::compositorFailed(Reason::stageUnavailable), Placement::placed, true, LogLevel::error},
        // A tiling written directly for want of a compositing manager, and one whose stage failed.
        {Outcome::immediate(Reason::desktopWithoutStage), Placement::placed, false, LogLevel::defaultLevel},
        {Outcome::immediateRecovery(Reason::stageUnavailable), Placement::placed, true, LogLevel::error},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((toString(c.animation) + QLatin1Char(' ') + rawValue(c.placement)).toStdString());
        WindowTransitionReport report;
        report.transition.id = QUuid::fromString(idText);
        report.placement = c.placement;
        report.animation = c.animation;
        InMemoryLogSink sink;
        AnimationDiagnostics diagnostics(sink, releaseEnvironment, [] { return fixedNow; });
        // The details come from the report itself, so the flag checked below is the one the report
        // worked out from its animation outcome, and not a text typed in by the test.
        diagnostics.record(windowing("transition_finished", report.diagnosticDetails()));
        const auto records = sink.records();
        // Each case is recorded whatever its outcome. Only the level and the flag vary.
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].level, c.level);
        EXPECT_EQ(parsed(records[0].message).value("animation_failure").toString(),
                  c.animationFailure ? u"true" : u"false");
    }
}

TEST(AnimationDiagnosticsRecord, EnvironmentIsBuiltOnceAcrossThreads)
{
    InMemoryLogSink sink;
    // Atomic because the callback that counts may run on any of the worker threads.
    std::atomic<int> builds = 0;
    AnimationDiagnostics diagnostics(sink, [&builds] {
        ++builds;
        return releaseEnvironment();
    });
    EXPECT_EQ(builds, 0); // nothing is read before the first record

    constexpr int threads = 4;
    constexpr int perThread = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&diagnostics, t] {
            // The thread number times 1000 keeps the ids apart: thread 1 writes 1000 to 1049 and
            // thread 2 writes 2000 to 2049. This holds as long as perThread stays at or below
            // 1000.
            for (int i = 0; i < perThread; ++i)
                diagnostics.record(windowing("proxy_failure", {{"window_id", QString::number(t * 1000 + i)}}));
        });
    }
    // All workers must be joined before the counter and the sink are read, otherwise records could
    // still be on their way. A thread that is destroyed without being joined would also end the
    // program.
    for (auto &worker : workers)
        worker.join();

    // Several threads can reach the first record together, yet the environment must be built
    // exactly once and shared by them.
    EXPECT_EQ(builds, 1);
    const auto records = sink.records();
    ASSERT_EQ(records.size(), threads * perThread);
    QSet<QString> windows;
    for (const auto &record : records) {
        EXPECT_EQ(record.level, LogLevel::error);
        windows.insert(parsed(record.message).value("window_id").toString());
    }
    // 4 threads times 50 events give 200 different ids. Together with the record count this shows
    // that none was lost or written twice.
    EXPECT_EQ(windows.size(), threads * perThread);
}
