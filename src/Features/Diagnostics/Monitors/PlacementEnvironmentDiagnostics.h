#pragma once

#include "Features/Diagnostics/Monitors/PlacementEnvironmentLine.h"
#include "Features/Diagnostics/Monitors/PlacementEnvironmentReadings.h"
#include "Features/Diagnostics/Monitors/PlacementJournal.h"
#include "Features/Diagnostics/PlacementEnvironmentDiagnosticsInterface.h"
#include "Shared/Lifetime.h"
#include "Shared/Logging.h"

#include <QMetaObject>
#include <QProcessEnvironment>

#include <memory>

namespace Vorazar {

namespace Platform {
class Workspace;
}

// The placement environment journal: displays, panel state, desktop switches, wake-ups,
// activations and every transition's outcome, written to the journal file, the log (category
// "PlacementEnvironment") and the event handler. Does nothing when disabled (under a test
// harness). Main thread only.
class PlacementEnvironmentDiagnostics final : public PlacementEnvironmentDiagnosticsInterface {
public:
    struct Dependencies {
        Platform::Workspace &workspace;
        const PlacementEnvironmentReadings &readings;
        DockLogSource &dockLog;
        LogSink &logSink;
        std::function<QDateTime()> now;
        // Keeps whatever the references above point into alive as long as the journal.
        std::shared_ptr<const void> owner = {};
    };

    PlacementEnvironmentDiagnostics(Dependencies dependencies, std::unique_ptr<PlacementJournal> journal,
                                    bool isEnabled);
    ~PlacementEnvironmentDiagnostics() override;

    // False when the environment names a test harness.
    static bool enabledIn(const QProcessEnvironment &environment);

    void start() override;
    void stop() override;
    void markIssue(std::optional<Rect> focusedFrame, std::optional<QString> bundleIdentifier) override;
    void recordPlacement(const WindowTransitionReport &report) override;
    void recordAdoptedApplicationSize(const QUuid &transitionID, const std::optional<QString> &bundleIdentifier,
                                      Rect requested, Rect observed, Rect adopted) override;
    void recordLateLanding(const QUuid &transitionID, Rect observed) override;

    bool isEnabled() const { return m_isEnabled; }
    // Marks are taken only while enabled.
    bool keepsJournal() const override { return m_isEnabled; }
    bool isObserving() const { return !m_observers.isEmpty(); }
    int markerCount() const { return m_markerCount; }
    PlacementJournal &journal() { return *m_journal; }

    // Only lines that start with a numeral, in order.
    static QStringList dockLogLines(const QByteArray &output);

private:
    enum class UnifiedLog { none, logged };

    void record(const QString &event, const QMap<QString, QString> &fields, bool isProblem, UnifiedLog unifiedLog);
    void recordEnvironment(const QString &event);
    void checkDockPreferences();
    void applicationActivated(std::int32_t processIdentifier);
    void copyDockLog();

    Dependencies m_dependencies;
    std::unique_ptr<PlacementJournal> m_journal;
    bool m_isEnabled;
    Logger m_logger;
    QList<QMetaObject::Connection> m_observers;
    std::optional<DockPreferenceState> m_lastDock;
    QList<PlacementDisplaySnapshot> m_lastDisplays;
    int m_markerCount = 0;
    // Dropped at destruction so a copy that ends later writes nothing.
    Lifetime m_alive;
};

} // namespace Vorazar
