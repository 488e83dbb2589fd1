/*
 * Turns windowing events into single JSON log lines about animations and gives each a level. An
 * event passes the record filter, has its details cut down to the allowed keys and to a maximum
 * length, and is joined with the environment before it reaches the logger. Finished transitions
 * are judged by the report read back from their details, other events by name and sometimes one
 * detail. The environment is fetched once, on first need, and shared by all later payloads.
 */
#include "Features/Diagnostics/AnimationDiagnostics.h"

#include "Features/Diagnostics/DiagnosticJson.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Shared/AppIdentity.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace Vorazar {

namespace {

bool isWindowing(const IssueDemoEvent &event) { return event.category == QLatin1StringView("windowing"); }

bool nameIsOneOf(const QString &name, std::initializer_list<const char *> names)
{
    for (const char *candidate : names) {
        if (name == QLatin1StringView(candidate))
            return true;
    }
    return false;
}

// A missing key equals nothing, so an event without the detail is not taken for one that carries
// the value.
bool detailEquals(const IssueDemoEvent &event, const char *key, const char *value)
{
    const auto it = event.details.constFind(QLatin1StringView(key));
    return it != event.details.constEnd() && *it == QLatin1StringView(value);
}

// Reasons a move is refused for before anything is written: the window's frame cannot be set,
// no layout resolves (one display, an unreadable frame), nothing has the focus, access is
// missing, or a tiling finds too few windows or too little room. Given with an expected reason,
// such a refusal is the normal answer to the request.
bool isExpectedRefusal(const WindowTransitionReport &report)
{
    using Reason = WindowAnimationFailureReason;
    const std::optional<Reason> reason = report.failureReason();
    // Being on the list below is not enough: the move must also have been immediate and the reason
    // must pass isExpected, or the event keeps its error level.
    if (report.animation.kind() != WindowTransitionAnimationOutcome::Kind::immediate || !reason || !isExpected(*reason))
        return false;
    return *reason == Reason::frameNotSettable || *reason == Reason::frameHeldInTile
        || *reason == Reason::layoutUnresolved || *reason == Reason::noFocusedWindow
        || *reason == Reason::accessibilityDenied || *reason == Reason::multiWindowArrangement;
}

} // namespace

// An empty subsystem falls back to the bundle identifier and an empty clock to the current UTC
// time. The environment provider is only stored here, not called.
AnimationDiagnostics::AnimationDiagnostics(LogSink &sink, EnvironmentProvider environment, WallClock now,
                                           QString subsystem)
    : m_logger(sink, subsystem.isEmpty() ? AppIdentity::bundleIdentifierString() : std::move(subsystem),
               QString::fromLatin1(LogCategory::animationFailures),
               now ? std::move(now) : WallClock(&QDateTime::currentDateTimeUtc))
    , m_environmentProvider(std::move(environment))
{
}

const AnimationLogEnvironment &AnimationDiagnostics::environment()
{
    // call_once lets threads that arrive together wait for a single provider call, after which the
    // returned reference is to a value that this method no longer changes. Without a provider the
    // member keeps its initial value.
    std::call_once(m_environmentOnce, [this] {
        if (m_environmentProvider)
            m_environment = m_environmentProvider();
    });
    return m_environment;
}

const QStringList &AnimationDiagnostics::allowedKeys()
{
    // A detail reaches the log only if its key stands here; payload drops the others silently. A
    // new key must differ from "event", "schema_version" and the environment's entries, since
    // payload would write those over it.
    static const QStringList keys = {
        QStringLiteral("transition_id"),
        QStringLiteral("reason"),
        QStringLiteral("stage"),
        QStringLiteral("candidate"),
        QStringLiteral("transition"),
        QStringLiteral("fallback_mode"),
        QStringLiteral("initial_outcome"),
        QStringLiteral("restaged_outcome"),
        QStringLiteral("succeeded"),
        QStringLiteral("animation_succeeded"),
        QStringLiteral("start_frame"),
        QStringLiteral("target_frame"),
        QStringLiteral("observed_frame"),
        QStringLiteral("resolved_frame"),
        QStringLiteral("window_id"),
        QStringLiteral("display_id"),
        QStringLiteral("same_display"),
        QStringLiteral("screen_recording"),
        QStringLiteral("reduce_motion"),
        QStringLiteral("proxy_eligible"),
        QStringLiteral("allows_proxy"),
        QStringLiteral("has_window_id"),
        QStringLiteral("elapsed_ms"),
        QStringLiteral("initial_deadline_ms"),
        QStringLiteral("duration_ms"),
        QStringLiteral("display_hz"),
        QStringLiteral("display_scale"),
        QStringLiteral("warm"),
        QStringLiteral("error_domain"),
        QStringLiteral("error_code"),
        QStringLiteral("application_bundle_id"),
        QStringLiteral("ax_attribute"),
        QStringLiteral("ax_error"),
        QStringLiteral("placement"),
        QStringLiteral("animation"),
        QStringLiteral("animation_failure"),
        QStringLiteral("recording_active"),
        QStringLiteral("supersedes"),
        QStringLiteral("reason_phase"),
        QStringLiteral("reason_expected"),
        QStringLiteral("preparation_ms"),
        QStringLiteral("submission_ms"),
        QStringLiteral("recovery_ms"),
        QStringLiteral("total_ms"),
        QStringLiteral("final_frame_verified"),
        QStringLiteral("since_request_ms"),
        QStringLiteral("preflight_ms"),
        QStringLiteral("capture_ms"),
        QStringLiteral("stage_ms"),
        QStringLiteral("presentation_ms"),
        QStringLiteral("ax_position_error"),
        QStringLiteral("ax_size_error"),
        QStringLiteral("fresh_render"),
        QStringLiteral("result"),
        QStringLiteral("remaining_motion_ms"),
    };
    return keys;
}

bool AnimationDiagnostics::isAllowedKey(const QString &key)
{
    // Both iterators must come from one container; they do, because allowedKeys returns the same
    // static list each time.
    static const QSet<QString> keys(allowedKeys().cbegin(), allowedKeys().cend());
    return keys.contains(key);
}

// The limit counts grapheme clusters, not code units, so the cut never splits a surrogate pair or
// parts a letter from its combining accent. An emoji of two code units counts as one.
QString AnimationDiagnostics::truncatedValue(const QString &text)
{
    // Cheap exit: a cluster holds at least one code unit.
    if (text.size() <= maximumValueLength)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int clusters = 0; clusters < maximumValueLength; ++clusters) {
        end = finder.toNextBoundary();
        // The finder returns -1 once the text is used up: it has more code units than the limit
        // but fewer clusters, and stays whole.
        if (end < 0)
            return text;
    }
    return text.first(end);
}

bool AnimationDiagnostics::isRecorded(const IssueDemoEvent &event)
{
    if (isWindowing(event)) {
        // These names are logged although isFailure does not know them, so level gives them the
        // default level.
        if (nameIsOneOf(event.name,
                        {"proxy_live_render_started", "proxy_live_render_missed", "proxy_render_handoff_started",
                         "proxy_live_capture", "proxy_render_capture", "tiling_render"}))
            return true;
        // A finished transition is recorded exactly when its report reads back; a damaged one
        // is not logged even as a failure.
        if (event.name == QLatin1StringView("transition_finished"))
            return WindowTransitionReport::fromDiagnosticDetails(event.details).has_value();
    }
    // Events of other categories end here too, and isFailure turns them away.
    return isFailure(event);
}

bool AnimationDiagnostics::isFailure(const IssueDemoEvent &event)
{
    if (!isWindowing(event))
        return false;
    const QString &name = event.name;
    if (name == QLatin1StringView("transition_finished")) {
        const auto report = WindowTransitionReport::fromDiagnosticDetails(event.details);
        // Either fault is enough: a window that ended in the wrong place is a failure even if its
        // animation was not. An unreadable report counts as none.
        return report && (report->isAnimationFailure() || report->placement == WindowPlacementOutcome::failed);
    }
    if (nameIsOneOf(name,
                    {"animation_fallback", "proxy_failure", "proxy_preparation_failed", "proxy_commit_failed",
                     "proxy_retarget_unavailable", "tiling_resize_unverified"}))
        return true;
    // Only the literal text "false" counts; a missing or different value is no failure.
    if (name == QLatin1StringView("tiling_window_finished"))
        return detailEquals(event, "succeeded", "false");
    if (name == QLatin1StringView("transition_completed")) {
        // The value names the way the transition was carried out; the four listed here mark it as
        // a failure, and an absent detail does not.
        const auto it = event.details.constFind(QStringLiteral("transition"));
        return it != event.details.constEnd()
            && nameIsOneOf(*it, {"capture_fallback", "commit_fallback", "sampled_ax", "immediate_fallback"});
    }
    return false;
}

LogLevel AnimationDiagnostics::level(const IssueDemoEvent &event)
{
    if (!isFailure(event))
        return LogLevel::defaultLevel;
    if (event.name == QLatin1StringView("transition_finished")) {
        const auto report = WindowTransitionReport::fromDiagnosticDetails(event.details);
        // The refusal is still recorded as a failure event; only its level drops, so that normal
        // answers do not show up among the errors.
        if (report && isExpectedRefusal(*report))
            return LogLevel::defaultLevel;
    }
    return LogLevel::error;
}

// Returns nothing for an event that is not recorded or cannot be serialized, and record then
// writes no line.
std::optional<QString> AnimationDiagnostics::payload(const IssueDemoEvent &event,
                                                     const AnimationLogEnvironment &environment)
{
    if (!isRecorded(event))
        return std::nullopt;
    QMap<QString, QString> members;
    for (auto it = event.details.cbegin(); it != event.details.cend(); ++it) {
        if (isAllowedKey(it.key()))
            members.insert(it.key(), truncatedValue(it.value()));
    }
    // None of these is an allowed detail key, so they never replace a detail by accident; a
    // detail that tries to pose as one of them was dropped above.
    members.insert(environment.entries());
    // The order of insertion matters, as a later insert replaces an equal key: details come first,
    // then the environment, and these two last. Only the details are shortened here.
    members.insert(QStringLiteral("event"), event.name);
    members.insert(QStringLiteral("schema_version"), QString::fromLatin1(schemaVersion));
    const auto json = DiagnosticJson::serializeObject(members);
    if (!json)
        return std::nullopt;
    return QString::fromUtf8(*json);
}

std::optional<QString> AnimationDiagnostics::payload(const IssueDemoEvent &event)
{
    // The environment is an argument and so is fetched before the event is filtered: even an event
    // that yields no payload can trigger the one provider call.
    return payload(event, environment());
}

void AnimationDiagnostics::record(const IssueDemoEvent &event)
{
    // Leaving before payload is needed, since isFailure accepts some of these events and they
    // would be logged. The payload methods still answer for them when called directly.
    if (event.name == QLatin1StringView("transition_completed"))
        return;
    const auto text = payload(event);
    if (!text)
        return;
    // A lost log line is not worth failing the window move over: the result is not checked.
    m_logger.log(level(event), *text);
}

} // namespace Vorazar
