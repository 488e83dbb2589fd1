/*
 * Shows and edits the ordered list of priority apps kept in the preferences store. Edits go to the
 * store, never straight to the rows: the store's change notice calls rebuild, which recreates the
 * rows and then restores the selection. The selection is held as an entry id in m_selection, not
 * as a row, so it survives reordering and rebuilding. Code reached from a change notice must use
 * the list it is handed, while the button and menu handlers read the store through apps(). Running
 * applications and installed icons are cached separately, for the add menu and for drawing icons.
 */
#include "Features/WindowSwitcher/Settings/SwitcherPriorityAppsSettingsView.h"

#include "Features/Settings/Views/SettingsRows.h"
#include "Features/WindowSwitcher/Settings/SwitcherPriorityAppControl.h"
#include "Platform/Workspace.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Vorazar {

namespace {

const QString priorityRowHint = QStringLiteral("Drag to change its priority");
constexpr int priorityRowHeight = 40;
constexpr int priorityVisibleRows = 6;
constexpr int priorityEmptyListHeight = 60;

// The rounded box around the list and its toolbar: the text background, a faint outline, and
// the children clipped to the same shape.
class PriorityAppListBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the one-pixel outline on whole pixels inside the widget;
        // without it half of the line would fall outside the edge.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(palette().color(QPalette::Base));
        painter.setPen(QPen(SettingsColors::withOpacity(SettingsColors::primary(palette()), 0.12), 1));
        painter.drawRoundedRect(bounds, 8, 8);
    }
    void resizeEvent(QResizeEvent *) override
    {
        // The mask depends on the size, so it is made again at each resize. It also clips child
        // widgets, which the painted shape alone would not do.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
};

class PriorityAppToolbar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), SettingsColors::withOpacity(SettingsColors::primary(palette()), 0.03));
    }
};

// The list itself: drops hand the dragged rows and their destination on instead of moving
// items, Delete removes the selection, and a row's context menu offers its actions.
class PriorityAppListWidget final : public QListWidget {
public:
    // The owner sets these callbacks. An empty one turns its gesture off: a drop moves nothing,
    // Delete goes on to the base class, and a right click opens no menu.
    std::function<void(const std::set<qsizetype> &, qsizetype)> moveRows;
    std::function<void()> deletePressed;
    std::function<void(int row, const QPoint &globalPosition)> rowMenu;

protected:
    void dropEvent(QDropEvent *event) override
    {
        // Only drags that started in this list carry rows that mean anything here.
        if (event->source() != this) {
            event->ignore();
            return;
        }
        std::set<qsizetype> rows;
        for (const QModelIndex &index : selectionModel()->selectedIndexes())
            rows.insert(index.row());
        const QPoint position = event->position().toPoint();
        const QModelIndex at = indexAt(position);
        std::optional<qsizetype> row;
        bool after = false;
        if (at.isValid()) {
            row = at.row();
            // The lower half of a row means "after it". For a row 40 high whose top is at 80, the
            // centre is 99, so a drop at 99 goes before the row and one at 100 goes after it.
            after = position.y() > visualRect(at).center().y();
        }
        // The move is ours: the drag must not remove the dragged items afterwards.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        // This comes last because the move can lead to a rebuild that clears the list; the rows
        // and the target have been read from the view by then.
        if (moveRows && !rows.empty())
            moveRows(rows, switcherPriorityDropDestination(row, after, count()));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Both keys are taken because keyboards differ in which of them they offer for deleting.
        // Other keys go to the base class, which keeps the arrow navigation working.
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && deletePressed) {
            deletePressed();
            event->accept();
            return;
        }
        QListWidget::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // A click below the last row has no valid index and opens nothing.
        const QModelIndex at = indexAt(event->pos());
        if (at.isValid() && rowMenu)
            rowMenu(at.row(), event->globalPos());
    }
};

QToolButton *makePriorityIconButton(SwitcherPriorityAppControl control, const QString &name)
{
    auto *button = new QToolButton;
    button->setIcon(SymbolGlyph::icon(systemImage(control), SettingsColors::primary(button->palette())));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setFixedSize(24, 22);
    // The button shows no text, so the name is given to assistive tools and, as the tooltip, to
    // the pointer.
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

} // namespace

// Turns a drop position into an insertion point counted in the list before the move, from 0 to
// count. In a list of 5, the lower half of row 2 gives 3, the lower half of row 4 gives 5, which
// is the end, and a drop on no row also gives 5.
qsizetype switcherPriorityDropDestination(std::optional<qsizetype> row, bool afterRow, qsizetype count)
{
    if (!row)
        return count;
    return std::clamp<qsizetype>(*row + (afterRow ? 1 : 0), 0, count);
}

SwitcherPriorityAppsSettingsView::SwitcherPriorityAppsSettingsView(Services services,
                                                                   const SettingsEnvironment &environment,
                                                                   QWidget *parent)
    : SettingsGroup(QStringLiteral("Priority apps"), environment, parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("switcherPriorityApps"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(makeSettingsText(
        QStringLiteral("When you open the switcher from another app, the first of these with a window is selected. "
                       "Drag apps, or select one and use Move up or Move down to set the order."),
        environment.typography.supporting(), true));

    // The list box: the list, a divider and the toolbar.
    auto *box = new PriorityAppListBox;
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(0);

    m_listArea = new QWidget;
    auto *stack = new QStackedLayout(m_listArea);
    // StackAll keeps both pages visible at once, so the empty-list text can lie over the list
    // instead of replacing it.
    stack->setStackingMode(QStackedLayout::StackAll);
    // The local pointer keeps the concrete type, whose callbacks are set further down.
    auto *list = new PriorityAppListWidget;
    m_list = list;
    m_list->setObjectName(QStringLiteral("priorityAppList"));
    m_list->setAccessibleName(QStringLiteral("Priority apps"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // This mode lets a drag start and end inside the list; what the drop does is decided by
    // dropEvent above.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list and its viewport stay unpainted so that the background and outline drawn by the
    // surrounding box show through.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    list->moveRows = [this](const std::set<qsizetype> &rows, qsizetype destination) { moveRows(rows, destination); };
    list->deletePressed = [this] { removeSelection(); };
    list->rowMenu = [this](int row, const QPoint &where) {
        // The row comes from the widget and the entries from the store, so the row is checked
        // against the store's list before use.
        const QList<SwitcherPriorityApp> current = apps();
        if (row < 0 || row >= current.size())
            return;
        const SwitcherPriorityApp app = current.at(row);
        // No nested event loop: the page may delete the editor while the menu is open, and the
        // menu and its connections go with the editor.
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("priorityAppRowMenu"));
        // Every right click makes a new menu; without this, closed menus would pile up under the
        // view until it is deleted.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *up = menu->addAction(QStringLiteral("Move up"));
        up->setEnabled(row > 0);
        // The entry is captured, not its row. When the action fires, move looks the entry up again
        // and checks the bounds, so a list that changed under the open menu does not move the
        // wrong app.
        connect(up, &QAction::triggered, this, [this, app] { move(app, -1); });
        QAction *down = menu->addAction(QStringLiteral("Move down"));
        down->setEnabled(row + 1 < current.size());
        connect(down, &QAction::triggered, this, [this, app] { move(app, 1); });
        menu->addSeparator();
        QAction *remove = menu->addAction(QStringLiteral("Delete"));
        connect(remove, &QAction::triggered, this, [this, id = app.id()] {
            // The row the entry holds now: the list may have changed while the menu was open.
            const QList<SwitcherPriorityApp> now = apps();
            for (qsizetype at = 0; at < now.size(); ++at)
                if (now.at(at).id() == id) {
                    deleteRows({at});
                    return;
                }
        });
        menu->popup(where);
    };
    // Carries the user's own selection into m_selection. Changes made by rebuild and syncSelection
    // are signal-blocked and do not arrive here, so clearing the rows does not forget the selected
    // id.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> selected = m_list->selectedItems();
        m_selection =
            selected.isEmpty() ? std::nullopt : std::optional<QString>(selected.first()->data(Qt::UserRole).toString());
        updateControls(apps());
    });

    m_emptyOverlay = new QWidget;
    m_emptyOverlay->setObjectName(QStringLiteral("priorityAppsEmpty"));
    // The overlay covers the list, so clicks have to pass through it to the list beneath.
    m_emptyOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *emptyColumn = new QVBoxLayout(m_emptyOverlay);
    emptyColumn->setContentsMargins(16, 0, 16, 0);
    emptyColumn->setSpacing(4);
    emptyColumn->addStretch(1);
    auto *emptyTitle = new QLabel(QStringLiteral("No priority apps"));
    auto *emptyHint =
        makeSettingsText(QStringLiteral("For a game with a launcher, start the game first, then add it here."),
                         environment.typography.supporting(), true);
    for (QLabel *label : {emptyTitle, emptyHint}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        SettingsColors::makeSecondary(*label);
        emptyColumn->addWidget(label);
    }
    emptyColumn->addStretch(1);
    stack->addWidget(m_list);
    stack->addWidget(m_emptyOverlay);
    m_emptyOverlay->raise();
    boxColumn->addWidget(m_listArea);
    boxColumn->addWidget(makeSettingsDivider());

    auto *toolbar = new PriorityAppToolbar;
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(4, 4, 4, 4);
    tools->setSpacing(0);
    m_addButton = makePriorityIconButton(SwitcherPriorityAppControl::add, QStringLiteral("Add priority app"));
    m_addButton->setObjectName(QStringLiteral("addPriorityApp"));
    m_addMenu = new QMenu(m_addButton);
    m_addMenu->setObjectName(QStringLiteral("addPriorityAppMenu"));
    // The menu is filled at each opening, so it reflects the running apps and the listed entries
    // of that moment.
    connect(m_addMenu, &QMenu::aboutToShow, this, &SwitcherPriorityAppsSettingsView::prepareAddMenu);
    // Opened without a nested event loop, and so without a menu indicator on the button.
    connect(m_addButton, &QToolButton::clicked, this,
            [this] { m_addMenu->popup(m_addButton->mapToGlobal(QPoint(0, m_addButton->height()))); });
    tools->addWidget(m_addButton);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(14);
    tools->addWidget(divider);
    m_removeButton =
        makePriorityIconButton(SwitcherPriorityAppControl::remove, QStringLiteral("Remove selected priority app"));
    m_removeButton->setObjectName(QStringLiteral("removePriorityApp"));
    connect(m_removeButton, &QToolButton::clicked, this, &SwitcherPriorityAppsSettingsView::removeSelection);
    tools->addWidget(m_removeButton);
    tools->addSpacing(12);
    tools->addStretch(1);
    auto *moves = new QHBoxLayout;
    moves->setSpacing(4);
    m_moveUp = new QPushButton(QStringLiteral("Move up"));
    m_moveUp->setObjectName(QStringLiteral("movePriorityAppUp"));
    m_moveUp->setToolTip(QStringLiteral("Move the selected app earlier in the priority order"));
    connect(m_moveUp, &QPushButton::clicked, this, [this] { moveSelection(-1); });
    m_moveDown = new QPushButton(QStringLiteral("Move down"));
    m_moveDown->setObjectName(QStringLiteral("movePriorityAppDown"));
    m_moveDown->setToolTip(QStringLiteral("Move the selected app later in the priority order"));
    connect(m_moveDown, &QPushButton::clicked, this, [this] { moveSelection(1); });
    for (QPushButton *button : {m_moveUp, m_moveDown}) {
        button->setFont(environment.typography.metadata());
        moves->addWidget(button);
    }
    tools->addLayout(moves);
    boxColumn->addWidget(toolbar);
    column->addWidget(box);

    m_otherSpacesInfo = new QWidget;
    m_otherSpacesInfo->setObjectName(QStringLiteral("priorityAppsOtherSpacesInfo"));
    auto *info = new QHBoxLayout(m_otherSpacesInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(6);
    auto *infoSymbol = new QLabel;
    const qreal ratio = devicePixelRatioF();
    infoSymbol->setPixmap(
        SymbolGlyph::draw(QStringLiteral("info.circle"), 14, SettingsColors::secondary(palette()), ratio));
    infoSymbol->setFixedSize(14, 14);
    info->addWidget(infoSymbol, 0, Qt::AlignTop);
    const QString infoText = QStringLiteral("Windows on other workspaces are turned off, so an app whose windows are "
                                            "all on another workspace won’t be offered.");
    info->addWidget(makeSettingsText(infoText, environment.typography.supporting(), true), 1);
    m_otherSpacesInfo->setAccessibleName(infoText);
    column->addWidget(m_otherSpacesInfo);
    addRow(content);

    // The subscriptions come after all widgets are built, because rebuild writes to the list, the
    // overlay, the buttons and the note about other workspaces.
    PreferencesStore &preferences = m_services.preferences;
    // A subscriber is handed the new value before the store holds it.
    m_appsChanges =
        preferences.switcherPriorityApps.subscribe([this](const QList<SwitcherPriorityApp> &apps) { rebuild(apps); });
    // Here it is the other preference that is changing: its new value comes as the argument, while
    // the app list can be read from the store.
    m_otherSpacesChanges = preferences.switcherIncludesOtherSpaces.subscribe(
        [this](bool includesOtherSpaces) { updateOtherSpacesInfo(apps(), includesOtherSpaces); });
    connect(&m_services.workspace, &Platform::Workspace::applicationLaunched, this,
            &SwitcherPriorityAppsSettingsView::refreshRunningApps);
    connect(&m_services.workspace, &Platform::Workspace::applicationTerminated, this,
            &SwitcherPriorityAppsSettingsView::refreshRunningApps);
    refreshRunningApps();
    refresh();
}

SwitcherPriorityAppsSettingsView::~SwitcherPriorityAppsSettingsView() = default;

QList<SwitcherPriorityApp> SwitcherPriorityAppsSettingsView::apps() const
{
    return m_services.preferences.switcherPriorityApps.value();
}

// Finds the selected entry's position in the stored list at the time of the call. The result is
// empty both when nothing is selected and when the selected entry is no longer listed, so callers
// need only one check.
std::optional<qsizetype> SwitcherPriorityAppsSettingsView::selectedAppIndex() const
{
    if (!m_selection)
        return std::nullopt;
    const QList<SwitcherPriorityApp> current = apps();
    for (qsizetype index = 0; index < current.size(); ++index) {
        if (current.at(index).id() == *m_selection)
            return index;
    }
    return std::nullopt;
}

// The id is kept even if no row has it yet. The rows and buttons then show no selection, and a
// later rebuild that brings the entry in selects it.
void SwitcherPriorityAppsSettingsView::setSelection(std::optional<QString> id)
{
    m_selection = std::move(id);
    syncSelection(apps());
}

// The running applications are read anew at each call, while the index of installed icons is kept
// in m_installedIcons until the view is hidden. Filling it here also stops read from making an
// index of its own for every rebuild and menu opening.
SwitcherPriorityAppIconSources SwitcherPriorityAppsSettingsView::iconSources() const
{
    // The installed entries are read once per showing of the editor.
    if (!m_installedIcons && m_services.applicationFiles)
        m_installedIcons = m_services.applicationFiles->installedIcons();
    return SwitcherPriorityAppIconSources::read(m_services.workspace, m_services.applicationFiles, m_installedIcons);
}

void SwitcherPriorityAppsSettingsView::rebuild(const QList<SwitcherPriorityApp> &apps)
{
    {
        // Clearing the rows would otherwise emit a selection change, and the handler would reset
        // m_selection before syncSelection can restore it.
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        // Entries whose display names clash, ignoring case, also show their identifier; the others
        // show only the name.
        const QSet<QString> shared = SwitcherPriorityApp::sharedDisplayNames(apps);
        // An empty list has no icons to draw, so it does not trigger the reading of installed
        // applications.
        const SwitcherPriorityAppIconSources icons = apps.isEmpty() ? SwitcherPriorityAppIconSources{} : iconSources();
        for (const SwitcherPriorityApp &app : apps) {
            auto *item = new QListWidgetItem(m_list);
            // The id ties the row to its entry; syncSelection and the selection handler rely on
            // it. The item has no text of its own, since a widget draws the row, so the name is
            // given to assistive tools through a role.
            item->setData(Qt::UserRole, app.id());
            item->setData(Qt::AccessibleTextRole, app.displayName);
            item->setData(Qt::AccessibleDescriptionRole, priorityRowHint);
            item->setToolTip(app.displayName + QLatin1Char('\n') + app.bundleIdentifier);
            // The height must match priorityRowHeight, from which the list's fixed height is
            // worked out below.
            item->setSizeHint(QSize(0, priorityRowHeight));
            // ItemIsDropEnabled is left out so that a row is not itself a drop target and the view
            // offers places between rows.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
            auto *holder = new QWidget;
            auto *inset = new QHBoxLayout(holder);
            inset->setContentsMargins(8, 4, 8, 4);
            inset->addWidget(new SwitcherPriorityAppLabel(app, shared.contains(app.displayName.toLower()), icons));
            m_list->setItemWidget(item, holder);
        }
    }
    // At most six rows show at once: 2 apps give a height of 80, and 8 apps give 240 with the rest
    // reached by scrolling. An empty list gets 60, to leave room for the overlay's text.
    const qsizetype shown = std::min<qsizetype>(apps.size(), priorityVisibleRows);
    // The area too: the page's spare height must not stretch the list.
    const int height = apps.isEmpty() ? priorityEmptyListHeight : int(shown) * priorityRowHeight;
    m_list->setFixedHeight(height);
    m_listArea->setFixedHeight(height);
    m_emptyOverlay->setVisible(apps.isEmpty());
    if (apps.isEmpty())
        m_emptyOverlay->raise();
    // The rows are new, so the selection has to be put back. The handed list is passed on, as the
    // store may still hold the old one.
    syncSelection(apps);
    updateOtherSpacesInfo(apps, m_services.preferences.switcherIncludesOtherSpaces.value());
}

// Makes the list widget show m_selection, and never changes m_selection itself. An id without a
// row leaves nothing selected.
void SwitcherPriorityAppsSettingsView::syncSelection(const QList<SwitcherPriorityApp> &apps)
{
    {
        // Without the blocker, clearSelection would report an empty selection and the handler
        // would wipe the id being restored.
        const QSignalBlocker blocker(m_list);
        int row = -1;
        for (int index = 0; m_selection && index < m_list->count(); ++index) {
            if (m_list->item(index)->data(Qt::UserRole).toString() == *m_selection)
                row = index;
        }
        m_list->clearSelection();
        if (row >= 0) {
            m_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            m_list->scrollToItem(m_list->item(row));
        }
    }
    // The blocked signal would have updated the buttons, so it is done here. It runs outside the
    // block's scope, after the rows are settled.
    updateControls(apps);
}

// Works out the selected position from the list it is given instead of calling selectedAppIndex,
// which reads the store and could see the old order during a change notice.
void SwitcherPriorityAppsSettingsView::updateControls(const QList<SwitcherPriorityApp> &apps)
{
    std::optional<qsizetype> index;
    for (qsizetype position = 0; m_selection && position < apps.size() && !index; ++position) {
        if (apps.at(position).id() == *m_selection)
            index = position;
    }
    m_removeButton->setEnabled(index.has_value());
    // With three apps, position 0 turns off Move up and position 2 turns off Move down, since 2 +
    // 1 is not below 3. No position turns off all three buttons.
    m_moveUp->setEnabled(index && *index - 1 >= 0);
    m_moveDown->setEnabled(index && *index + 1 < apps.size());
}

void SwitcherPriorityAppsSettingsView::updateOtherSpacesInfo(const QList<SwitcherPriorityApp> &apps,
                                                             bool includesOtherSpaces)
{
    // The note matters only when there are entries it could apply to.
    m_otherSpacesInfo->setVisible(!apps.isEmpty() && !includesOtherSpaces);
}

// Takes a new snapshot of the apps the add menu can offer. A menu that is already open keeps its
// entries; the snapshot is used at the next opening.
void SwitcherPriorityAppsSettingsView::refreshRunningApps()
{
    const Platform::Workspace &workspace = m_services.workspace;
    const std::int32_t ownProcess = workspace.currentProcessIdentifier();
    QList<SwitcherPriorityApp> running;
    for (const Platform::RunningApplication &app : workspace.runningApplications()) {
        // Accessory and background applications are never offered.
        if (app.isTerminated || app.processIdentifier == ownProcess
            || app.activationPolicy != Platform::ActivationPolicy::regular || !app.bundleIdentifier)
            continue;
        // An app that reports no name is listed under its identifier.
        running.append({*app.bundleIdentifier, app.localizedName.value_or(*app.bundleIdentifier)});
    }
    m_runningApps = running;
}

void SwitcherPriorityAppsSettingsView::prepareAddMenu()
{
    // clear() also deletes the actions the menu owns, and their connections go with them, so
    // repeated openings do not add up.
    m_addMenu->clear();
    m_addMenu->addSection(QStringLiteral("Running apps"));
    const QList<SwitcherPriorityApp> choices = SwitcherPriorityApp::addableChoices(m_runningApps, apps());
    if (choices.isEmpty())
        m_addMenu->addAction(QStringLiteral("No other apps running"))->setEnabled(false);
    const QSet<QString> shared = SwitcherPriorityApp::sharedDisplayNames(choices);
    const SwitcherPriorityAppIconSources icons = iconSources();
    const qreal ratio = devicePixelRatioF();
    for (const SwitcherPriorityApp &choice : choices) {
        // Clashing names get the identifier in brackets, so that two choices with the same title
        // can be told apart.
        const QString title = shared.contains(choice.displayName.toLower())
            ? choice.displayName + QStringLiteral(" (") + choice.bundleIdentifier + QLatin1Char(')')
            : choice.displayName;
        QPixmap icon = QPixmap::fromImage(SwitcherPriorityAppLabel::icon(choice, qRound(16 * ratio), icons));
        icon.setDevicePixelRatio(ratio);
        QAction *action = m_addMenu->addAction(QIcon(icon), title);
        // The choice is captured by value, because the list it comes from is gone by the time the
        // action fires.
        connect(action, &QAction::triggered, this, [this, choice] { addRunningApp(choice); });
    }
    m_addMenu->addSeparator();
    QAction *other = m_addMenu->addAction(QStringLiteral("Other App…"));
    other->setEnabled(m_services.applicationFiles != nullptr);
    connect(other, &QAction::triggered, this, &SwitcherPriorityAppsSettingsView::showAppFiles);
}

void SwitcherPriorityAppsSettingsView::addRunningApp(const SwitcherPriorityApp &app)
{
    m_services.preferences.addSwitcherPriorityApps({app});
    // Adding comes first so that the new entry can be found. If its row appears only later,
    // rebuild selects it, since the id is already stored.
    setSelection(app.id());
}

void SwitcherPriorityAppsSettingsView::showAppFiles()
{
    // The flag allows one file chooser at a time; a second request while it is open does nothing.
    if (!m_services.applicationFiles || m_showsAppFiles)
        return;
    // Set before choose is called: if the answer came at once, setting it afterwards would leave
    // it on and block later requests.
    m_showsAppFiles = true;
    // The answer may arrive after the view has been deleted, so the callback checks a guarded
    // pointer before touching any member.
    QPointer<SwitcherPriorityAppsSettingsView> self(this);
    m_services.applicationFiles->choose(this, [self](Platform::ApplicationFileChoice choice) {
        if (!self)
            return;
        self->m_showsAppFiles = false;
        self->importApps(choice);
    });
}

void SwitcherPriorityAppsSettingsView::importApps(const Platform::ApplicationFileChoice &choice)
{
    // A cancelled choice ends quietly; any other error shows a message. In both cases the stored
    // list stays as it was.
    if (!choice) {
        if (!choice.error().isUserCancelled())
            showImportMessage(QStringLiteral("Choose a readable application file and try again."));
        return;
    }
    if (!m_services.applicationFiles)
        return;
    QList<SwitcherPriorityApp> kept;
    QStringList rejected;
    for (const QUrl &file : *choice) {
        // Access to a chosen file needs no grant here.
        const Platform::ApplicationFileReading reading = m_services.applicationFiles->read(file);
        // An identifier of spaces alone counts as missing. One rejected file does not hold up the
        // others: with three files and one lacking an identifier, two are added and the message
        // names the third.
        if (reading.bundleIdentifier && !reading.bundleIdentifier->trimmed().isEmpty())
            kept.append({*reading.bundleIdentifier, reading.displayName});
        else
            rejected.append(reading.displayName);
    }
    // The store drops entries already listed or repeated, silently.
    m_services.preferences.addSwitcherPriorityApps(kept);
    if (!rejected.isEmpty())
        showImportMessage(QStringLiteral("These apps have no app identifier and could not be added: ")
                          + rejected.join(QStringLiteral(", ")));
}

void SwitcherPriorityAppsSettingsView::showImportMessage(QString message)
{
    if (QWidget *previous = m_alert.data()) {
        // Cleared before closing, so that the old alert's finished handler sees it is no longer
        // the current one and leaves the shared state alone.
        m_alert = nullptr;
        previous->close();
    }
    m_importMessage = message;
    auto *alert =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn’t add app"), message, QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("priorityAppImportAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setEscapeButton(QMessageBox::Ok);
    m_alert = alert;
    // However the alert closes, the message goes.
    connect(alert, &QDialog::finished, this, [this, alert] {
        // Only the current alert may clear the message; one that has been replaced or dismissed
        // returns here.
        if (m_alert != alert)
            return;
        m_alert = nullptr;
        m_importMessage.reset();
    });
    // open() returns at once, so the rest of the cleanup depends on the finished signal.
    alert->open();
}

void SwitcherPriorityAppsSettingsView::dismissImportMessage()
{
    // The message is reset here directly, because the handler returns early once m_alert has been
    // cleared.
    m_importMessage.reset();
    if (QWidget *alert = m_alert.data()) {
        m_alert = nullptr;
        alert->close();
    }
}

// Moves one entry by a single place; the offset is -1 or 1. An entry no longer listed, or a step
// past either end, does nothing. In A, B, C, moving B down gives destination 3, after C, and
// moving it up gives 0, before A.
void SwitcherPriorityAppsSettingsView::move(const SwitcherPriorityApp &app, int offset)
{
    const QList<SwitcherPriorityApp> current = apps();
    const qsizetype position = current.indexOf(app);
    if (position < 0 || position + offset < 0 || position + offset >= current.size())
        return;
    // Destinations count in the list before the move: +2 lands after the next neighbour.
    m_services.preferences.moveSwitcherPriorityApps({position}, offset < 0 ? position - 1 : position + 2);
}

// False without a selection. In a list of three, position 2 can move by -1 but not by 1.
bool SwitcherPriorityAppsSettingsView::canMoveSelection(int offset) const
{
    const auto index = selectedAppIndex();
    return index && *index + offset >= 0 && *index + offset < apps().size();
}

void SwitcherPriorityAppsSettingsView::moveSelection(int offset)
{
    if (const auto index = selectedAppIndex())
        move(apps().at(*index), offset);
}

void SwitcherPriorityAppsSettingsView::removeSelection()
{
    // The position is taken before the removal, because afterwards the entry can no longer be
    // found.
    const auto index = selectedAppIndex();
    if (!m_selection || !index)
        return;
    m_services.preferences.removeSwitcherPriorityApp(*m_selection);
    const QList<SwitcherPriorityApp> remaining = apps();
    if (remaining.isEmpty())
        setSelection(std::nullopt);
    else
        setSelection(remaining.at(std::min(*index, remaining.size() - 1)).id());
}

void SwitcherPriorityAppsSettingsView::deleteRows(const QList<qsizetype> &positions)
{
    // Positions are turned into ids before anything is removed, because each removal shifts the
    // later rows: after A leaves A, B, C, position 1 is C and no longer B. Positions outside the
    // list are skipped.
    const QList<SwitcherPriorityApp> current = apps();
    QStringList ids;
    for (const qsizetype position : positions) {
        if (position >= 0 && position < current.size())
            ids.append(current.at(position).id());
    }
    for (const QString &id : ids)
        m_services.preferences.removeSwitcherPriorityApp(id);
}

// Positions and destination both count in the list before the move, as
// switcherPriorityDropDestination delivers them.
void SwitcherPriorityAppsSettingsView::moveRows(const std::set<qsizetype> &positions, qsizetype destination)
{
    m_services.preferences.moveSwitcherPriorityApps(positions, destination);
}

// Without an availability callback the view stays enabled. Disabling it also disables the list and
// buttons inside it.
void SwitcherPriorityAppsSettingsView::refresh() { setEnabled(!m_services.isAvailable || m_services.isAvailable()); }

void SwitcherPriorityAppsSettingsView::showEvent(QShowEvent *event)
{
    SettingsGroup::showEvent(event);
    // The snapshot is renewed at each showing, in addition to the launch and quit signals.
    refreshRunningApps();
}

void SwitcherPriorityAppsSettingsView::hideEvent(QHideEvent *event)
{
    SettingsGroup::hideEvent(event);
    m_installedIcons = {}; // the next showing reads what is installed then
}

} // namespace Vorazar
