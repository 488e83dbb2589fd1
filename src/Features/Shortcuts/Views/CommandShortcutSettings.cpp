/*
 * Builds one settings row per command and keeps the restore buttons in step with the stored
 * bindings. A click on a restore button only writes to the preferences store; the store's change
 * then comes back through the subscription, and refresh() enables or disables each button. The
 * command and button lists share one index, so they have to be filled in the same order.
 */
#include "Features/Shortcuts/Views/CommandShortcutSettings.h"

#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace Vorazar {

CommandShortcutSettings::CommandShortcutSettings(QList<ShortcutCommand> commands, ShortcutRecorderContext context,
                                                 PreferencesStore &preferences,
                                                 std::function<void(bool)> onRecordingChanged,
                                                 const SettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_commands(std::move(commands))
    , m_preferences(preferences)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    for (qsizetype index = 0; index < m_commands.size(); ++index) {
        const ShortcutCommand command = m_commands[index];
        QLabel *label = makeSettingsText(title(command), environment.typography.controlTitle(), false);

        auto *control = new QWidget;
        auto *stack = new QHBoxLayout(control);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        ShortcutCaptureButton::Options options;
        // Each recorder gets its own copy of the callback, so the owner hears about a recording
        // from whichever row it happens in.
        options.onRecordingChanged = onRecordingChanged;
        auto *recorder = new ShortcutCaptureButton(context, ShortcutTarget::command(command), preferences, options);
        stack->addWidget(recorder);
        auto *restore = new QToolButton;
        restore->setAutoRaise(true);
        restore->setIcon(
            SymbolGlyph::icon(QStringLiteral("arrow.counterclockwise"), SemanticColors::secondary(palette())));
        restore->setToolTip(QStringLiteral("Restore default shortcut"));
        restore->setAccessibleName(QStringLiteral("Restore default shortcut for ") + title(command));
        // Captures the command by value, since the loop variable is gone by the time of a click.
        connect(restore, &QToolButton::clicked, this,
                [this, command] { m_preferences.setShortcut(defaultShortcut(command), command); });
        stack->addWidget(restore);
        m_recorders.append(recorder);
        m_restoreButtons.append(restore);

        column->addWidget(new SettingsControlRow(180, label, control));
        // Dividers go between rows only: three commands give two, one command gives none.
        if (index + 1 < m_commands.size()) {
            column->addWidget(makeSettingsDivider());
            ++m_dividers;
        }
    }
    // The store hands the new table before it keeps it.
    m_shortcutChanges =
        preferences.commandShortcuts.subscribe([this](const CommandShortcuts &shortcuts) { refresh(shortcuts); });
}

void CommandShortcutSettings::refresh() { refresh(m_preferences.commandShortcuts.value()); }

// Works from the table it is handed, because during a change notification the store would still
// return the previous one.
void CommandShortcutSettings::refresh(const CommandShortcuts &shortcuts)
{
    for (qsizetype index = 0; index < m_commands.size(); ++index) {
        const ShortcutCommand command = m_commands[index];
        // A command missing from the table counts as not default, so its button stays enabled and
        // can bring a cleared binding back.
        const auto bound = shortcuts.find(command);
        // Every command has a default, so "neither a binding nor a default" never arises here.
        const bool isDefault = bound != shortcuts.end() && bound->second == defaultShortcut(command);
        m_restoreButtons[index]->setEnabled(!isDefault);
    }
}

} // namespace Vorazar
