/*
 * Builds a settings row for one conflicting window action: a label with the conflict's message
 * beside a shortcut recorder and a Remove button. The constructor creates the button first, then
 * makeRecorder() puts the recorder in front of it. remove() and refresh() ask canEdit() anew,
 * while m_editable only remembers the answer the present recorder was built under.
 */
#include "Features/Layouts/Settings/SystemShortcutConflictRow.h"

#include "Features/Layouts/Settings/SelectionDetail.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Preferences/PreferencesStore.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace Vorazar {

SystemShortcutConflictRow::SystemShortcutConflictRow(SystemShortcutConflict conflict, PreferencesStore &preferences,
                                                     ShortcutRecorderContext recorders,
                                                     const SettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_conflict(std::move(conflict))
    , m_preferences(preferences)
    , m_recorders(std::move(recorders))
{
    setAttribute(Qt::WA_MacSmallSize);
    setObjectName(QStringLiteral("systemConflict-") + rawValue(m_conflict.action));
    auto *label = new SettingsLabel(Vorazar::title(m_conflict.action), m_conflict.message(), std::nullopt, environment);

    m_controls = new QWidget;
    m_controlsLayout = new QHBoxLayout(m_controls);
    m_controlsLayout->setContentsMargins(0, 0, 0, 0);
    m_controlsLayout->setSpacing(8);
    m_remove = new QPushButton(QStringLiteral("Remove"));
    QObject::connect(m_remove, &QPushButton::clicked, this, [this] { remove(); });
    m_controlsLayout->addWidget(m_remove, 0, Qt::AlignVCenter);
    m_controls->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Stored along with the first recorder, so that the next refresh() has a state to compare with
    // and keeps the recorder if nothing changed.
    m_editable = canEdit();
    makeRecorder();
    m_controls->setEnabled(m_editable);

    auto *row = new QVBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new SettingsControlRow(label, m_controls));
}

bool SystemShortcutConflictRow::canEdit() const { return canEditShortcut(m_recorders.host, m_conflict.action); }

void SystemShortcutConflictRow::remove()
{
    // The switch may have turned off since the button was drawn.
    if (!canEdit())
        return;
    // Changes only the store: the row's own copy of the conflict, and with it title and message,
    // stays as it was.
    m_preferences.setShortcut(std::nullopt, m_conflict.action);
}

void SystemShortcutConflictRow::makeRecorder()
{
    // Null on the first call, which delete accepts. On later calls a reference obtained earlier
    // from recorder() becomes invalid.
    delete m_recorder;
    m_recorder = new ShortcutCaptureButton(m_recorders, ShortcutTarget::window(m_conflict.action), m_preferences);
    // Index 0 keeps the recorder ahead of Remove, which is already in the layout. Inserting it
    // also makes m_controls its parent and owner.
    m_controlsLayout->insertWidget(0, m_recorder, 0, Qt::AlignVCenter);
}

void SystemShortcutConflictRow::refresh()
{
    const bool editable = canEdit();
    if (editable != m_editable) {
        m_editable = editable;
        makeRecorder();
    }
    m_controls->setEnabled(editable);
}

QString SystemShortcutConflictRow::title() const { return Vorazar::title(m_conflict.action); }

QString SystemShortcutConflictRow::detail() const { return m_conflict.message(); }

} // namespace Vorazar
