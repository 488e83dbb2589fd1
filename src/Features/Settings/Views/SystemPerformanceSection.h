#pragma once

#include "Features/Diagnostics/Monitors/SystemPerformanceRows.h"
#include "Features/Settings/Views/SettingsStyle.h"

#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace Vorazar {

class Scheduler;
class SystemPerformanceDiagnostics;

// "System performance": the performance monitor's latest sample in ten rows (none before the
// first sample), the last stall, and Copy Performance History, which reads "Performance history
// copied" for 2 s after a copy that reached the clipboard. Redraws whenever the monitor changes.
class SystemPerformanceSection : public QWidget {
public:
    static const QString footer;

    struct Environment {
        SystemPerformanceDiagnostics &performance;
        Scheduler &scheduler; // times the copy feedback
        // Puts text on the clipboard, true when it is there; none: the application clipboard.
        std::function<bool(const QString &)> copy = {};
    };

    SystemPerformanceSection(Environment environment, const SettingsEnvironment &settings, QWidget *parent = nullptr);

    // The rows now shown.
    const QList<SystemPerformanceRow> &rows() const { return m_rows; }
    QPushButton &copyButton() const { return *m_copyButton; }
    // The button's action.
    void copyHistory();

private:
    void refresh();
    void refreshButton();

    Environment m_environment;
    SettingsEnvironment m_settings;
    PerformanceCopyFeedback m_feedback;
    QList<SystemPerformanceRow> m_rows;
    QVBoxLayout *m_rowLayout = nullptr;
    QPushButton *m_copyButton = nullptr;
};

} // namespace Vorazar
