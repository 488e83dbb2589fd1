/*
 * Records desktop changes, window placement results and issue marks as named events with text
 * fields. They pass through record(), which appends to the journal, writes to the log if asked and
 * then tells eventHandler. start() connects the workspace signals and stop() disconnects them and
 * closes the journal, while placements and marks arrive by direct calls. The last displays and
 * Dock preferences are remembered, so environment events list the displays just when they changed,
 * and a Dock change is recorded ahead of the event during which it was noticed.
 */
#include "Features/Diagnostics/Monitors/PlacementEnvironmentDiagnostics.h"

#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Platform/Workspace.h"
#include "Shared/Format.h"

namespace Vorazar {

namespace {

const QString placementFieldDockSized = QStringLiteral("dock_sized");
const QString placementFieldShortfall = QStringLiteral("shortfall");

QString placementBundleOrUnknown(const std::optional<QString> &bundleIdentifier)
{
    // An empty identifier counts as a missing one.
    return bundleIdentifier && !bundleIdentifier->isEmpty() ? *bundleIdentifier : QStringLiteral("unknown");
}

} // namespace

// The logger is built from m_dependencies, as the parameter has been moved from by then.
// m_dependencies must therefore be declared before m_logger.
PlacementEnvironmentDiagnostics::PlacementEnvironmentDiagnostics(Dependencies dependencies,
                                                                 std::unique_ptr<PlacementJournal> journal,
                                                                 bool isEnabled)
    : m_dependencies(std::move(dependencies))
    , m_journal(std::move(journal))
    , m_isEnabled(isEnabled)
    , m_logger(m_dependencies.logSink, AppIdentity::bundleIdentifierString(),
               QString::fromLatin1(LogCategory::placementEnvironment), m_dependencies.now)
{
}

// The connections use the workspace as their context object, so Qt would not drop them when this
// object goes, and their lambdas would call into a destroyed one.
PlacementEnvironmentDiagnostics::~PlacementEnvironmentDiagnostics() { stop(); }

bool PlacementEnvironmentDiagnostics::enabledIn(const QProcessEnvironment &environment)
{
    // The variable's presence decides, whatever its value.
    return !environment.contains(QStringLiteral("XCTestConfigurationFilePath"));
}

void PlacementEnvironmentDiagnostics::start()
{
    // A second start while observing does nothing; connecting again would record each signal
    // twice.
    if (!m_isEnabled || isObserving())
        return;
    auto &workspace = m_dependencies.workspace;
    m_observers << QObject::connect(&workspace, &Platform::Workspace::screensChanged, &workspace,
                                    [this] { recordEnvironment(QStringLiteral("screen_parameters_changed")); });
    m_observers << QObject::connect(&workspace, &Platform::Workspace::activeSpaceChanged, &workspace,
                                    [this] { recordEnvironment(QStringLiteral("active_space_changed")); });
    m_observers << QObject::connect(&workspace, &Platform::Workspace::didWake, &workspace,
                                    [this] { recordEnvironment(QStringLiteral("did_wake")); });
    m_observers << QObject::connect(&workspace, &Platform::Workspace::screensDidWake, &workspace,
                                    [this] { recordEnvironment(QStringLiteral("screens_did_wake")); });
    m_observers << QObject::connect(&workspace, &Platform::Workspace::applicationActivated, &workspace,
                                    [this](std::int32_t pid) { applicationActivated(pid); });
    // Cleared so that the first event after a restart lists the connected displays again.
    // m_lastDock is kept, so a Dock change made while stopped is still reported.
    m_lastDisplays.clear();
    recordEnvironment(QStringLiteral("monitor_started"));
}

void PlacementEnvironmentDiagnostics::stop()
{
    for (const auto &connection : std::as_const(m_observers))
        QObject::disconnect(connection);
    m_observers.clear();
    m_journal->close();
}

// isProblem sets the log level and nothing else, so it has no effect with UnifiedLog::none. The
// journal and the handler get the event in either case.
void PlacementEnvironmentDiagnostics::record(const QString &event, const QMap<QString, QString> &fields, bool isProblem,
                                             UnifiedLog unifiedLog)
{
    if (!m_isEnabled)
        return;
    const PlacementEnvironmentLine line{event, fields};
    m_journal->append({line.journalEntry(m_dependencies.now())});
    if (unifiedLog == UnifiedLog::logged)
        m_logger.log(isProblem ? LogLevel::error : LogLevel::defaultLevel, line.description());
    if (eventHandler)
        eventHandler(IssueDemoEvent{QStringLiteral("placement"), event, fields});
}

void PlacementEnvironmentDiagnostics::recordEnvironment(const QString &event)
{
    // Comes first so that a change of Dock preferences stands in the journal before the event
    // being recorded.
    checkDockPreferences();
    const auto displays = m_dependencies.readings.displays();
    const bool changed = displays != m_lastDisplays;
    QMap<QString, QString> fields{{QStringLiteral("displays_changed"), Format::flag(changed)}};
    // The comparison is with the list of the last environment event. Displays read for placements
    // or marks don't update it, so they can't hide a change from the next one.
    if (changed) {
        fields.insert(QStringLiteral("displays"), describeDisplays(displays));
        m_lastDisplays = displays;
    }
    record(event, fields, false, UnifiedLog::logged);
}

void PlacementEnvironmentDiagnostics::checkDockPreferences()
{
    const DockPreferenceState current = m_dependencies.readings.dock();
    // The first reading has nothing to be compared with and just sets the starting point. The old
    // values are needed for the "previous" fields, so m_lastDock is replaced after them.
    if (m_lastDock && *m_lastDock != current) {
        auto fields = current.fields();
        fields.insert(QStringLiteral("previous_dock_autohide"), Format::flag(m_lastDock->automaticallyHides));
        fields.insert(QStringLiteral("previous_dock_edge"), toString(m_lastDock->edge));
        record(QStringLiteral("dock_preferences_changed"), fields, false, UnifiedLog::logged);
    }
    m_lastDock = current;
}

void PlacementEnvironmentDiagnostics::applicationActivated(std::int32_t processIdentifier)
{
    const auto application = m_dependencies.workspace.application(processIdentifier);
    // start() connects no signal for Dock preferences, so an activation also serves as an occasion
    // to compare them.
    checkDockPreferences();
    record(QStringLiteral("app_activated"),
           {{QStringLiteral("bundle_id"),
             placementBundleOrUnknown(application ? application->bundleIdentifier : std::nullopt)}},
           false, UnifiedLog::none);
}

// Gives one event per report: "placement_short" with the Dock and display details when a settled
// window missed its target, otherwise a plain "transition" that stays out of the log.
void PlacementEnvironmentDiagnostics::recordPlacement(const WindowTransitionReport &report)
{
    QMap<QString, QString> fields{
        {QStringLiteral("transition_id"), uuidText(report.transition.id)},
        {QStringLiteral("placement"), toString(report.placement)},
        {QStringLiteral("animation"), report.animation.name()},
        {QStringLiteral("frontmost_bundle_id"),
         placementBundleOrUnknown(m_dependencies.readings.frontmostBundleIdentifier())},
    };
    if (const auto reason = report.failureReason())
        fields.insert(QStringLiteral("reason"), rawValue(*reason));
    if (report.targetFrame)
        fields.insert(QStringLiteral("target_frame"), IssueDemoEvent::describe(*report.targetFrame));
    if (report.observedFrame)
        fields.insert(QStringLiteral("observed_frame"), IssueDemoEvent::describe(*report.observedFrame));

    // Other outcomes are not measured, even when both frames are known.
    const bool settled = report.placement == WindowPlacementOutcome::placed
        || report.placement == WindowPlacementOutcome::failed || report.placement == WindowPlacementOutcome::unverified;
    if (settled && report.targetFrame && report.observedFrame) {
        // Nothing comes back when there is no shortfall to report, and the report then ends as a
        // "transition".
        if (const auto shortfall = PlacementShortfall::make(*report.targetFrame, *report.observedFrame)) {
            const DockPreferenceState dock = m_dependencies.readings.dock();
            const bool dockSized = shortfall->matchesDockReservation(dock);
            fields.insert(dock.fields());
            fields.insert(placementFieldShortfall, shortfall->description());
            fields.insert(placementFieldDockSized, Format::flag(dockSized));
            fields.insert(QStringLiteral("displays"), describeDisplays(m_dependencies.readings.displays()));
            // A shortfall that matches the Dock's reservation is logged as an error, another one
            // at the default level.
            record(QStringLiteral("placement_short"), fields, dockSized, UnifiedLog::logged);
            // Without this return the same report would be recorded a second time as a
            // "transition".
            return;
        }
    }
    record(QStringLiteral("transition"), fields, false, UnifiedLog::none);
}

// The shortfall is measured from requested to observed; the adopted frame is written down but not
// compared. Unlike recordPlacement, this records its event even without a shortfall, with "none"
// in that field.
void PlacementEnvironmentDiagnostics::recordAdoptedApplicationSize(const QUuid &transitionID,
                                                                   const std::optional<QString> &bundleIdentifier,
                                                                   Rect requested, Rect observed, Rect adopted)
{
    const DockPreferenceState dock = m_dependencies.readings.dock();
    auto fields = dock.fields();
    fields.insert(QStringLiteral("transition_id"), uuidText(transitionID));
    fields.insert(QStringLiteral("bundle_id"), placementBundleOrUnknown(bundleIdentifier));
    fields.insert(QStringLiteral("requested_frame"), IssueDemoEvent::describe(requested));
    fields.insert(QStringLiteral("observed_frame"), IssueDemoEvent::describe(observed));
    fields.insert(QStringLiteral("adopted_frame"), IssueDemoEvent::describe(adopted));
    const auto shortfall = PlacementShortfall::make(requested, observed);
    const bool dockSized = shortfall && shortfall->matchesDockReservation(dock);
    fields.insert(placementFieldShortfall, shortfall ? shortfall->description() : QStringLiteral("none"));
    fields.insert(placementFieldDockSized, Format::flag(dockSized));
    record(QStringLiteral("application_size_adopted"), fields, dockSized, UnifiedLog::logged);
}

// Carries the transition's identifier, by which this line can be matched with the one recorded
// earlier for the same transition.
void PlacementEnvironmentDiagnostics::recordLateLanding(const QUuid &transitionID, Rect observed)
{
    record(QStringLiteral("placement_landed_late"),
           {{QStringLiteral("transition_id"), uuidText(transitionID)},
            {QStringLiteral("observed_frame"), IssueDemoEvent::describe(observed)}},
           false, UnifiedLog::logged);
}

void PlacementEnvironmentDiagnostics::markIssue(std::optional<Rect> focusedFrame,
                                                std::optional<QString> bundleIdentifier)
{
    // record() has this test too, but the counter, the readings and the Dock log copy would run
    // before or beside it.
    if (!m_isEnabled)
        return;
    // Neither start() nor stop() resets the count, so marker numbers don't repeat during this
    // object's life.
    ++m_markerCount;
    const DockPreferenceState dock = m_dependencies.readings.dock();
    auto fields = dock.fields();
    fields.insert(QStringLiteral("marker"), QString::number(m_markerCount));
    fields.insert(QStringLiteral("bundle_id"), placementBundleOrUnknown(bundleIdentifier));
    fields.insert(QStringLiteral("displays"), describeDisplays(m_dependencies.readings.displays()));
    if (!focusedFrame) {
        fields.insert(QStringLiteral("focused_frame"), QStringLiteral("unavailable"));
    } else {
        fields.insert(QStringLiteral("focused_frame"), IssueDemoEvent::describe(*focusedFrame));
        // A frame whose centre lies on no screen gets none of these fields. That differs from
        // "none", which means it was compared and no shortfall was found.
        if (const auto placement = m_dependencies.readings.placementFrameForFrame(*focusedFrame)) {
            fields.insert(QStringLiteral("placement_frame"), IssueDemoEvent::describe(*placement));
            const auto shortfall = PlacementShortfall::make(*placement, *focusedFrame);
            fields.insert(QStringLiteral("shortfall_from_placement"),
                          shortfall ? shortfall->description() : QStringLiteral("none"));
            fields.insert(placementFieldDockSized, Format::flag(shortfall && shortfall->matchesDockReservation(dock)));
        }
    }
    record(QStringLiteral("issue_marked"), fields, true, UnifiedLog::logged);
    // Started after the mark is recorded, so the copied lines follow it in the journal.
    copyDockLog();
}

// Keeps the lines that begin with an ASCII digit, as a dated entry does: "2025-03-01 09:05:07
// text" stays, while a heading such as "Timestamp" goes.
QStringList PlacementEnvironmentDiagnostics::dockLogLines(const QByteArray &output)
{
    QStringList kept;
    // Skipping empty parts means line.at(0) below has a character to read.
    const auto lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const auto &line : lines) {
        if (line.at(0) >= QLatin1Char('0') && line.at(0) <= QLatin1Char('9'))
            kept << line;
    }
    return kept;
}

void PlacementEnvironmentDiagnostics::copyDockLog()
{
    Lifetime::Token alive = m_alive;
    const DockLogStart started = m_dependencies.dockLog.start([this, alive](const QByteArray &output) {
        // The output may come after this object is gone, so the token, which the lambda holds by
        // value, is tested before any member is touched.
        if (alive.expired() || !m_isEnabled)
            return;
        // Appended directly rather than through record(), so copied lines reach neither the log
        // nor the event handler.
        m_journal->append(dockLogLines(output));
    });
    // Just a failed launch leaves a line; other results of start() add no event here.
    if (started == DockLogStart::launchFailed)
        record(QStringLiteral("dock_log_unavailable"), {}, false, UnifiedLog::none);
}

} // namespace Vorazar
