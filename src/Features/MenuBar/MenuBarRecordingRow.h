#pragma once

#include "Features/Diagnostics/IssueDemoStatus.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace Vorazar {

// The pulse of a recording symbol: its opacity from 1 to 0.35 and back every 1.2 s, repeating;
// not started.
QVariantAnimation *makeRecordingPulse(QObject *parent);

// The panel row of a running issue-demo recording: the status symbol (pulsing while recording
// unless motion is reduced), title and subtitle, and either Mark and stop or a progress bar.
class MenuBarRecordingRow : public QWidget {
public:
    MenuBarRecordingRow(std::function<void()> markIssue, std::function<void()> stop, QWidget *parent = nullptr);

    void setPresentation(const IssueDemoMenuPresentation &presentation, bool reduceMotion);

    QString title() const;
    QString subtitle() const;
    bool isPulsing() const;
    QPushButton *markButton() const { return m_mark; }
    QToolButton *stopButton() const { return m_stop; }
    QProgressBar *progress() const { return m_progress; }

private:
    void paintSymbol(double opacity);

    QLabel *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_mark = nullptr;
    QToolButton *m_stop = nullptr;
    QProgressBar *m_progress = nullptr;
    QVariantAnimation *m_pulse = nullptr;
    QString m_systemImage;
    QColor m_color;
};

} // namespace Vorazar
