#pragma once

#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"
#include "Shared/Subscription.h"

#include <QList>
#include <QWidget>

#include <functional>

class QToolButton;

namespace Vorazar {

class PreferencesStore;

// The bindings of a list of commands: per command its title, its recorder and a button that
// restores the default binding, with a divider between rows.
class CommandShortcutSettings
    : public QWidget
    , public SettingsBoundView {
    Q_OBJECT
public:
    CommandShortcutSettings(QList<ShortcutCommand> commands, ShortcutRecorderContext context,
                            PreferencesStore &preferences, std::function<void(bool)> onRecordingChanged,
                            const SettingsEnvironment &environment, QWidget *parent = nullptr);

    const QList<ShortcutCommand> &commands() const { return m_commands; }
    ShortcutCaptureButton &recorder(int index) const { return *m_recorders.at(index); }
    QToolButton &restoreButton(int index) const { return *m_restoreButtons.at(index); }
    int dividerCount() const { return m_dividers; }

    void refresh() override;

private:
    void refresh(const CommandShortcuts &shortcuts);

    QList<ShortcutCommand> m_commands;
    PreferencesStore &m_preferences;
    QList<ShortcutCaptureButton *> m_recorders;
    QList<QToolButton *> m_restoreButtons;
    int m_dividers = 0;
    Subscription m_shortcutChanges;
};

} // namespace Vorazar
