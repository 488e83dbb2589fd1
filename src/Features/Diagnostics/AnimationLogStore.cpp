/*
 * Keeps the animation event list that the diagnostics section shows, filled by a query function
 * passed to the constructor. A refresh gives the query the clearing mark, waits, and hands a good
 * result to publish(), which replaces the list and its flags together. Clearing moves the mark and
 * empties the list at once, so a refresh still waiting compares the mark it started with to the
 * current one and drops its result when they differ. The copy text and the summary are worked out
 * from the published list on each call.
 */
#include "Features/Diagnostics/AnimationLogStore.h"

#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Features/Diagnostics/WindowTransitionSummary.h"
#include "Shared/UserDefaults.h"

#include <QPointer>

namespace Vorazar {

QString AnimationLogStore::readFailureMessage()
{
    return QStringLiteral("Could not read the stored events. Try refreshing.");
}

AnimationLogStore::AnimationLogStore(UserDefaults &defaults, Now now, AnimationLogLoad load, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_now(now ? std::move(now) : Now(&QDateTime::currentDateTimeUtc))
    , m_load(std::move(load))
{
    // A mark that is no date is damage of its line.
    clearedThrough = m_defaults.readDate(QString::fromLatin1(clearedThroughKey),
                                         QStringLiteral("none: every stored event is shown"));
}

QCoro::Task<> AnimationLogStore::refresh(std::stop_token token)
{
    // The flag is set before the first suspension, so a call made while a query runs returns here.
    if (isLoading.value() || !m_load)
        co_return;
    isLoading = true;
    const std::optional<QDateTime> mark = clearedThrough.value();
    // The store can be destroyed during the wait. The pointer is null then, and no member may be
    // touched.
    QPointer<AnimationLogStore> self(this);
    auto loading = m_load(mark, token);
    const AnimationLogLoadResult result = co_await loading;
    if (!self)
        co_return;
    const bool cancelled = token.stop_requested() || (!result && result.error() == AnimationLogReadError::cancelled);
    // A clear while the query ran moved the mark: its result would bring cleared events back.
    if (!cancelled && clearedThrough.value() == mark) {
        if (result)
            publish(*result);
        else
            errorMessage = readFailureMessage();
    }
    // Reached for cancelled and outdated results too; otherwise every later refresh would stop at
    // the check above.
    isLoading = false;
}

void AnimationLogStore::publish(const AnimationLogSnapshot &snapshot)
{
    const std::optional<QDateTime> mark = clearedThrough.value();
    QList<AnimationLogEvent> kept;
    for (const AnimationLogEvent &event : snapshot.events) {
        // An event dated exactly at the mark counts as cleared.
        if (!mark || event.timestamp > *mark)
            kept.append(event);
    }
    events = std::move(kept);
    currentLaunchOnly = snapshot.currentLaunchOnly;
    reachedLimit = snapshot.reachedLimit;
    errorMessage = std::nullopt;
    lastUpdated = m_now();
}

void AnimationLogStore::clear()
{
    const QDateTime mark = m_now();
    const auto stored = m_defaults.set(QString::fromLatin1(clearedThroughKey), mark);
    clearedThrough = mark;
    events = QList<AnimationLogEvent>();
    reachedLimit = false;
    // A mark not stored clears the list for this run only: the section says so.
    errorMessage =
        stored ? std::nullopt : std::optional(QStringLiteral("Cleared until Vorazar quits: %1").arg(stored.error()));
    lastUpdated = std::nullopt;
}

QString AnimationLogStore::copyText() const
{
    QStringList texts;
    for (const AnimationLogEvent &event : events.value())
        texts.append(event.copyText());
    return texts.join(QLatin1Char('\n'));
}

WindowTransitionSummary AnimationLogStore::summary() const
{
    QList<WindowTransitionReport> reports;
    for (const AnimationLogEvent &event : events.value()) {
        if (event.name != QLatin1StringView("transition_finished"))
            continue;
        if (auto report = WindowTransitionReport::fromDiagnosticDetails(event.details))
            reports.append(std::move(*report));
    }
    return WindowTransitionSummary::fromReports(reports);
}

} // namespace Vorazar
