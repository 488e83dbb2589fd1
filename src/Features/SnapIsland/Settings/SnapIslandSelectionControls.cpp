/*
 * Shows the selected Snap Island layout and lets the user reorder it, remove it or undo the last
 * removal. A published configuration lands in m_configuration and refresh() rebuilds what is shown
 * from that copy and the page's bindings. The three edits go the other way: SnapIslandEditing
 * computes the result from the same copy, then the store and the page are written and refresh()
 * runs again. The constructor makes no direct call to refresh(), which is what fills in the label,
 * the pop-up and the undo row.
 */
#include "Features/SnapIsland/Settings/SnapIslandSelectionControls.h"

#include "Features/SnapIsland/Settings/SnapIslandEditing.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Preferences/PreferencesStore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Vorazar {

SnapIslandSelectionControls::SnapIslandSelectionControls(Services services, const SettingsEnvironment &environment,
                                                         QWidget *parent, PositionPopUpFocus focus)
    : QWidget(parent)
    , m_bindings(std::move(services.page))
    , m_preferences(services.preferences)
    , m_environment(environment)
{
    setObjectName(QStringLiteral("SnapIslandSelectionControls"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Holds the label's place in the row, so refresh() can swap the label without touching the
    // rest.
    m_labelHolder = new QWidget;
    auto *labelLayout = new QVBoxLayout(m_labelHolder);
    labelLayout->setContentsMargins(0, 0, 0, 0);

    auto *positionGroup = new QWidget;
    auto *positionLayout = new QHBoxLayout(positionGroup);
    positionLayout->setContentsMargins(0, 0, 0, 0);
    positionLayout->setSpacing(8);
    positionLayout->addWidget(new QLabel(QStringLiteral("Position")));
    m_position = SnapIslandPositionPicker::create(services.scheduler, std::move(focus));
    positionLayout->addWidget(m_position);
    m_remove = new QPushButton(QStringLiteral("Remove"));
    connect(m_remove, &QPushButton::clicked, this, [this] { remove(); });
    column->addWidget(new SettingsControlRow(150, m_labelHolder, new SettingsActionRow({positionGroup, m_remove})));

    m_undoText = new QLabel;
    m_undoText->setFont(m_environment.typography.supporting());
    m_undoText->setWordWrap(true);
    SettingsColors::makeSecondary(*m_undoText);
    m_undo = new QPushButton(QStringLiteral("Undo"));
    connect(m_undo, &QPushButton::clicked, this, [this] { undo(); });
    m_undoRow = new SettingsControlRow(150, m_undoText, m_undo);
    column->addWidget(m_undoRow);

    // Gives refresh() and the edits a configuration to work on before the first change is
    // published.
    m_configuration = m_preferences.snapIslandConfiguration.value();
    // Subscribers hear of a change before the store holds it: keep the value handed over.
    m_configurationChanges =
        m_preferences.snapIslandConfiguration.subscribe([this](const SnapIslandConfiguration &configuration) {
            // Assigned first, because refresh() and selection() read the member.
            m_configuration = configuration;
            refresh();
        });
}

// The dereference relies on selectedAction() finding a layout, which holds because actions() falls
// back to the whole island set. A missing or no longer shown selection gives the first layout.
WindowAction SnapIslandSelectionControls::selection() const
{
    return *m_configuration.selectedAction(m_bindings.selectedLayout.get());
}

void SnapIslandSelectionControls::refresh()
{
    const SnapIslandConfiguration configuration = m_configuration;
    const QList<WindowAction> actions = configuration.actions();
    const WindowAction selected = selection();
    const QString layoutTitle = title(selected);

    // m_labelAction starts empty, so the first pass builds a label; later passes rebuild it only
    // for another layout. Deleting the old label also takes it out of the holder's layout.
    if (m_labelAction != selected) {
        delete m_label;
        m_label =
            new SettingsLabel(layoutTitle, QStringLiteral("Selected Snap Island layout"), std::nullopt, m_environment);
        m_labelHolder->layout()->addWidget(m_label);
        m_labelAction = selected;
    }

    // The getter returns the index as it was at this refresh, so a change of order or selection
    // needs another refresh() to reach the pop-up. With layouts A, B, C and B selected it returns
    // 1 and the pop-up reads "2 of 3".
    SnapIslandPositionPicker::update(
        *m_position,
        {
            .position = {[this, index = int(actions.indexOf(selected))] { return index; },
                         [this](const int &index) { move(index); }},
            .actionsCount = int(actions.size()),
            .accessibilityLabel = QStringLiteral("Position of ") + layoutTitle,
            .focusRequest = m_bindings.focusRequest ? m_bindings.focusRequest() : std::nullopt,
            .onFocusRequestHandled = m_bindings.onFocusRequestHandled,
            .enabled = isEnabled(),
        });

    // An empty list would read as the whole island set in actions(), so the last layout cannot be
    // removed from here.
    const bool single = actions.size() == 1;
    m_remove->setEnabled(!single);
    m_remove->setAccessibleName(QStringLiteral("Remove ") + layoutTitle + QStringLiteral(" from Snap Island"));
    m_remove->setToolTip(single ? QStringLiteral("Keep at least one layout in Snap Island")
                                : QStringLiteral("Remove this layout from Snap Island"));

    const std::optional<SnapIslandLayoutRemoval> removal = m_bindings.removedLayout.get();
    m_undoRow->setVisible(removal.has_value());
    if (removal) {
        const QString removedTitle = title(removal->action);
        m_undoText->setText(QStringLiteral("Removed ") + removedTitle);
        m_undo->setToolTip(QStringLiteral("Restore ") + removedTitle + QStringLiteral(" to its original position"));
    }
}

// refresh() disables the pop-up in its own right while these controls are disabled. Qt does not
// enable such a child again along with its parent, so the return to enabled needs another pass.
void SnapIslandSelectionControls::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

void SnapIslandSelectionControls::move(int index)
{
    // Computed before either write, because the store's notification replaces m_configuration.
    // That notification also refreshes while the page still has its old selection, so the
    // refresh() at the end is what shows the final state.
    const auto edit = SnapIslandEditing::moving(m_bindings.selectedLayout.get(), index, m_configuration);
    m_preferences.snapIslandConfiguration = edit.configuration;
    m_bindings.selectedLayout.set(edit.selection);
    refresh();
}

void SnapIslandSelectionControls::remove()
{
    const auto edit = SnapIslandEditing::removing(m_bindings.selectedLayout.get(), m_configuration);
    if (!edit)
        return;
    // The removal first: the page keeps it only if it is there when the configuration changes.
    m_bindings.removedLayout.set(edit->removal);
    m_preferences.snapIslandConfiguration = edit->removal.configurationAfterRemoval;
    // Until this runs, the page may still select the removed layout, and selectedAction() then
    // answers the first one shown.
    m_bindings.selectedLayout.set(edit->selection);
    refresh();
}

void SnapIslandSelectionControls::undo()
{
    const std::optional<SnapIslandLayoutRemoval> removal = m_bindings.removedLayout.get();
    if (!removal)
        return;
    const auto edit = SnapIslandEditing::undoing(*removal, m_configuration);
    // Cleared even when undoing() yields no edit, so the undo row goes away and the same removal
    // is not offered twice.
    m_bindings.removedLayout.set(std::nullopt);
    if (edit) {
        m_preferences.snapIslandConfiguration = edit->configuration;
        m_bindings.selectedLayout.set(edit->selection);
    }
    refresh();
}

// The title of the label last built, so it is empty before the first refresh() and does not follow
// a selection made since the last one.
QString SnapIslandSelectionControls::selectedTitle() const { return m_labelAction ? title(*m_labelAction) : QString(); }

QString SnapIslandSelectionControls::undoText() const { return m_undoText->text(); }

} // namespace Vorazar
