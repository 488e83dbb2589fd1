#pragma once

#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Features/Shortcuts/RivalShortcutDetector.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace Vorazar {

class PreferencesStore;
class SettingsDisclosureGroup;

// One other window manager that may take our keys: how sure that is, whether it runs, the
// matching shortcuts (collapsed) with a recorder for each of ours, and where to look in the
// other application. A recorder is off while its action's feature is switched off remotely.
class RivalAppConflictRow final
    : public QWidget
    , public SettingsBoundView {
public:
    RivalAppConflictRow(RivalAppConflict conflict, PreferencesStore &preferences, ShortcutRecorderContext recorders,
                        const SettingsEnvironment &environment, QWidget *parent = nullptr);

    static QString evidenceLabel(RivalAppConflict::Certainty certainty);
    static QString summary(RivalAppConflict::Certainty certainty);

    const RivalAppConflict &conflict() const { return m_conflict; }
    // Re-reads each collision's editability; a recorder starts over when its own changed.
    void refresh() override;

    // --- Inspection ---
    // The texts in reading order: name, evidence, running state, summary, then (while the
    // review exists) its title, the note and each collision's three lines, then the footer.
    QStringList texts() const;
    QString runningText() const;
    // Null without collisions.
    SettingsDisclosureGroup *review() const { return m_review; }
    QString reviewTitle() const;
    // One per collision, in the conflict's order.
    const QList<ShortcutCaptureButton *> &recorders() const { return m_collisionRecorders; }

private:
    struct Collision {
        WindowAction action;
        QWidget *slot = nullptr;
        bool editable = false;
    };

    ShortcutCaptureButton *makeRecorder(int index);

    RivalAppConflict m_conflict;
    PreferencesStore &m_preferences;
    ShortcutRecorderContext m_recorders;
    QList<Collision> m_collisions;
    QList<ShortcutCaptureButton *> m_collisionRecorders;
    QLabel *m_running = nullptr;
    QLabel *m_reviewLabel = nullptr;
    SettingsDisclosureGroup *m_review = nullptr;
};

} // namespace Vorazar
