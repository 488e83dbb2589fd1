/*
 * Checks the reading side of the animation log: a message is parsed back into an event, which then
 * supplies a title, a summary, a text to copy and an id. Parsing accepts only what the writer
 * would have selected, within a size limit, and filters the details again. One test sends a report
 * through the writer and back to show that both sides agree. The presentation tests build events
 * directly and skip the parser.
 */
#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Features/Diagnostics/AnimationLogEvent.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "GermanLocale.h"
#include "Shared/AppVersion.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Details = QMap<QString, QString>;

namespace {

const QString eventIdText = QStringLiteral("5F3C2A8E-1B4D-4E6F-9A0B-C1D2E3F40516");
const QDateTime timestamp = QDateTime::fromMSecsSinceEpoch(1741944413589, Qt::UTC);

std::optional<AnimationLogEvent> parse(const QString &message) { return AnimationLogEvent::parse(timestamp, message); }

// Builds the event without parsing, so it can hold combinations that parse rejects, such as a
// finished transition without an id.
AnimationLogEvent event(const char *name, Details details)
{
    return AnimationLogEvent{timestamp, QString::fromLatin1(name), std::move(details)};
}

} // namespace

TEST(AnimationLogEventParse, RejectsMalformedForeignAndUnselectedMessages)
{
    const QString valid = R"({"event":"proxy_failure","schema_version":"1"})";
    // The base message has to be accepted first. Otherwise the cases below, which vary it, could
    // be rejected for some unrelated reason.
    ASSERT_TRUE(parse(valid));
    struct Case {
        const char *name;
        QString message;
    };
    // One bad member rejects the whole message: values must be strings, so the number 12, a null
    // or a nested object is not simply skipped. The last three rows are well-formed but name
    // events that the writer would not have recorded.
    const Case cases[] = {
        {"not JSON", "proxy_failure"},
        {"array", R"(["event","proxy_failure"])"},
        {"trailing garbage", valid + "x"},
        {"numeric member", R"({"event":"proxy_failure","schema_version":"1","elapsed_ms":12})"},
        {"null member", R"({"event":"proxy_failure","schema_version":"1","reason":null})"},
        {"nested object", R"({"event":"proxy_failure","schema_version":"1","reason":{}})"},
        {"schema 2", R"({"event":"proxy_failure","schema_version":"2"})"},
        {"schema as number", R"({"event":"proxy_failure","schema_version":1})"},
        {"no schema", R"({"event":"proxy_failure"})"},
        {"no event", R"({"schema_version":"1","reason":"unknown"})"},
        {"unselected event", R"({"event":"window_moved","schema_version":"1"})"},
        {"tiling window succeeded", R"({"event":"tiling_window_finished","schema_version":"1","succeeded":"true"})"},
        {"finished without id",
         R"({"animation":"compositor","event":"transition_finished","placement":"placed","schema_version":"1"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.message), std::nullopt);
    }
}

TEST(AnimationLogEventParse, SizeLimitCountsUtf8Bytes)
{
    const QString prefix = R"({"event":"proxy_failure","schema_version":"1","error_domain":")";
    const QString suffix = R"("})";
    // The prefix and suffix are plain ASCII, so their character count equals their byte count and
    // the rest can be filled exactly up to the limit.
    const qsizetype fill = AnimationLogEvent::maximumMessageBytes - prefix.size() - suffix.size();
    const QString atLimit = prefix + QString(fill, u'x') + suffix;
    ASSERT_EQ(atLimit.toUtf8().size(), 32768);
    EXPECT_TRUE(parse(atLimit));
    // One more character makes 32769 bytes, which is over the limit. The limit itself is still
    // accepted.
    EXPECT_EQ(parse(prefix + QString(fill + 1, u'x') + suffix), std::nullopt);
    // Two bytes per character: half as many characters reach the limit.
    const QString wide = prefix + QString(fill / 2 + 1, QChar(0xE9)) + suffix;
    // Each of these letters takes two bytes, so fill / 2 + 1 of them need at least one byte more
    // than fill. The character count stays well below the limit, which shows that bytes are
    // counted.
    EXPECT_LT(wide.size(), 32768);
    EXPECT_EQ(parse(wide), std::nullopt);
}

TEST(AnimationLogEventParse, KeepsAllowedKeysAndThreeEnvironmentEntries)
{
    const auto parsed = parse(R"({"app_build":"57","app_commit":"abc","app_display_version":"1.0 · Build 57",)"
                              R"("app_version":"1.0","event":"proxy_live_capture","os_version":"Linux",)"
                              R"("result":"delivered","schema_version":"1","action":"leftHalf",)"
                              R"("error_domain":")"
                              + QString::fromUtf8("e\u0301").repeated(300) + R"("})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, u"proxy_live_capture");
    EXPECT_EQ(parsed->timestamp, timestamp);
    // Of the ten members, five stay as details. The event name and schema version are used up by
    // parsing, while app_commit, app_display_version and action are dropped. QMap returns its keys
    // sorted.
    EXPECT_EQ(parsed->details.keys(),
              (QStringList{"app_build", "app_version", "error_domain", "os_version", "result"}));
    // The reader cuts long values to 256 visible characters as well, so a message from elsewhere
    // cannot bring in longer ones.
    EXPECT_EQ(parsed->details.value("error_domain"), QString::fromUtf8("e\u0301").repeated(256));
    // A capture milestone does not describe a finished transition, so there is no report to
    // rebuild.
    EXPECT_EQ(parsed->report(), std::nullopt);
}

TEST(AnimationLogEventParse, ReadsBackWhatTheWriterLogs)
{
    WindowTransitionReport report;
    report.transition.id = QUuid::fromString(eventIdText);
    report.placement = WindowPlacementOutcome::placed;
    report.animation =
        WindowTransitionAnimationOutcome::sampledRecovery(WindowAnimationFailureReason::screenshotTimeout);
    // 0.125 s is written as 125.0 ms and comes back unchanged. A value with finer digits would not
    // compare equal, since the log keeps one decimal of a millisecond.
    report.timings.total = 0.125;
    report.targetFrame = Rect(0, 0, 10, 10);
    const IssueDemoEvent written{"windowing", "transition_finished", report.diagnosticDetails()};
    const auto environment = AnimationLogEnvironment::from(AppBundleInfo{}, "Linux");
    const auto payload = AnimationDiagnostics::payload(written, environment);
    ASSERT_TRUE(payload);

    const auto read = parse(*payload);
    ASSERT_TRUE(read);
    // The reader returns the report's own details plus three entries from the environment. The
    // empty bundle info turns two of these into "unknown".
    auto expectedDetails = report.diagnosticDetails();
    expectedDetails.insert("app_version", "unknown");
    expectedDetails.insert("app_build", "unknown");
    expectedDetails.insert("os_version", "Linux");
    EXPECT_EQ(read->details, expectedDetails);
    auto expectedReport = report;
    // The target frame stays among the details as text, but report() does not turn it back into a
    // rectangle, so the expected report must lack it.
    expectedReport.targetFrame.reset();
    EXPECT_EQ(read->report(), expectedReport);
    EXPECT_EQ(read->title(), u"Animation fallback");
    EXPECT_EQ(read->summary(), u"Screenshot Timeout");
}

TEST(AnimationLogEventPresentation, TitlesAndSummaries)
{
    struct Case {
        AnimationLogEvent event;
        const char *title;
        const char *summary;
    };
    const Details placed = {{"transition_id", eventIdText}, {"placement", "placed"}, {"animation", "compositor"}};
    // A placement that failed or is unverified sets the title before the animation is considered.
    // The summary prefers the reason, then the transition, and otherwise repeats the title.
    // Reasons are capitalised word by word, so "ACCESSIBILITY_denied" becomes "Accessibility
    // Denied". A transition keeps its letters and just gets spaces for underscores, so
    // "capture_fallback" becomes "capture fallback". Other values are compared exactly:
    // "Delivered" is not "delivered" and counts as skipped.
    const Case cases[] = {
        {event("transition_finished",
               {{"transition_id", eventIdText}, {"placement", "unverified"}, {"animation", "compositor"}}),
         "Window placement unverified", "The window placement could not be confirmed"},
        {event("transition_finished",
               {{"transition_id", eventIdText},
                {"placement", "failed"},
                {"animation", "immediate"},
                {"reason", "reduce_motion"}}),
         "Window placement failed", "Reduce Motion"},
        {event("transition_finished", placed), "Window transition: compositor", "Window transition: compositor"},
        {event("transition_finished",
               {{"transition_id", eventIdText}, {"placement", "placed"}, {"animation", "sampled_recovery"}}),
         "Animation fallback", "Animation fallback"},
        {event("transition_finished",
               {{"transition_id", eventIdText},
                {"placement", "placed"},
                {"animation", "immediate"},
                {"reason", "reduce_motion"}}),
         "Window transition: immediate", "Reduce Motion"},
        {event("transition_finished", {{"placement", "placed"}}), "Window transition: completed",
         "Window transition: completed"},
        {event("animation_fallback", {{"reason", "ACCESSIBILITY_denied"}}), "Animation fallback",
         "Accessibility Denied"},
        {event("proxy_preparation_failed", {{"transition", "capture_fallback"}}), "Capture preparation failed",
         "capture fallback"},
        {event("proxy_commit_failed", {}), "Window placement failed", "Window placement failed"},
        {event("proxy_live_render_started", {}), "Destination redraw ready", "Destination redraw ready"},
        {event("proxy_live_render_missed", {}), "Destination redraw unavailable", "Destination redraw unavailable"},
        {event("proxy_render_handoff_started", {}), "Window reveal started", "Window reveal started"},
        {event("proxy_render_capture", {{"result", "delivered"}}), "Destination captured", "Destination captured"},
        {event("proxy_live_capture", {{"result", "Delivered"}}), "Destination capture skipped",
         "Destination capture skipped"},
        {event("proxy_live_capture", {}), "Destination capture skipped", "Destination capture skipped"},
        {event("tiling_render", {}), "Tiling redraw", "Tiling redraw"},
        {event("transition_completed", {{"succeeded", "true"}, {"transition", "Sampled_AX"}}),
         "Fallback placement completed", "Sampled AX"},
        {event("transition_completed", {}), "Fallback placement failed", "Fallback placement failed"},
        {event("tiling_window_finished", {{"succeeded", "false"}}), "Compositor attempt failed",
         "Compositor attempt failed"},
        {event("proxy_failure", {{"reason", "screenshot_timeout"}}), "Compositor attempt failed", "Screenshot Timeout"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.event.name.toStdString() + " " + c.title);
        EXPECT_EQ(c.event.title(), QLatin1StringView(c.title));
        EXPECT_EQ(c.event.summary(), QLatin1StringView(c.summary));
    }
}

TEST(AnimationLogEventPresentation, CopyTextAndIdentity)
{
    const auto logged = event("proxy_failure", {{"app_version", "1.0/beta"}, {"reason", "unknown"}});
    Vorazar::Testing::inBothLocales([&] {
        // The copied text is JSON with sorted keys, and it adds the event name, schema version and
        // timestamp to the details.
        EXPECT_EQ(logged.copyText(),
                  R"({"app_version":"1.0\/beta","event":"proxy_failure","reason":"unknown",)"
                  R"("schema_version":"1","timestamp":"2025-03-14T09:26:53.589Z"})");
        // The id is the time in seconds, a colon and the copied text: 1741944413589 ms gives
        // 1741944413.589. A decimal comma from the locale would change the id, hence the check
        // under both.
        EXPECT_EQ(logged.id(), "1741944413.589:" + logged.copyText());
        auto whole = logged;
        // A whole second still gets one decimal, ".0", so the number has the same form in each id.
        whole.timestamp = QDateTime::fromMSecsSinceEpoch(1741944413000, Qt::UTC);
        EXPECT_TRUE(whole.id().startsWith("1741944413.0:{")) << whole.id().toStdString();
        auto early = logged;
        // Times before 1970 are negative: -1500 ms gives -1.5.
        early.timestamp = QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC);
        EXPECT_TRUE(early.id().startsWith("-1.5:{")) << early.id().toStdString();
    });
    // The timestamp is written in UTC whatever zone the date carries.
    auto shifted = logged;
    // The same instant with a clock one hour ahead. Text and id must not change, or one event
    // would appear as two.
    shifted.timestamp = timestamp.toOffsetFromUtc(3600);
    EXPECT_EQ(shifted.copyText(), logged.copyText());
    EXPECT_EQ(shifted.id(), logged.id());
}
