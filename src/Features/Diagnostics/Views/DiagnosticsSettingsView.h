#pragma once

#include "Features/Diagnostics/IssueDemoStatus.h"
#include "Features/Diagnostics/Probe/VirtualDisplayPreviewProbe.h"
#include "Features/Settings/Views/SettingsPage.h"
#include "Shared/Subscription.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVariantAnimation;

namespace Vorazar {

class AnimationLogLaunchSink;
class IssueDemoRecorderInterface;
class PermissionService;
class Scheduler;
class SettingsDisclosureGroup;
class SwitchToggle;
class SystemPerformanceDiagnostics;
class UserDefaults;

// The Diagnostics page: record an issue demo, follow it while it runs and while its bundle is
// built, take the finished ZIP, rescue a session that ended unexpectedly, and open the
// performance and animation-event panels. It holds no recording logic: every button calls one
// operation of the recorder or the permission service, and every group follows what they
// publish. The notes and the window-title choice live as long as the page.
class DiagnosticsSettingsView final : public SettingsPage {
    Q_OBJECT
public:
    // The groups above the panels, in page order.
    enum class Group { error, recovery, setup, latestBundle, latestSession, progress, recording };
    // What the groups depend on.
    struct RecorderState {
        IssueDemoStatus status = IssueDemoStatus::idle;
        bool hasError = false;
        bool hasInterruptedSession = false;
        bool hasLastBundle = false;
        bool hasLastSession = false;
    };

    struct Services {
        // Its changes, and the recorder's and permission service's it passes on, refresh the page.
        SettingsPageHost &host;
        IssueDemoRecorderInterface &recorder;
        PermissionService &permissions;
        // Holds the animation log's clearing mark.
        UserDefaults &defaults;
        Scheduler &scheduler;
        // Makes the page's one virtual-display experiment.
        VirtualDisplayProbeFactory makeProbe;
        // The development copy shows the experiment's group.
        bool isDevelopmentCopy = false;
        // The window service's reading of the desktop's reduce-motion setting.
        std::function<bool()> reduceMotion;
        // The panels under the groups; null leaves a panel out.
        SystemPerformanceDiagnostics *performance = nullptr;
        AnimationLogLaunchSink *animationLog = nullptr;
    };

    // With `practice` the page takes the practice panel's form.
    DiagnosticsSettingsView(Services services, const SettingsEnvironment &environment, QWidget *parent = nullptr,
                            std::optional<PracticeSettingsContext> practice = std::nullopt);
    ~DiagnosticsSettingsView() override;

    // The groups shown for a state, in order.
    static QList<Group> groups(const RecorderState &state);
    // Whole minutes and seconds, "%d:%02d", truncated; 0:00 below zero.
    static QString durationText(double seconds);
    // "0:42 · 1 marker".
    static QString progressLine(double elapsedSeconds, int markerCount);

    // For tests.
    QList<Group> visibleGroups() const;
    QPlainTextEdit &notes() const { return *m_notes; }
    SwitchToggle &includeWindowTitles() const { return *m_includeTitles; }
    QPushButton &startButton() const { return *m_start; }
    QWidget &permissionWarning() const { return *m_permissionWarning; }
    QLabel &progressLabel() const { return *m_progressLine; }
    QLabel &progressTitle() const { return *m_progressTitle; }
    QLabel &bundleStatus() const { return *m_bundleStatus; }
    QLabel &bundleName() const { return *m_bundleName; }
    QWidget &warningsGroup() const;
    QBoxLayout &bundleActions() const { return *m_bundleActions; }
    bool isPulsing() const;
    // Finds a button of the page by its text; null when none.
    QPushButton *button(const QString &text) const;
    VirtualDisplayPreviewProbe &virtualDisplayProbe() const { return *m_probe; }
    // The development copy's experiment group; null in the installed copy.
    QWidget *virtualDisplayGroup() const { return m_probeGroup; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    DiagnosticsSettingsView(Services services, const SettingsEnvironment &environment, QWidget *content,
                            QWidget *parent, std::optional<PracticeSettingsContext> practice);
    void buildContent(QWidget &column, const SettingsEnvironment &environment);
    void refreshGroups();
    void paintRecordingSymbol(double opacity);

    Services m_services;
    SettingsEnvironment m_environment;
    Subscription m_changes;

    std::vector<std::pair<Group, QWidget *>> m_groups;
    QLabel *m_errorText = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    SwitchToggle *m_includeTitles = nullptr;
    QPushButton *m_start = nullptr;
    QWidget *m_permissionWarning = nullptr;
    QLabel *m_recordingSymbol = nullptr;
    QVariantAnimation *m_pulse = nullptr;
    QLabel *m_progressLine = nullptr;
    QLabel *m_progressTitle = nullptr;
    QLabel *m_progressDetail = nullptr;
    QLabel *m_bundleStatus = nullptr;
    SettingsDisclosureGroup *m_warnings = nullptr;
    QWidget *m_warningList = nullptr;
    QLabel *m_bundleName = nullptr;
    QBoxLayout *m_bundleActions = nullptr;
    // The page's one experiment, for as long as the page lives.
    std::unique_ptr<VirtualDisplayPreviewProbe> m_probe;
    QWidget *m_probeGroup = nullptr;
    Subscription m_probeRunning;
};

} // namespace Vorazar
