#pragma once

#include "Features/Settings/Views/SettingsGroup.h"
#include "Shared/Subscription.h"

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Vorazar {

class VirtualDisplayPreviewProbe;

// The experiment's settings section: what it does, the run button (and, while it runs, a
// progress indicator and Cancel), the status line and, after a success, the two captured frames.
// Leaving the section cancels the run.
class VirtualDisplayPreviewProbeSection final : public SettingsGroup {
    Q_OBJECT
public:
    VirtualDisplayPreviewProbeSection(VirtualDisplayPreviewProbe &probe, const SettingsEnvironment &environment,
                                      QWidget *parent = nullptr);
    ~VirtualDisplayPreviewProbeSection() override;

    // For tests.
    QPushButton &runButton() const { return *m_run; }
    QPushButton &cancelButton() const { return *m_cancel; }
    QLabel &messageLabel() const { return *m_message; }
    QWidget &frames() const { return *m_frames; }
    // The two frame boxes' texts: their titles, then "No minimized frame available" where a box
    // has no image.
    QStringList frameTexts() const;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    QWidget *frameBox(const QString &title, QLabel **picture);

    VirtualDisplayPreviewProbe &m_probe;
    SettingsEnvironment m_environment;
    QPushButton *m_run = nullptr;
    QPushButton *m_cancel = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_frames = nullptr;
    QLabel *m_minimizedPicture = nullptr;
    QLabel *m_refreshedPicture = nullptr;
    std::vector<Subscription> m_subscriptions;
};

} // namespace Vorazar
