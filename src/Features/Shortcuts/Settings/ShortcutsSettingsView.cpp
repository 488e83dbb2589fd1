/*
 * Builds the settings page on which shortcuts are searched, recorded, restored and checked for
 * conflicts. build() creates the rows and groups once; refresh() then shows, hides and relabels
 * them from the page's own copies of the bindings, the conflict lists and the filter. Changes in
 * the store, the system shortcuts, the keyboard layout or the host arrive through the
 * subscriptions made in the constructor, which update the copies, recompute the conflicts
 * concerned and redraw. Restoring a default or applying a preset writes to the preferences store
 * and leaves the copies alone, so the result returns by that same path.
 */
#include "Features/Shortcuts/Settings/ShortcutsSettingsView.h"

#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Layouts/Views/KeyCombinationView.h"
#include "Features/Settings/SettingsSection.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Settings/Views/SettingsSearchField.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Features/Shortcuts/ShortcutRecordingPolicy.h"
#include "Features/Shortcuts/SystemShortcutCatalog.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Features/Shortcuts/Views/ShortcutConfirmationDialog.h"
#include "Platform/SymbolicHotKeys.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/SymbolGlyph.h"
#include "Shared/NotificationCenter.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Vorazar {

namespace {

// Modifier bits compared for global commands in commandSystemConflict(): bits 17 to 20. A
// difference in another bit, such as 0x10000, does not keep two combinations from matching.
constexpr std::uint64_t shortcutsPageModifierMask = 0x1E0000;

QList<ShortcutTarget> actionTargets(std::span<const WindowAction> actions)
{
    QList<ShortcutTarget> targets;
    for (const WindowAction action : actions)
        targets << ShortcutTarget::window(action);
    return targets;
}

// Keeps the order of allShortcutCommands, which then becomes the order of the rows.
QList<ShortcutTarget> commandTargets(ShortcutCommandScope wanted)
{
    QList<ShortcutTarget> targets;
    for (const ShortcutCommand command : allShortcutCommands) {
        if (scope(command) == wanted)
            targets << ShortcutTarget::command(command);
    }
    return targets;
}

// A title over an optional detail: the two lines of a row's label and of a checks entry.
QWidget *shortcutLabel(const QString &title, const std::optional<QString> &detail,
                       const SettingsEnvironment &environment, QLabel **detailLabel = nullptr)
{
    auto *label = new QWidget;
    auto *column = new QVBoxLayout(label);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(makeSettingsText(title, environment.typography.controlTitle(), false));
    // Made even without a detail and merely hidden, so that a row can fill it later through the
    // pointer handed out in detailLabel.
    QLabel *note = makeSettingsText(detail.value_or(QString()), environment.typography.supporting(), true);
    note->setObjectName(QStringLiteral("shortcutNote"));
    note->setVisible(detail.has_value());
    column->addWidget(note);
    if (detailLabel)
        *detailLabel = note;
    return label;
}

} // namespace

// Creates the content widget and delegates, because the base class is given that widget before
// build() can fill it.
ShortcutsSettingsView::ShortcutsSettingsView(SettingsPageHost &host, PreferencesStore &preferences,
                                             const SettingsPageServices &services,
                                             const SettingsEnvironment &environment, QWidget *parent)
    : ShortcutsSettingsView(host, preferences, services, environment, new QWidget, parent)
{
}

ShortcutsSettingsView::ShortcutsSettingsView(SettingsPageHost &host, PreferencesStore &preferences,
                                             const SettingsPageServices &services,
                                             const SettingsEnvironment &environment, QWidget *content, QWidget *parent)
    : SettingsPage(host, environment,
                   Options{QStringLiteral("Shortcuts"), QStringLiteral("keyboard"),
                           QStringLiteral("Find a command and select its shortcut to record a new combination."),
                           std::nullopt, true, nullptr, services.recorder.practice, std::nullopt},
                   content, parent)
    , m_host(host)
    , m_preferences(preferences)
    , m_services(services)
    , m_environment(environment)
    , m_shortcuts(preferences.shortcuts.value())
    , m_commandShortcuts(preferences.commandShortcuts.value())
    , m_systemShortcuts(services.systemShortcuts.shortcuts.value())
{
    setObjectName(QStringLiteral("ShortcutsSettingsView"));
    build(*content);

    // Published values arrive before the store keeps them: the page keeps its own copies. The
    // first delivery is the current value, which the page already has.
    m_subscribing = true;
    m_subscriptions.push_back(preferences.shortcuts.subscribe([this](const WindowActionShortcuts &value) {
        if (m_subscribing)
            return;
        // The copy must change first: reloadRivals() and reloadSystemConflicts() both compare
        // m_shortcuts with the other side.
        m_shortcuts = value;
        reloadRivals();
        reloadSystemConflicts();
        refresh();
    }));
    m_subscriptions.push_back(preferences.commandShortcuts.subscribe([this](const CommandShortcuts &value) {
        if (m_subscribing)
            return;
        // Both conflict lists cover window actions. Conflicts of commands are worked out by
        // commandSystemConflict() while drawing, so a redraw is enough here.
        m_commandShortcuts = value;
        refresh();
    }));
    m_subscriptions.push_back(
        services.systemShortcuts.shortcuts.subscribe([this](const std::optional<QList<SystemShortcut>> &value) {
            if (m_subscribing)
                return;
            // The rival comparison does not use the system list, so its results are left as they
            // are.
            m_systemShortcuts = value;
            reloadSystemConflicts();
            refresh();
        }));
    if (KeyboardLayoutMonitor *layout = services.keyboardLayout) {
        m_subscriptions.push_back(layout->layout.subscribe([this](const KeyboardLayout &) {
            if (m_subscribing)
                return;
            // reloadRivals() also rebuilds the checks entries, so the key combinations shown there
            // are created again after a layout change.
            m_services.systemShortcuts.refresh();
            reloadRivals();
        }));
    }
    // An empty name means there is no activation notice to observe. While another application was
    // in front, a rival may have been installed, quit or given other shortcuts, so the snapshots
    // are read again on return.
    if (!services.didBecomeActive.isEmpty()) {
        m_subscriptions.push_back(services.recorder.notifications.observe(
            services.didBecomeActive, [this](const Notification &) { reloadRivals(); }));
    }
    // Recording state and bindings reach the restore buttons and the presets menu this way too.
    m_subscriptions.push_back(host.settingsPageHostChanged().connect([this] { refresh(); }));
    // Has to follow the last subscription; from here on deliveries are acted on.
    m_subscribing = false;

    // A search result the window navigates to must not stay hidden by an old query or switch.
    connect(this, &SettingsPage::targetChanged, this, [this] { clearFilters(); });
    refresh();
}

ShortcutsSettingsView::~ShortcutsSettingsView()
{
    // Both are taken down while the page's members still exist. As a child of the page, the
    // popover would otherwise go in the QObject destructor, after those members are gone. Deleting
    // a null pointer does nothing.
    delete m_presetDialog;
    delete m_helpPopover;
}

int ShortcutsSettingsView::totalShortcutCount() const { return int(m_rows.size()); }

// --- Building --------------------------------------------------------------------------------------

void ShortcutsSettingsView::build(QWidget &content)
{
    auto *column = new QVBoxLayout(&content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(filterGroup());
    m_emptyState = makeEmptyState();
    column->addWidget(m_emptyState);

    // The order of the addGroup() calls is the order on the page and gives the groups their
    // indexes.
    addGroup(QStringLiteral("Window layouts"),
             QStringLiteral("Global shortcuts move the focused window, even while another app is active."),
             actionTargets(LayoutCatalog::grid), *column);
    addGroup(QStringLiteral("Multi-window tiling"),
             QStringLiteral("Global shortcuts arrange open windows on the current display."),
             actionTargets(LayoutCatalog::tilingActions), *column);
    addGroup(QStringLiteral("Displays & Workspace"),
             QStringLiteral("Global shortcuts move a window between displays or hide windows."),
             actionTargets(LayoutCatalog::workspaceActions), *column);
    // Feature names come from the sections, never from a copy of this page.
    const QString switcher = Vorazar::title(SettingsSection::commandTab);
    addGroup(QStringLiteral("Open the switcher"),
             QStringLiteral("Global shortcuts open the %1. Release the held modifier to activate your selection.")
                 .arg(switcher),
             commandTargets(ShortcutCommandScope::global), *column);
    addGroup(QStringLiteral("Inside the %1").arg(switcher),
             QStringLiteral("These bindings work only while the switcher is open. They can share combinations "
                            "with other contextual scopes."),
             commandTargets(ShortcutCommandScope::switcher), *column);
    // Bindings of a surface the desktop cannot show are left out, as its page is.
    if (m_host.desktopHasMissionControl())
        addGroup(Vorazar::title(SettingsSection::missionControl),
                 QStringLiteral("These bindings act on the hovered window while Mission Control is open."),
                 commandTargets(ShortcutCommandScope::missionControl), *column);
    addGroup(QStringLiteral("Vorazar app"),
             QStringLiteral("These menu shortcuts work while Vorazar is active. System text editing and "
                            "navigation combinations remain reserved."),
             commandTargets(ShortcutCommandScope::application), *column);
    // The stretch takes up spare height, so the groups stay at the top when filtering leaves few
    // rows.
    column->addStretch(1);
}

QWidget *ShortcutsSettingsView::filterGroup()
{
    auto *group = new SettingsGroup(SettingsGroup::Options{{}, {}, QStringLiteral("Recording")}, m_environment);

    m_searchField = new SettingsSearchField(
        {QStringLiteral("Search shortcut names"), std::nullopt, QStringLiteral("Clear shortcut search"), false});
    connect(m_searchField, &SettingsSearchField::textChanged, this, [this](const QString &text) { setQuery(text); });
    m_searchField->lineEdit().installEventFilter(this);
    group->addRow(m_searchField);

    // filterToggle() returns the controls the page keeps and hands out the widget that encloses
    // them through its last parameter.
    QWidget *unassigned = nullptr;
    QWidget *conflicts = nullptr;
    m_unassigned = filterToggle(QStringLiteral("Unassigned only"), &ShortcutListFilter::unassignedOnly, unassigned);
    m_conflicts = filterToggle(QStringLiteral("Conflicts only"), &ShortcutListFilter::conflictsOnly, conflicts);
    auto *toggleRow = new SettingsActionRow({unassigned, conflicts});
    group->addRow(toggleRow);

    m_count = makeSettingsText(QString(), m_environment.typography.metadata(), true);
    m_count->setObjectName(QStringLiteral("shortcutCount"));
    m_helpButton = new QPushButton(QStringLiteral("Recording help"));
    connect(m_helpButton, &QPushButton::clicked, this, [this] { showRecordingHelp(); });
    m_presetsButton = new QToolButton;
    m_presetsButton->setText(QStringLiteral("Layout presets\u2026"));
    m_presetsButton->setPopupMode(QToolButton::InstantPopup);
    // The menu is a child of its button and goes with it. Its entries capture the preset by value,
    // as the loop variable is gone by the time one is chosen.
    auto *menu = new QMenu(m_presetsButton);
    for (const ShortcutPreset preset : allShortcutPresets)
        menu->addAction(Vorazar::title(preset), this, [this, preset] { choosePreset(preset); });
    m_presetsButton->setMenu(menu);
    // The casts give the braced list one element type, since the two buttons are of different
    // classes.
    for (QWidget *small : {static_cast<QWidget *>(m_helpButton), static_cast<QWidget *>(m_presetsButton)})
        small->setAttribute(Qt::WA_MacSmallSize);
    group->addRow(
        new SettingsControlRow(minimumLabelWidth, m_count, new SettingsActionRow({m_helpButton, m_presetsButton})));

    group->addRow(makeSettingsDivider());

    // Kept as a member so that rebuildChecksEntries() can rewrite the heading with the current
    // counts.
    m_checksLabel = makeSettingsText(QString(), m_environment.typography.controlTitle(), false);
    m_checks = new SettingsDisclosureGroup(m_checksLabel, checksDisclosureContent(), false);
    settingsAnchor(*m_checks, QStringLiteral("Shortcut checks"));
    group->addRow(m_checks);
    return group;
}

// The flag is a pointer to member, so one function serves both switches: the handler reads and
// writes m_filter.*flag, which is unassignedOnly for one and conflictsOnly for the other.
ShortcutsSettingsView::FilterToggle ShortcutsSettingsView::filterToggle(const QString &title,
                                                                        bool ShortcutListFilter::*flag, QWidget *&stack)
{
    stack = new QWidget;
    auto *row = new QHBoxLayout(stack);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The checkbox carries the name and the focus; the title beside it is only a larger target.
    auto *box = new QCheckBox;
    box->setAccessibleName(title);
    auto *text = new QPushButton(title);
    text->setFlat(true);
    text->setFocusPolicy(Qt::NoFocus);
    text->setAccessibleName(QString());
    text->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    row->addWidget(box);
    row->addWidget(text);
    connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
        // m_updatingControls is set while clearFilters() resets the boxes, after which it redraws
        // once itself. The second test skips a redraw when the filter already has this state.
        if (m_updatingControls || m_filter.*flag == on)
            return;
        m_filter.*flag = on;
        refresh();
    });
    // A click on the title goes through the checkbox, so both ways end in the toggled handler
    // above.
    connect(text, &QPushButton::clicked, box, [box] { box->toggle(); });
    return {box, text};
}

QWidget *ShortcutsSettingsView::checksDisclosureContent()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    column->addWidget(makeSettingsText(
        QStringLiteral("Checks cover the system and supported window apps. Other apps may still use these "
                       "combinations. Matches do not establish which app receives the keys."),
        m_environment.typography.supporting(), true));
    m_refreshChecks = new QPushButton(QStringLiteral("Refresh checks"));
    connect(m_refreshChecks, &QPushButton::clicked, this, [this] { refreshChecks(); });
    column->addWidget(m_refreshChecks, 0, Qt::AlignLeft);
    // Holds the findings alone, apart from the fixed text and the button, so
    // rebuildChecksEntries() can empty its layout completely.
    m_checksEntries = new QWidget;
    auto *entries = new QVBoxLayout(m_checksEntries);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(12);
    column->addWidget(m_checksEntries);
    return content;
}

QWidget *ShortcutsSettingsView::makeEmptyState()
{
    auto *state = new QWidget;
    auto *column = new QVBoxLayout(state);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(8);
    auto *symbol = new QLabel;
    symbol->setPixmap(
        SymbolGlyph::draw(QStringLiteral("keyboard"), 32, SettingsColors::secondary(palette()), devicePixelRatioF()));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    QLabel *title =
        makeSettingsText(QStringLiteral("No shortcuts found"), m_environment.typography.sectionTitle(), false);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    QLabel *description =
        makeSettingsText(QStringLiteral("Try another name or clear the filters to see every shortcut."),
                         m_environment.typography.supporting(), true);
    description->setAlignment(Qt::AlignHCenter);
    column->addWidget(description);
    m_clearFilters = new QPushButton(QStringLiteral("Clear Filters"));
    connect(m_clearFilters, &QPushButton::clicked, this, [this] { clearFilters(); });
    column->addWidget(m_clearFilters, 0, Qt::AlignHCenter);
    // Hidden explicitly, since a child left alone would be shown together with its parent.
    // refresh() later changes this just when the hidden flag disagrees with the number of matches.
    state->setVisible(false);
    return state;
}

void ShortcutsSettingsView::addGroup(const QString &title, const QString &detail, const QList<ShortcutTarget> &targets,
                                     QVBoxLayout &column)
{
    // Taken before the group is appended, so it equals the position the group gets in m_groups;
    // refresh() counts visible rows by this index. The fourth group, for example, is added at size
    // 3 and its rows carry 3.
    const int index = int(m_groups.size());
    auto *group = new SettingsGroup(SettingsGroup::Options{title, {}, title}, m_environment);
    group->addRow(makeSettingsText(detail, m_environment.typography.supporting(), true));
    auto *stack = new QWidget;
    auto *rows = new QVBoxLayout(stack);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const ShortcutTarget &target : targets) {
        Row row{target, target.title(), index};
        // One widget per row to show or hide: a keystroke may change most of them.
        row.item = new QWidget;
        auto *item = new QVBoxLayout(row.item);
        item->setContentsMargins(0, 0, 0, 0);
        item->setSpacing(8);
        row.divider = makeSettingsDivider();
        item->addWidget(row.divider);
        // makeRow() fills the widget pointers of this local Row, so the copy into m_rows has to
        // come after it.
        item->addWidget(makeRow(row));
        rows->addWidget(row.item);
        m_rows.push_back(row);
    }
    group->addRow(stack);
    column.addWidget(group);
    m_groups.push_back({title, group});
}

QWidget *ShortcutsSettingsView::makeRow(Row &row)
{
    QWidget *label = shortcutLabel(row.title, std::nullopt, m_environment, &row.note);
    auto *control = new QWidget;
    auto *controls = new QHBoxLayout(control);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    row.recorder = new ShortcutCaptureButton(m_services.recorder, row.target, m_preferences);
    controls->addWidget(row.recorder, 0, Qt::AlignVCenter);
    row.restore = new QToolButton;
    row.restore->setAutoRaise(true);
    row.restore->setIcon(
        SymbolGlyph::icon(QStringLiteral("arrow.counterclockwise"), SettingsColors::secondary(palette())));
    row.restore->setToolTip(QStringLiteral("Restore default shortcut"));
    row.restore->setAccessibleName(QStringLiteral("Restore default shortcut for %1").arg(row.title));
    // Copied for the handler, because the Row passed in is a local of addGroup() and does not
    // outlive it.
    const ShortcutTarget target = row.target;
    connect(row.restore, &QToolButton::clicked, this, [this, target] {
        if (const auto action = target.windowAction()) {
            const auto &defaults = PreferencesStore::defaultShortcuts();
            const auto found = defaults.find(*action);
            if (found != defaults.end())
                m_preferences.setShortcut(found->second, *action);
        } else if (const auto command = target.shortcutCommand()) {
            m_preferences.setShortcut(defaultShortcut(*command), *command);
        }
    });
    controls->addWidget(row.restore, 0, Qt::AlignVCenter);
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row.widget = new SettingsControlRow(minimumLabelWidth, label, control);
    settingsAnchor(*row.widget, row.title);
    return row.widget;
}

// --- Matching and notes ----------------------------------------------------------------------------

bool ShortcutsSettingsView::isAssigned(const ShortcutTarget &target) const
{
    // A target holds a window action or a command: once the first is ruled out, the second is
    // dereferenced untested, here and in the methods below.
    if (const auto action = target.windowAction())
        return m_shortcuts.contains(*action);
    return m_commandShortcuts.contains(*target.shortcutCommand());
}

// A conflict is a system match or a rival collision on this very action. A rival rated possible
// has no collisions and so marks no row, though it is listed under the checks.
bool ShortcutsSettingsView::hasConflict(const ShortcutTarget &target) const
{
    if (const auto command = target.shortcutCommand())
        return commandSystemConflict(*command).has_value();
    const WindowAction action = *target.windowAction();
    if (actionSystemConflict(action))
        return true;
    return std::ranges::any_of(m_rivalConflicts, [action](const RivalAppConflict &conflict) {
        return std::ranges::any_of(conflict.collisions,
                                   [action](const RivalShortcutCollision &c) { return c.action == action; });
    });
}

bool ShortcutsSettingsView::isDefault(const ShortcutTarget &target) const
{
    std::optional<ShortcutDefinition> current;
    std::optional<ShortcutDefinition> fallback;
    if (const auto action = target.windowAction()) {
        if (const auto found = m_shortcuts.find(*action); found != m_shortcuts.end())
            current = found->second;
        const auto &defaults = PreferencesStore::defaultShortcuts();
        if (const auto found = defaults.find(*action); found != defaults.end())
            fallback = found->second;
    } else {
        const ShortcutCommand command = *target.shortcutCommand();
        if (const auto found = m_commandShortcuts.find(command); found != m_commandShortcuts.end())
            current = found->second;
        fallback = defaultShortcut(command);
    }
    // Compares optionals: with no binding and no default both are empty and count as default,
    // while a cleared binding whose target has a default does not. The restore button is enabled
    // from this result.
    return current == fallback;
}

bool ShortcutsSettingsView::matches(const Row &row) const
{
    return m_filter.matches(row.title, isAssigned(row.target), hasConflict(row.target));
}

// Applies the filter anew instead of counting the widgets on show, which is what shownRows() does.
int ShortcutsSettingsView::matchingShortcutCount() const
{
    return int(std::ranges::count_if(m_rows, [this](const Row &row) { return matches(row); }));
}

// Treats an unknown list as an empty one; code that must tell the two apart reads
// m_systemShortcuts directly.
QList<SystemShortcut> ShortcutsSettingsView::systemShortcutList() const
{
    return m_systemShortcuts.value_or(QList<SystemShortcut>{});
}

std::optional<QString> ShortcutsSettingsView::actionSystemConflict(WindowAction action) const
{
    for (const SystemShortcutConflict &conflict : m_systemConflicts) {
        if (conflict.action == action)
            return conflict.message();
    }
    return std::nullopt;
}

std::optional<QString> ShortcutsSettingsView::actionConflictDetail(WindowAction action) const
{
    // One sentence per source: the system first, then the rivals in conflict order. Two collisions
    // of one application on this action still give one sentence, and a single one read from its
    // preferences is enough for the saved wording.
    QStringList notes;
    if (const auto system = actionSystemConflict(action))
        notes << *system;
    for (const RivalAppConflict &conflict : m_rivalConflicts) {
        bool collides = false;
        bool wasRead = false;
        for (const RivalShortcutCollision &collision : conflict.collisions) {
            if (collision.action != action)
                continue;
            collides = true;
            wasRead = wasRead || collision.wasRead;
        }
        if (!collides)
            continue;
        // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside an
        // application name stays as text.
        notes << QStringLiteral("%1 with %2. Review Shortcut checks for details.")
                     .arg(wasRead ? QStringLiteral("Saved shortcut match") : QStringLiteral("Default shortcut match"),
                          conflict.app.name);
    }
    if (notes.isEmpty())
        return std::nullopt;
    return notes.join(QLatin1Char(' '));
}

// Answers by scope: application commands are put to the recording policy, global ones are searched
// in the system list, and contextual ones give nothing. A command without a binding has nothing to
// compare.
std::optional<QString> ShortcutsSettingsView::commandSystemConflict(ShortcutCommand command) const
{
    const auto binding = m_commandShortcuts.find(command);
    if (binding == m_commandShortcuts.end())
        return std::nullopt;
    switch (scope(command)) {
    case ShortcutCommandScope::application:
        return ShortcutRecordingPolicy::systemReservation(binding->second, command, systemShortcutList(),
                                                          &m_services.recorder.capture.keyboardLayout);
    case ShortcutCommandScope::global: {
        if (!m_systemShortcuts)
            return std::nullopt;
        const ShortcutDefinition &bound = binding->second;
        for (const SystemShortcut &shortcut : *m_systemShortcuts) {
            // Key codes must be equal, modifiers just within the mask. With 0x120000 on one side
            // and 0x120100 on the other, the mask leaves 0x120000 twice and the combinations
            // match.
            if (shortcut.shortcut.keyCode == bound.keyCode
                && (shortcut.shortcut.modifiers & shortcutsPageModifierMask)
                    == (bound.modifiers & shortcutsPageModifierMask))
                return QStringLiteral("The system uses this combination for %1.").arg(shortcut.describedName());
        }
        return std::nullopt;
    }
    case ShortcutCommandScope::switcher:
    case ShortcutCommandScope::missionControl:
        return std::nullopt; // contextual bindings are never reported
    }
    return std::nullopt;
}

std::optional<QString> ShortcutsSettingsView::note(const ShortcutTarget &target) const
{
    if (const auto action = target.windowAction())
        return actionConflictDetail(*action);
    return commandSystemConflict(*target.shortcutCommand());
}

// Asks the registry of the recorder services, not the rows. While this is true, refresh() turns
// off the restore buttons and the presets, so neither can change a binding during a recording.
bool ShortcutsSettingsView::recorderRecords() const { return m_services.recorder.registry.hasActiveRecorder(); }

// --- Reloading -------------------------------------------------------------------------------------

void ShortcutsSettingsView::reloadRivals()
{
    // Without a snapshot source the list is empty, and the page shows no rivals.
    const QList<RivalAppSnapshot> snapshots =
        m_services.rivalSnapshots ? m_services.rivalSnapshots() : QList<RivalAppSnapshot>{};
    // Must precede the two calls below, which read m_rivalConflicts for the checks entries, the
    // row notes and the conflicts filter.
    m_rivalConflicts = RivalShortcutDetector::conflicts(m_shortcuts, snapshots);
    rebuildChecksEntries();
    refresh();
}

void ShortcutsSettingsView::reloadSystemConflicts()
{
    // Reads both copies held by the page, so a subscription has to assign its new value before
    // calling this.
    m_systemConflicts = SystemShortcutCatalog::conflicts(m_shortcuts, systemShortcutList());
    rebuildChecksEntries();
    refresh();
}

// The order matters: old probe results are dropped before the monitor starts and refreshes, so
// that its reading does not rest on them. The two reloads at the end run whether or not the
// monitor publishes a list, which also fills the conflict lists on the first show.
void ShortcutsSettingsView::appeared()
{
    // The X11 probes of the hot keys other programs hold run again.
    if (m_services.symbolicHotKeys)
        m_services.symbolicHotKeys->invalidate();
    m_services.systemShortcuts.start();
    m_services.systemShortcuts.refresh();
    reloadRivals();
    reloadSystemConflicts();
}

// Unlike appeared(), this leaves the system conflicts to the subscription, which recomputes them
// when the monitor publishes a list. Rivals have no such source and are read again here.
void ShortcutsSettingsView::refreshChecks()
{
    if (m_services.symbolicHotKeys)
        m_services.symbolicHotKeys->invalidate();
    m_services.systemShortcuts.refresh();
    reloadRivals();
}

void ShortcutsSettingsView::rebuildChecksEntries()
{
    auto *entries = static_cast<QVBoxLayout *>(m_checksEntries->layout());
    // takeAt() takes an item out of the layout and leaves its widget alive, so both are deleted by
    // hand. Taking index 0 until null comes back empties the layout whatever its length.
    while (QLayoutItem *item = entries->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SystemShortcutConflict &conflict : m_systemConflicts) {
        entries->addWidget(makeSettingsDivider());
        entries->addWidget(shortcutLabel(Vorazar::title(conflict.action), conflict.message(), m_environment));
    }
    for (const RivalAppConflict &conflict : m_rivalConflicts) {
        entries->addWidget(makeSettingsDivider());
        auto *entry = new QWidget;
        auto *column = new QVBoxLayout(entry);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(shortcutLabel(conflict.app.name, conflict.detail(), m_environment));
        // A possible conflict has no collisions, so its entry ends after the name and the detail.
        for (const RivalShortcutCollision &collision : conflict.collisions) {
            auto *line = new QWidget;
            auto *lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            lineLayout->addWidget(
                makeSettingsText(Vorazar::title(collision.action), m_environment.typography.supporting(), false));
            lineLayout->addStretch(1);
            lineLayout->addWidget(
                new KeyCombinationView(collision.shortcut, &m_services.recorder.capture.keyboardLayout, false));
            column->addWidget(line);
        }
        entries->addWidget(entry);
    }
    // The heading counts both lists, so it is rewritten together with the entries.
    m_checksLabel->setText(checksTitle());
}

QString ShortcutsSettingsView::checksTitle() const
{
    return QStringLiteral("Shortcut checks: ")
        + shortcutChecksCount(m_systemConflicts.size(), m_rivalConflicts.size(), QStringLiteral("system layout"));
}

QStringList ShortcutsSettingsView::checksEntries() const
{
    QStringList texts;
    // findChildren() searches at every depth, so the texts of nested entries are returned too.
    // Empty labels, such as the hidden note of a title without detail, are left out.
    for (const QLabel *label : m_checksEntries->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// --- Redrawing -------------------------------------------------------------------------------------

void ShortcutsSettingsView::refresh()
{
    // filterGroup() creates this label; a call before that has nothing to redraw.
    if (!m_count)
        return;
    const bool recording = recorderRecords();
    // shown[i] counts the matching rows of group i, so a group whose count stays 0 is hidden
    // together with its heading.
    std::vector<int> shown(m_groups.size(), 0);
    int count = 0;
    for (Row &row : m_rows) {
        const bool visible = matches(row);
        if (visible) {
            ++count;
            ++shown[size_t(row.group)];
        }
        // setVisible() on an unchanged state still costs a relayout pass; skip it.
        if (row.item->isHidden() == visible)
            row.item->setVisible(visible);
        // The note and the button of a filtered-out row may go stale. Changing the filter runs
        // refresh() again, which brings them up to date as the row returns.
        if (!visible)
            continue;
        const std::optional<QString> text = note(row.target);
        if (row.note->text() != text.value_or(QString()))
            row.note->setText(text.value_or(QString()));
        // isHidden() tells the widget's own flag, unlike isVisible(), which is false under a
        // hidden parent. The comparison therefore also holds while the page is off screen.
        if (row.note->isHidden() == text.has_value())
            row.note->setVisible(text.has_value());
        row.restore->setEnabled(!isDefault(row.target) && !recording);
    }
    for (size_t index = 0; index < m_groups.size(); ++index) {
        QWidget *group = m_groups[index].widget;
        if (group->isHidden() == (shown[index] > 0))
            group->setVisible(shown[index] > 0);
    }
    const QString countText = QStringLiteral("%1 of %2 shortcuts").arg(count).arg(totalShortcutCount());
    if (m_count->text() != countText)
        m_count->setText(countText);
    if (m_emptyState->isHidden() == (count == 0))
        m_emptyState->setVisible(count == 0);
    m_presetsButton->setEnabled(!recording);
}

int ShortcutsSettingsView::shownRows(int index) const
{
    // Looks at the row's own flag, not at that of its group, and so reflects the last refresh().
    return int(
        std::ranges::count_if(m_rows, [index](const Row &row) { return row.group == index && !row.item->isHidden(); }));
}

// --- Filter ----------------------------------------------------------------------------------------

void ShortcutsSettingsView::setQuery(const QString &query)
{
    if (m_filter.query == query)
        return;
    m_filter.query = query;
    refresh();
}

void ShortcutsSettingsView::clearFilters()
{
    // Resetting the filter before the controls leaves their handlers nothing to do: setQuery()
    // finds the query already reset, and the boxes are held off by m_updatingControls. The page is
    // thus redrawn by the single call at the end.
    m_filter = ShortcutListFilter();
    m_updatingControls = true;
    m_searchField->setText(QString());
    m_unassigned.box->setChecked(false);
    m_conflicts.box->setChecked(false);
    m_updatingControls = false;
    refresh();
}

bool ShortcutsSettingsView::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the search field empties the query and leaves the switches; the window's own
    // Escape (ending its search) does not get it.
    if (watched == &m_searchField->lineEdit()
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Accepting the ShortcutOverride makes Qt deliver Escape as a key press instead of
            // running a window shortcut; the field is emptied on that second event. Escape with a
            // modifier does not get here and goes to the base class.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                m_searchField->setText(QString());
            return true;
        }
    }
    return SettingsPage::eventFilter(watched, event);
}

// --- Help and presets ------------------------------------------------------------------------------

namespace {

// A popup under its button that Escape closes. A popup counts as a child of the page, so without
// this the settings window's own Escape (ending a search) took the key, the popup stayed, and the
// next click went to closing it.
class HelpPopover final : public QFrame {
public:
    explicit HelpPopover(QWidget *parent)
        : QFrame(parent, Qt::Popup)
    {
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                // An accepted override is followed by the key press itself, on which QWidget
                // closes a popup for Escape.
                event->accept();
                return true;
            }
        }
        return QFrame::event(event);
    }
};

} // namespace

void ShortcutsSettingsView::showRecordingHelp()
{
    // While one popover is open, another request adds no second one.
    if (m_helpPopover)
        return;
    auto *popover = new HelpPopover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setObjectName(QStringLiteral("recordingHelp"));
    auto *column = new QVBoxLayout(popover);
    column->setContentsMargins(helpInset, helpInset, helpInset, helpInset);
    column->setSpacing(16);
    column->addWidget(makeSettingsText(
        QStringLiteral("Select a shortcut and press the combination you want. Backspace clears it and Esc cancels. "
                       "If a combination is already assigned in the same scope, use Undo in the conflict banner "
                       "to restore it."),
        m_environment.typography.supporting(), false));
    column->addWidget(makeSettingsText(QStringLiteral("Use Special keys to assign Esc or Backspace where available."),
                                       m_environment.typography.supporting(), false));
    // Set before adjustSize(), so the height is worked out for this width.
    popover->setFixedWidth(helpWidth);
    popover->adjustSize();
    // Under the button, its arrow side at the top.
    const QPoint below = m_helpButton->mapToGlobal(QPoint(m_helpButton->width() / 2, m_helpButton->height()));
    popover->move(below.x() - helpWidth / 2, below.y() + 4);
    m_helpPopover = popover;
    popover->show();
}

void ShortcutsSettingsView::choosePreset(ShortcutPreset preset)
{
    if (recorderRecords())
        return; // the menu is off while a recorder records
    // Kept as a member because the answer arrives separately, in presetDialogFinished(), and
    // nothing may be applied before it.
    m_pendingPreset = preset;
    delete m_presetDialog;
    m_presetDialog = openShortcutConfirmation(*this, ShortcutConfirmation::preset(preset),
                                              [this](bool confirmed) { presetDialogFinished(confirmed); });
}

void ShortcutsSettingsView::presetDialogFinished(bool apply)
{
    // Taken out and cleared in one step, so the choice is used up whether confirmed or not, and a
    // second call finds nothing to apply.
    const std::optional<ShortcutPreset> preset = std::exchange(m_pendingPreset, std::nullopt);
    if (apply && preset)
        m_preferences.applyShortcutPreset(*preset);
}

// --- Lifecycle -------------------------------------------------------------------------------------

void ShortcutsSettingsView::showEvent(QShowEvent *event)
{
    SettingsPage::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored. Just a show made by the program itself renews the probes and the conflict lists.
    if (!event->spontaneous())
        appeared();
}

// --- Inspection ------------------------------------------------------------------------------------

const ShortcutsSettingsView::Row *ShortcutsSettingsView::findRow(const QString &title) const
{
    // Needs the exact title and takes the first match. The pointer refers into m_rows, to which
    // rows are added while build() runs.
    const auto found = std::ranges::find(m_rows, title, &Row::title);
    return found == m_rows.end() ? nullptr : &*found;
}

QWidget *ShortcutsSettingsView::row(const QString &title) const
{
    const Row *found = findRow(title);
    // Null for an unknown title, as in the accessors below.
    return found ? found->widget : nullptr;
}

QFrame *ShortcutsSettingsView::rowDivider(const QString &title) const
{
    const Row *found = findRow(title);
    return found ? found->divider : nullptr;
}

QLabel *ShortcutsSettingsView::rowNote(const QString &title) const
{
    const Row *found = findRow(title);
    return found ? found->note : nullptr;
}

QToolButton *ShortcutsSettingsView::restoreButton(const QString &title) const
{
    const Row *found = findRow(title);
    return found ? found->restore : nullptr;
}

ShortcutCaptureButton *ShortcutsSettingsView::recorder(const QString &title) const
{
    const Row *found = findRow(title);
    return found ? found->recorder : nullptr;
}

} // namespace Vorazar
