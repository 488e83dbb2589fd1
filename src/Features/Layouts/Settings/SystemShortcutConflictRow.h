#pragma once

#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Features/Shortcuts/SystemShortcut.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"

#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace Vorazar {

class PreferencesStore;

// One window action whose combination the system or a menu already takes: its title and the
// conflict's message, a recorder to pick another combination and "Remove" to clear it. The
// controls are off while the action's feature is switched off remotely.
class SystemShortcutConflictRow final
    : public QWidget
    , public SettingsBoundView {
public:
    SystemShortcutConflictRow(SystemShortcutConflict conflict, PreferencesStore &preferences,
                              ShortcutRecorderContext recorders, const SettingsEnvironment &environment,
                              QWidget *parent = nullptr);

    const SystemShortcutConflict &conflict() const { return m_conflict; }
    // The action's feature is available: `tiling` for the tilings, `layouts` otherwise.
    bool canEdit() const;
    // What "Remove" does: clears the action's binding, unless editing is off by now.
    void remove();
    // Re-reads editability; the recorder starts over when it changed.
    void refresh() override;

    // --- Inspection ---
    ShortcutCaptureButton &recorder() const { return *m_recorder; }
    QPushButton &removeButton() const { return *m_remove; }
    QWidget &controls() const { return *m_controls; }
    QString title() const;
    QString detail() const;

private:
    void makeRecorder();

    SystemShortcutConflict m_conflict;
    PreferencesStore &m_preferences;
    ShortcutRecorderContext m_recorders;
    bool m_editable = false;
    QWidget *m_controls = nullptr;
    QHBoxLayout *m_controlsLayout = nullptr;
    ShortcutCaptureButton *m_recorder = nullptr;
    QPushButton *m_remove = nullptr;
};

} // namespace Vorazar
