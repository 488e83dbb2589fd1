/*
 * Builds a settings page that lists window actions as tiles, with search, details of the selected
 * action, shortcut presets and conflict checks. The widgets are made once in build; after that,
 * handlers change a few members, such as the search text, the selected action and the focus
 * request, and call render, which derives from them and the preferences what is shown, selected
 * and enabled. Groups outside the page's scope are not created, so render tests for them.
 * Conflicts take a path of their own: they are reloaded into members, and renderShortcutChecks
 * turns those into rows.
 */
#include "Features/Layouts/Settings/LayoutsSettingsView.h"

#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Layouts/Settings/CatalogTile.h"
#include "Features/Layouts/Settings/RivalAppConflictRow.h"
#include "Features/Layouts/Settings/SelectionDetail.h"
#include "Features/Layouts/Settings/SystemShortcutConflictRow.h"
#include "Features/Layouts/Views/DisplayPreview.h"
#include "Features/Layouts/Views/WorkspaceActionPreview.h"
#include "Features/Layouts/WindowTilingCalculator.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsComponents.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Settings/Views/SettingsSearchField.h"
#include "Features/Settings/Views/TuningSlider.h"
#include "Features/Settings/Views/WindowSpacingSettings.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Features/Shortcuts/SystemShortcutCatalog.h"
#include "Features/Shortcuts/Views/SettingsPageServices.h"
#include "Features/Shortcuts/Views/ShortcutConfirmationDialog.h"
#include "Platform/SymbolicHotKeys.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/SymbolGlyph.h"
#include "Shared/NotificationCenter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Vorazar {

namespace {

constexpr double detailPreviewHeight = 132;
constexpr double tileMinimumWidth = 104;

// Any scope but tiling counts as layouts, both here and in featureOf, so the section shown and the
// feature that enables it agree.
SettingsSection sectionOf(LayoutSearchResults::Scope scope)
{
    return scope == LayoutSearchResults::Scope::tiling ? SettingsSection::tiling : SettingsSection::layouts;
}

ProductFeature featureOf(LayoutSearchResults::Scope scope)
{
    return scope == LayoutSearchResults::Scope::tiling ? ProductFeature::tiling : ProductFeature::layouts;
}

// A free function, because its result is passed to the base class constructor, before the page's
// own members exist.
SettingsPage::Options pageOptions(LayoutSearchResults::Scope scope, const ShortcutRecorderContext &recorders)
{
    const SettingsSection section = sectionOf(scope);
    SettingsPage::Options options;
    options.title = title(section);
    options.symbol = icon(section);
    options.summary = summary(section);
    options.controlsEnabled = true;
    options.practice = recorders.practice;
    options.availability = featureOf(scope);
    return options;
}

// Re-renders the page whenever the page refreshes its bound views.
class LayoutsPageContent
    : public QWidget
    , public SettingsBoundView {
public:
    // Empty until the page has built its widgets, so a refresh that comes earlier does nothing.
    std::function<void()> render;
    void refresh() override
    {
        if (render)
            render();
    }
};

// Clears the search on Escape while the field has the focus.
class EscapeClearsSearch : public QObject {
public:
    // The field is the filter's parent, so the filter is deleted with it and the reference can't
    // outlive the field.
    EscapeClearsSearch(SettingsSearchField &field)
        : QObject(&field)
        , m_field(field)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Escape is swallowed only when there is text to clear. In an empty field it passes on, so
        // a second Escape can do whatever it does elsewhere.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
            && !m_field.text().isEmpty()) {
            m_field.setText(QString());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    SettingsSearchField &m_field;
};

// The grid is returned without a parent, so the caller has to put it in a layout or a row. Adding
// the tiles to the grid's layout makes them its children.
QWidget *makeTileGrid(int maximumColumns, const QList<CatalogTile *> &tiles)
{
    auto *grid = new QWidget;
    auto *layout = new SettingsTileGridLayout(maximumColumns, tileMinimumWidth, grid);
    layout->setContentsMargins(0, 0, 0, 0);
    for (CatalogTile *tile : tiles)
        layout->addWidget(tile);
    return grid;
}

} // namespace

const TuningControl &LayoutsSettingsView::tiledWindowControl()
{
    // One object made on the first call and kept until the program ends, so the returned reference
    // stays valid for the callers.
    static const TuningControl control{
        QStringLiteral("maximumTiledWindows"),
        QStringLiteral("Windows to arrange"),
        QStringLiteral("The cap on how many of the frontmost windows a tiling layout moves. Anything further back "
                       "is left alone."),
        NumericSetting::maximumTiledWindows,
        {2, 8},
        QStringLiteral(" windows"),
        0,
        1.0,
        QString()};
    return control;
}

// Creates the content here so that the other constructor can both hand it to the base class and
// still hold it for building.
LayoutsSettingsView::LayoutsSettingsView(Services services, const SettingsEnvironment &environment, Scope scope,
                                         QWidget *parent)
    : LayoutsSettingsView(std::move(services), environment, scope, new LayoutsPageContent, parent)
{
}

LayoutsSettingsView::LayoutsSettingsView(Services services, const SettingsEnvironment &environment, Scope scope,
                                         QWidget *content, QWidget *parent)
    : SettingsPage(services.recorders.host, environment, pageOptions(scope, services.recorders), content, parent)
    , m_services(std::move(services))
    , m_scope(scope)
    , m_environment(environment)
    , m_shortcuts(m_services.preferences.shortcuts.value())
{
    setObjectName(QStringLiteral("LayoutsSettingsView"));
    build(content, environment);
    // The cast holds because the delegating constructor passes a LayoutsPageContent. The callback
    // is set only after build, since render uses the widgets made there.
    static_cast<LayoutsPageContent *>(content)->render = [this] { render(); };
    // Values delivered during this call are dropped, which is why m_shortcuts is already filled in
    // the initialiser list.
    subscribeToChecks();
    render();
}

LayoutsSettingsView::~LayoutsSettingsView()
{
    // The subscriptions go first, so that no notification reaches a page that is partly torn down.
    // The dialogs hold callbacks into the page too, so they are deleted here rather than left to
    // the base class.
    m_checkSubscriptions.clear();
    delete m_presetDialog;
    delete m_restoreDialog;
    // The tiles' callbacks reach this page; they go first.
    m_tiles.clear();
}

SettingsSection LayoutsSettingsView::section() const { return sectionOf(m_scope); }

bool LayoutsSettingsView::isAvailable() const
{
    return m_services.recorders.host.isFeatureAvailable(featureOf(m_scope));
}

int LayoutsSettingsView::tiledWindowCount() const
{
    // As many as tiling arranges, odd stored values included.
    return WindowTilingCalculator::windowLimit(m_services.preferences.maximumTiledWindows.value());
}

// Worked out anew on each call from the search text and the scope. render takes one result and
// uses it throughout, so its groups and tiles agree with each other.
LayoutSearchResults LayoutsSettingsView::results() const { return LayoutSearchResults(m_searchText, m_scope); }

// The action shown as selected can differ from the remembered one, because the search may have
// filtered the remembered one out.
std::optional<WindowAction> LayoutsSettingsView::effectiveSelection() const
{
    return results().selectedAction(m_selectedCatalogAction);
}

// Without a callback motion is not reduced. render asks again each time, so a changed setting
// takes effect with the next render.
bool LayoutsSettingsView::reducesMotion() const { return m_services.reduceMotion && m_services.reduceMotion(); }

QWidget *LayoutsSettingsView::invitation() const { return m_invitation; }

// Makes a tile with no shortcut and no selection; render fills in both from the preferences and
// the current pick. The tile has no parent until the caller adds it to a grid.
CatalogTile *LayoutsSettingsView::makeTile(WindowAction action, const SettingsEnvironment &environment)
{
    auto select = [this, action] { selectAction(action); };
    CatalogTile::Options options;
    // Tilings draw their arrangement and fixed layouts their frame; the actions left over, such as
    // moving to another display, have no frame to draw and show a symbol.
    if (const auto arrangement = windowTilingArrangementFromAction(action))
        options = tilingCatalogTile(*arrangement, tiledWindowCount(), std::nullopt, false, editRequest(), select);
    else if (hasFixedWindowFrame(action))
        options = layoutCatalogTile(action, std::nullopt, false, editRequest(), select);
    else
        options = {shortTitle(action), std::nullopt, false, editRequest(), select, workspaceActionGlyph(action)};
    auto *tile = new CatalogTile(std::move(options), m_services.keyboardLayout, environment.contrast);
    tile->setObjectName(rawValue(action));
    // The map holds one tile per action. A second tile for the same action would replace the first
    // here, and render would no longer update the first.
    m_tiles.insert(action, tile);
    return tile;
}

// An empty function makes the tile drop its context menu entry and the editing on Enter.
std::function<void()> LayoutsSettingsView::editRequest()
{
    // The practice desktop edits no shortcuts from its tiles.
    if (practice())
        return {};
    // Takes no action as argument: the request is for whatever is selected, which works because
    // the tile calls select before edit.
    return [this] { requestShortcutEdit(); };
}

// Runs once, from the constructor. Widgets appear on the page in the order they are added to the
// column, and render only hides or shows them later.
void LayoutsSettingsView::build(QWidget *content, const SettingsEnvironment &environment)
{
    const bool inPractice = practice().has_value();
    PreferencesStore &preferences = m_services.preferences;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    m_searchField = new SettingsSearchField(
        {QStringLiteral("Find an action on this page"), std::nullopt, QStringLiteral("Clear action search"), false});
    // The filter sits on the inner line edit, because that is the widget that receives the key
    // presses.
    m_searchField->lineEdit().installEventFilter(new EscapeClearsSearch(*m_searchField));
    connect(m_searchField, &SettingsSearchField::textChanged, this,
            [this](const QString &text) { searchTextChanged(text); });
    column->addWidget(m_searchField);

    if (!inPractice) {
        m_invitation = new PracticeDesktopInvitation(m_scope == Scope::tiling ? PracticeConfigurationFeature::tiling
                                                                              : PracticeConfigurationFeature::layouts,
                                                     m_services.recorders.host, environment);
        column->addWidget(m_invitation);
    }

    // The standard placeholder of a search without results.
    auto *empty = new SettingsGroup(SettingsGroup::Options{}, environment);
    auto *placeholder = new QWidget;
    placeholder->setMinimumHeight(180);
    auto *placeholderLayout = new QVBoxLayout(placeholder);
    placeholderLayout->addStretch(1);
    // Left without text, since the title quotes the search term and render writes it.
    m_emptyTitle = makeSettingsText(QString(), environment.typography.sectionTitle(), false);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(m_emptyTitle);
    QLabel *hint = makeSettingsText(QStringLiteral("Check the spelling or try a new search."),
                                    environment.typography.supporting(), true);
    hint->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(hint);
    placeholderLayout->addStretch(1);
    empty->addRow(placeholder);
    m_emptyGroup = empty;
    column->addWidget(empty);

    if (m_scope != Scope::tiling) {
        m_layoutsGroup = new SettingsGroup(QStringLiteral("Window layouts"), environment);
        // In practice mode the selected action is described above the tiles. Otherwise
        // renderInspector shows it in the page's inspector, so no detail is built here.
        if (inPractice) {
            // Left half is only a starting value: render puts the selected action in before it
            // shows the detail, and hides the detail when the selection is not in this group.
            m_layoutPreview = new DisplayPreview(m_services.scheduler, DisplayPreview::layout(WindowAction::leftHalf),
                                                 preferences.snapGap.value(), detailPreviewHeight);
            m_layoutDetail = new SelectionDetail(m_layoutPreview, WindowAction::leftHalf, preferences,
                                                 m_services.recorders, environment);
            m_layoutsGroup->addRow(m_layoutDetail);
            // Kept in a member so that render can hide the line together with the detail above it.
            m_layoutDetailDivider = makeSettingsDivider();
            m_layoutsGroup->addRow(m_layoutDetailDivider);
        }
        auto *rows = new QWidget;
        auto *rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(8);
        for (const auto row : LayoutCatalog::gridRows) {
            // Copied into a list because m_gridRows keeps the actions after this loop, to decide
            // whether the row still has a visible tile.
            const QList<WindowAction> actions(row.begin(), row.end());
            auto *entry = new QWidget;
            auto *entryLayout = new QVBoxLayout(entry);
            entryLayout->setContentsMargins(0, 0, 0, 0);
            entryLayout->setSpacing(8);
            QLabel *family =
                makeSettingsText(LayoutCatalog::familyTitle(row), environment.typography.controlTitle(), false);
            // visibleFamilyTitles finds the label by this name, so the two must change together.
            family->setObjectName(QStringLiteral("familyTitle"));
            family->setAccessibleDescription(QStringLiteral("heading"));
            entryLayout->addWidget(family);
            QList<CatalogTile *> tiles;
            for (const WindowAction action : actions)
                tiles << makeTile(action, environment);
            entryLayout->addWidget(makeTileGrid(5, tiles));
            rowsLayout->addWidget(entry);
            // Title and grid share one entry widget, so hiding it hides the heading along with its
            // tiles.
            m_gridRows.append({entry, actions});
        }
        m_layoutsGroup->addRow(rows);
        column->addWidget(m_layoutsGroup);
    }

    // This test excludes layouts where the one above excludes tiling, so a scope that is neither
    // gets all the groups.
    if (m_scope != Scope::layouts) {
        const QString header = QStringLiteral("Window arrangements");
        m_arrangementsGroup = new SettingsGroup(
            {header,
             QStringLiteral("These arrange the windows already open on the display you are working on, front to "
                            "back, instead of moving one window."),
             header},
            environment);
        if (inPractice) {
            m_tilingPreview = new DisplayPreview(
                m_services.scheduler, DisplayPreview::tiling(WindowTilingArrangement::columns, tiledWindowCount()),
                preferences.snapGap.value(), detailPreviewHeight);
            m_tilingDetail = new SelectionDetail(m_tilingPreview, WindowAction::tileColumns, preferences,
                                                 m_services.recorders, environment);
            m_tilingDetail->setObjectName(QStringLiteral("tiling-selection"));
            m_arrangementsGroup->addRow(m_tilingDetail);
            m_tilingDetailDivider = makeSettingsDivider();
            m_arrangementsGroup->addRow(m_tilingDetailDivider);
        }
        QList<CatalogTile *> tiles;
        for (const WindowTilingArrangement arrangement : allWindowTilingArrangements)
            tiles << makeTile(action(arrangement), environment);
        m_arrangementTiles = makeTileGrid(5, tiles);
        m_arrangementsGroup->addRow(m_arrangementTiles);
        // The lambdas refer to the store itself and not to the local reference, so they stay valid
        // after build returns, for as long as the store lives.
        m_tiledWindowSlider =
            new TuningSlider(tiledWindowControl(),
                             {[&preferences] { return preferences.maximumTiledWindows.value(); },
                              [&preferences](const double &count) { preferences.maximumTiledWindows = count; }},
                             {}, environment);
        m_arrangementsGroup->addRow(m_tiledWindowSlider);
        column->addWidget(m_arrangementsGroup);
    }

    if (m_scope != Scope::tiling) {
        m_workspaceGroup = new SettingsGroup(QStringLiteral("Displays & Workspace"), environment);
        if (inPractice) {
            m_workspacePreview = new WorkspaceActionPreview(m_services.scheduler, WindowAction::nextDisplay);
            m_workspaceDetail = new SelectionDetail(m_workspacePreview, WindowAction::nextDisplay, preferences,
                                                    m_services.recorders, environment);
            m_workspaceDetail->setObjectName(QStringLiteral("workspace-selection"));
            m_workspaceGroup->addRow(m_workspaceDetail);
            m_workspaceDetailDivider = makeSettingsDivider();
            m_workspaceGroup->addRow(m_workspaceDetailDivider);
        }
        QList<CatalogTile *> tiles;
        for (const WindowAction action : LayoutCatalog::workspaceActions)
            tiles << makeTile(action, environment);
        m_workspaceGroup->addRow(makeTileGrid(4, tiles));
        column->addWidget(m_workspaceGroup);
    }

    // The catalog decides which sections carry the shared spacing settings. On the others
    // m_spacing is not created, and render tests for that.
    if (FeatureCatalog::sectionsDisplayingSharedTuning().contains(section())) {
        m_spacing = new WindowSpacingSettings(preferences, m_services.scheduler, environment);
        column->addWidget(m_spacing);
    }

    // The slot has to exist before buildShortcutOptions, which installs a layout on it.
    m_optionsSlot = new QWidget;
    m_optionsSlot->setObjectName(QStringLiteral("shortcutOptionsSlot"));
    buildShortcutOptions();
    column->addWidget(m_optionsSlot);
    m_checksSlot = new SettingsGroup(SettingsGroup::Options{}, environment);
    m_checksSlot->setObjectName(QStringLiteral("shortcutChecksSlot"));
    buildShortcutChecks();
    // renderShortcutChecks reads isHidden to tell whether the group is just appearing, so it must
    // start hidden for the first conflicts to count as an appearance.
    m_checksSlot->hide();
    column->addWidget(m_checksSlot);

    if (m_scope != Scope::tiling) {
        m_arrowKeysGroup = new SettingsGroup(QStringLiteral("Arrow Keys"), environment);
        m_splitPicker = new SettingsChoicePicker(
            {QStringLiteral("Split shortcut behavior"),
             QStringLiteral("Left Half and Right Half shortcuts keep a half-width layout or cycle through quarter, "
                            "third, half, two-thirds, and three-quarter widths when repeated."),
             QVariant(PreferencesStore::defaultValue(BooleanSetting::cycleSplitWidthsWithArrowShortcuts)),
             [&preferences] {
                 // Resetting writes the store's own default, the same value that is given to the
                 // picker above, so both follow if the default changes.
                 preferences.cycleSplitWidthsWithArrowShortcuts =
                     PreferencesStore::defaultValue(BooleanSetting::cycleSplitWidthsWithArrowShortcuts);
             }},
            {[&preferences] { return QVariant(preferences.cycleSplitWidthsWithArrowShortcuts.value()); },
             [&preferences](const QVariant &value) {
                 preferences.cycleSplitWidthsWithArrowShortcuts = value.toBool();
             }},
            {{QVariant(false), QStringLiteral("Half width"), QStringLiteral("Keep each side at half width.")},
             {QVariant(true), QStringLiteral("Cycle widths"), QStringLiteral("Change width with each repeat.")}},
            environment);
        m_arrowKeysGroup->addRow(m_splitPicker);
        column->addWidget(m_arrowKeysGroup);
    }
    // Takes up the spare height, so the groups stay at the top when a search hides most of them.
    column->addStretch(1);
}

void LayoutsSettingsView::selectAction(WindowAction action)
{
    // A request to edit belongs to the action selected when it was made. Dropping it keeps the new
    // selection from taking the focus, and it is why select has to come before edit.
    m_shortcutFocusRequest.reset();
    m_selectedCatalogAction = action;
    render();
    // The page shows the new selection before the practice desktop acts on it. Outside practice
    // there is no context and nothing is performed.
    if (const auto &context = practice(); context && context->perform)
        context->perform(action);
}

void LayoutsSettingsView::requestShortcutEdit()
{
    // Each request gets a new id, so asking twice for the same action gives two different requests
    // and not one that looks already handled.
    m_shortcutFocusRequest = QUuid::createUuid();
    render();
}

void LayoutsSettingsView::focusRequestHandled(QUuid request)
{
    // A newer request survives an older acknowledgement.
    if (m_shortcutFocusRequest != request)
        return;
    // The render that follows hands the inspector an empty request, so the one just handled is not
    // offered again.
    m_shortcutFocusRequest.reset();
    render();
}

void LayoutsSettingsView::searchTextChanged(const QString &text)
{
    m_searchText = text;
    // The search may change which action is selected, so a pending request to edit the earlier one
    // is dropped.
    m_shortcutFocusRequest.reset();
    // The first match becomes the remembered pick when the old one was filtered out; with nothing
    // visible the old pick stays for when the search shows it again.
    if (const auto selection = results().selectedAction(m_selectedCatalogAction))
        m_selectedCatalogAction = selection;
    render();
}

QStringList LayoutsSettingsView::visibleFamilyTitles() const
{
    QStringList titles;
    for (const GridRow &row : m_gridRows) {
        // isHidden tells whether render hid the row itself. isVisible would also be false for each
        // row while the page is not on screen.
        if (!row.row->isHidden())
            titles << row.row->findChild<QLabel *>(QStringLiteral("familyTitle"))->text();
    }
    return titles;
}

// Brings the widgets in line with the search, the selection and the preferences. It is meant to be
// called after any change of state, and each call sets everything again rather than tracking what
// differs.
void LayoutsSettingsView::render()
{
    // A call made during a render returns at once and is not queued. Code called from here must
    // therefore not rely on a nested render to show its change.
    if (m_rendering)
        return;
    m_rendering = true;
    const bool available = isAvailable();
    const bool reduceMotion = reducesMotion();
    const LayoutSearchResults found = results();
    const std::optional<WindowAction> selection = found.selectedAction(m_selectedCatalogAction);
    const QList<WindowAction> visible = found.visibleActions();
    const int windowCount = tiledWindowCount();
    const WindowActionShortcuts &shortcuts = m_services.preferences.shortcuts.value();
    const double gap = m_services.preferences.snapGap.value();

    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        const WindowAction action = it.key();
        CatalogTile *tile = it.value();
        const auto binding = shortcuts.find(action);
        // An action missing from the map has no shortcut, which clears the one the tile may still
        // show.
        tile->setShortcut(binding == shortcuts.end() ? std::nullopt : std::optional(binding->second));
        // With no selection this comparison is false for each tile, so none is marked.
        tile->setSelected(selection == action);
        tile->setReduceMotion(reduceMotion);
        if (const auto arrangement = windowTilingArrangementFromAction(action)) {
            // The drawing has the window count built in, so it is made again in case the count
            // changed. Only the glyph of these options is used; the empty callbacks do not reach
            // the tile.
            tile->setGlyph(tilingCatalogTile(*arrangement, windowCount, std::nullopt, false, {}, {}).glyph);
        }
        tile->setVisible(visible.contains(action));
    }
    for (const GridRow &row : m_gridRows) {
        // One matching action keeps the whole row with its heading; tiles that don't match were
        // hidden one by one above.
        const bool shown = std::any_of(row.actions.begin(), row.actions.end(),
                                       [&visible](WindowAction action) { return visible.contains(action); });
        row.row->setVisible(shown);
    }

    m_emptyGroup->setVisible(found.isEmpty());
    m_emptyTitle->setText(QStringLiteral("No Results for \u201c%1\u201d").arg(m_searchText));
    if (m_invitation)
        m_invitation->setEnabled(available);
    if (m_layoutsGroup)
        m_layoutsGroup->setVisible(!found.gridRows.isEmpty());
    if (m_arrangementsGroup) {
        // The group holds both tiles and slider, so it stays when the search matches only one of
        // them. Searching for the window cap can leave the slider with no tiles above it.
        m_arrangementsGroup->setVisible(!found.arrangements.isEmpty() || found.includesTiledWindowOptions);
        m_arrangementTiles->setVisible(!found.arrangements.isEmpty());
        m_tiledWindowSlider->setVisible(found.includesTiledWindowOptions);
        m_tiledWindowSlider->setEnabled(available);
    }
    if (m_workspaceGroup)
        m_workspaceGroup->setVisible(!found.workspaceActions.isEmpty());
    if (m_spacing)
        m_spacing->setEnabled(available);
    if (m_arrowKeysGroup) {
        m_arrowKeysGroup->setVisible(found.includesArrowKeyOptions);
        m_arrowKeysGroup->setEnabled(available);
    }

    // The practice form's details, each above its own group's tiles.
    auto inGrid = [&found](WindowAction action) {
        // The grid is a list of rows, so an action is in it when any row contains it.
        return std::any_of(found.gridRows.begin(), found.gridRows.end(),
                           [action](const QList<WindowAction> &row) { return row.contains(action); });
    };
    if (m_layoutDetail) {
        // Each detail shows only while the selection lies in its own group, so selecting a
        // workspace action hides this one.
        const bool shown = selection && inGrid(*selection);
        m_layoutDetail->setVisible(shown);
        m_layoutDetailDivider->setVisible(shown);
        if (shown) {
            // The motion setting goes in first, so it is already in force when the new content
            // arrives.
            m_layoutPreview->setReduceMotion(reduceMotion);
            m_layoutPreview->setContent(DisplayPreview::layout(*selection));
            m_layoutPreview->setGap(gap);
            m_layoutDetail->setAction(*selection);
        }
    }
    if (m_tilingDetail) {
        std::optional<WindowTilingArrangement> selected;
        for (const WindowTilingArrangement arrangement : found.arrangements) {
            // The selection is an action and the list holds arrangements, so each one is turned
            // into its action to compare. If none matches, the detail and its line are hidden.
            if (selection == action(arrangement)) {
                selected = arrangement;
                break;
            }
        }
        m_tilingDetail->setVisible(selected.has_value());
        m_tilingDetailDivider->setVisible(selected.has_value());
        if (selected) {
            m_tilingPreview->setReduceMotion(reduceMotion);
            m_tilingPreview->setContent(DisplayPreview::tiling(*selected, windowCount));
            m_tilingPreview->setGap(gap);
            m_tilingDetail->setAction(action(*selected));
        }
    }
    if (m_workspaceDetail) {
        const bool shown = selection && found.workspaceActions.contains(*selection);
        m_workspaceDetail->setVisible(shown);
        m_workspaceDetailDivider->setVisible(shown);
        if (shown) {
            m_workspacePreview->setReduceMotion(reduceMotion);
            m_workspacePreview->setAction(*selection);
            m_workspaceDetail->setAction(*selection);
        }
    }
    // These three come last but still inside the guard, so a refresh they set off can't start a
    // second render.
    renderShortcutOptions();
    renderShortcutChecks();
    renderInspector(selection);
    m_rendering = false;
}

// Handles three cases: no inspector wanted, one to create, and one to update. An existing
// inspector is kept when the selection changes, so only its values are replaced.
void LayoutsSettingsView::renderInspector(std::optional<WindowAction> selection)
{
    if (practice() || !selection) {
        if (m_inspector) {
            // Cleared before the call, so that anything it sets off finds no inspector left here.
            m_inspector = nullptr;
            setInspector(nullptr);
        }
        return;
    }
    if (!m_inspector) {
        // The options carry the same action, count and focus request that the update path below
        // sets, so a new inspector needs no second pass.
        CompactLayoutInspector::Options options;
        options.action = *selection;
        options.focusRequest = m_shortcutFocusRequest;
        options.windowCount = tiledWindowCount();
        options.onFocusRequestHandled = [this](QUuid request) { focusRequestHandled(request); };
        m_inspector =
            new CompactLayoutInspector(std::move(options), m_services.preferences, m_services.recorders, m_environment);
        setInspector(m_inspector);
        return;
    }
    m_inspector->setAction(*selection);
    m_inspector->setWindowCount(tiledWindowCount());
    m_inspector->setFocusRequest(m_shortcutFocusRequest);
    // Comes after the three setters, so the inspector refreshes once with all the new values in
    // place.
    m_inspector->refresh();
}

} // namespace Vorazar

namespace Vorazar {

// --- Shortcut options ------------------------------------------------------------------------------

void LayoutsSettingsView::buildShortcutOptions()
{
    auto *row = new QHBoxLayout(m_optionsSlot);
    row->setContentsMargins(0, 0, 0, 0);
    m_optionsButton = new QToolButton;
    m_optionsButton->setText(QStringLiteral("Shortcut options"));
    m_optionsButton->setIcon(SymbolGlyph::icon(QStringLiteral("ellipsis.circle"), SettingsColors::primary(palette())));
    m_optionsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_optionsMenu = new QMenu(m_optionsButton);
    m_presetsMenu = m_optionsMenu->addMenu(QStringLiteral("Shortcut Presets\u2026"));
    // The loop variable is captured by value, so each entry keeps its own preset after the loop
    // has moved on.
    for (const ShortcutPreset preset : allShortcutPresets)
        m_presetsMenu->addAction(Vorazar::title(preset), this, [this, preset] { choosePreset(preset); });
    m_optionsMenu->addSeparator();
    m_optionsMenu->addAction(QStringLiteral("Restore Default Shortcuts\u2026"), this,
                             [this] { askToRestoreDefaults(); });
    // Popped up rather than run in a nested loop, so that the page keeps its own loop meanwhile.
    connect(m_optionsButton, &QToolButton::clicked, this,
            [this] { m_optionsMenu->popup(m_optionsButton->mapToGlobal(QPoint(0, m_optionsButton->height()))); });
    row->addWidget(m_optionsButton, 0, Qt::AlignLeft);
    row->addStretch(1);
}

// All four features must be available, whatever scope this page has. One that is not turns off
// presets and restoring alike.
bool LayoutsSettingsView::canEditShortcutPresets() const
{
    const SettingsPageHost &host = m_services.recorders.host;
    for (const ProductFeature feature : {ProductFeature::layouts, ProductFeature::tiling, ProductFeature::commandTab,
                                         ProductFeature::missionControl}) {
        if (!host.isFeatureAvailable(feature))
            return false;
    }
    return true;
}

bool LayoutsSettingsView::shortcutOptionsEnabled() const
{
    // Only our own recorders count: the practice desktop's key capture replaces no binding.
    return canEditShortcutPresets() && !m_services.recorders.registry.hasActiveRecorder();
}

// The button also goes off while a shortcut is being recorded, but the tooltip and the confirm
// buttons of open dialogs follow availability alone.
void LayoutsSettingsView::renderShortcutOptions()
{
    const bool canEdit = canEditShortcutPresets();
    m_optionsButton->setEnabled(shortcutOptionsEnabled());
    m_optionsButton->setToolTip(canEdit ? QStringLiteral("Shortcut presets and defaults")
                                        : QStringLiteral("Temporarily unavailable"));
    // The pointers are tested because a dialog may not have been opened, or may have closed and
    // gone since.
    for (QMessageBox *dialog : {m_presetDialog.data(), m_restoreDialog.data()}) {
        if (dialog)
            shortcutConfirmationButton(*dialog)->setEnabled(canEdit);
    }
}

void LayoutsSettingsView::choosePreset(ShortcutPreset preset)
{
    if (!shortcutOptionsEnabled())
        return; // the menu is off
    // Holds the choice while the dialog is open; confirmPreset reads it, and presetDialogFinished
    // clears it whatever the answer.
    m_pendingPreset = preset;
    // Leaves at most one preset dialog open. Deleting a null pointer does nothing, so the first
    // time needs no test.
    delete m_presetDialog;
    ShortcutConfirmation confirmation = ShortcutConfirmation::preset(preset);
    confirmation.confirmEnabled = canEditShortcutPresets();
    m_presetDialog =
        openShortcutConfirmation(*this, confirmation, [this](bool confirmed) { presetDialogFinished(confirmed); });
}

void LayoutsSettingsView::askToRestoreDefaults()
{
    if (!shortcutOptionsEnabled())
        return;
    m_showsRestoreConfirmation = true;
    delete m_restoreDialog;
    ShortcutConfirmation confirmation = ShortcutConfirmation::restoreDefaults();
    confirmation.confirmEnabled = canEditShortcutPresets();
    m_restoreDialog =
        openShortcutConfirmation(*this, confirmation, [this](bool confirmed) { restoreDialogFinished(confirmed); });
}

// Availability is checked again, since the dialog does not block and a feature may have gone off
// while it was open. With nothing pending the call has no effect.
void LayoutsSettingsView::confirmPreset()
{
    if (!canEditShortcutPresets() || !m_pendingPreset)
        return;
    m_services.preferences.applyShortcutPreset(*m_pendingPreset);
    m_pendingPreset.reset();
}

void LayoutsSettingsView::confirmRestore()
{
    if (!canEditShortcutPresets())
        return;
    m_services.preferences.restoreDefaultShortcuts();
}

void LayoutsSettingsView::presetDialogFinished(bool confirmed)
{
    // Cleared before the preset is applied, so that a render set off by the changed shortcuts does
    // not reach for the button of a dialog that is closing.
    m_presetDialog.clear(); // it deletes itself
    if (confirmed)
        confirmPreset();
    // However the dialog closed, nothing stays pending.
    m_pendingPreset.reset();
}

void LayoutsSettingsView::restoreDialogFinished(bool confirmed)
{
    // Pointer and flag are both reset before the defaults are restored, so the page no longer
    // counts the dialog as open while the shortcuts change.
    m_restoreDialog.clear();
    m_showsRestoreConfirmation = false;
    if (confirmed)
        confirmRestore();
}

// --- Shortcut checks -------------------------------------------------------------------------------

void LayoutsSettingsView::buildShortcutChecks()
{
    const InterfaceTypography &type = m_environment.typography;
    auto *label = new QWidget;
    auto *labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(8);
    auto *icon = new QLabel;
    icon->setPixmap(
        SymbolGlyph::draw(QStringLiteral("keyboard"), 18, SettingsColors::accent(palette()), devicePixelRatioF()));
    icon->setAccessibleName(QString());
    labelRow->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(makeSettingsText(QStringLiteral("Shortcut checks"), type.controlTitle(), false));
    // Left empty here; renderShortcutChecks writes the count each time.
    m_checksCount = makeSettingsText(QString(), type.metadata(), true);
    m_checksCount->setObjectName(QStringLiteral("shortcutChecksCount"));
    titles->addWidget(m_checksCount);
    labelRow->addLayout(titles, 1);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(16);
    // Loops over the addresses of the two members so that both boxes are made alike, with the
    // system's conflicts above those of other apps. Rows are added later through each box's
    // layout.
    for (QWidget **box : {&m_systemRowsBox, &m_rivalRowsBox}) {
        *box = new QWidget;
        auto *rows = new QVBoxLayout(*box);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(16);
        column->addWidget(*box);
    }
    m_checksNote = makeSettingsText(
        QStringLiteral("Checks cover the system and supported window apps. Unlisted apps may still use the same "
                       "shortcut. To check, quit Vorazar and press the combination. Possible interference is not a "
                       "confirmed shortcut match. Return here after changing another app's settings to refresh these "
                       "checks."),
        type.supporting(), true);
    column->addWidget(m_checksNote);

    m_checks = new SettingsDisclosureGroup(label, content, false);
    // The slot was created in build as a SettingsGroup, which is what makes this cast valid;
    // changing its type there would break it.
    static_cast<SettingsGroup *>(m_checksSlot)->addRow(m_checks);
}

void LayoutsSettingsView::subscribeToChecks()
{
    // May be null. The page then watches only its own bindings.
    const SettingsPageServices *services = m_services.pageServices;
    // A changed binding may collide with another window manager now; the system's list stays.
    m_subscribing = true; // each subscription delivers the current value first
    m_checkSubscriptions.push_back(
        m_services.preferences.shortcuts.subscribe([this](const WindowActionShortcuts &value) {
            // The constructor has already copied this first value, so acting on it would only
            // repeat work before the first render.
            if (m_subscribing)
                return;
            // Both conflict checks compare against this copy, so it has to be updated before the
            // rivals are worked out. The system's conflicts are computed from it when the rows are
            // rendered.
            m_shortcuts = value;
            reloadRivals();
            renderShortcutChecks();
        }));
    if (services) {
        NotificationCenter &notifications = m_services.recorders.notifications;
        for (const QString &name : {services->didBecomeActive, services->menuDidChangeItem}) {
            // A notification without a name can't be observed, so it is left out.
            if (name.isEmpty())
                continue;
            // Another program may have taken or freed a combination while we were away: probe
            // again. Our own menus changing tells nothing of other programs: the kept probe serves.
            const bool probesAgain = name == services->didBecomeActive;
            m_checkSubscriptions.push_back(notifications.observe(name, [this, probesAgain](const Notification &) {
                reloadConflicts(probesAgain);
                renderShortcutChecks();
            }));
        }
        if (KeyboardLayoutMonitor *layout = services->keyboardLayout) {
            m_checkSubscriptions.push_back(layout->layout.subscribe([this](const KeyboardLayout &) {
                if (m_subscribing)
                    return;
                // A combination can mean other keys under another layout, so the kept probe no
                // longer serves.
                reloadConflicts(true);
                renderShortcutChecks();
            }));
        }
    }
    // From here on the deliveries are real changes and are acted on.
    m_subscribing = false;
}

// The conflicts are first loaded here and not in the constructor, so the first render of a new
// page shows no rows.
void LayoutsSettingsView::showEvent(QShowEvent *event)
{
    SettingsPage::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; only a show made by the program itself checks again.
    if (event->spontaneous())
        return;
    // Other programs may have taken or freed a combination since the last look: probe again.
    QPointer<LayoutsSettingsView> self(this);
    // Queued, so that showing the page finishes before the checks are loaded.
    QMetaObject::invokeMethod(
        this,
        [self] {
            // The page may be deleted before the queued call runs, and the guarded pointer is then
            // null.
            if (!self)
                return;
            self->reloadConflicts(true);
            self->renderShortcutChecks();
        },
        Qt::QueuedConnection);
}

void LayoutsSettingsView::reloadConflicts(bool probeAgain)
{
    const SettingsPageServices *services = m_services.pageServices;
    // Has to come before the load below, which would otherwise answer from the kept probe.
    if (probeAgain && services && services->symbolicHotKeys)
        services->symbolicHotKeys->invalidate();
    // Without the services or the loader the list is empty, which yields no conflicts rather than
    // stale ones.
    m_systemShortcuts =
        services && services->loadSystemShortcuts ? services->loadSystemShortcuts() : QList<SystemShortcut>{};
    reloadRivals();
}

void LayoutsSettingsView::reloadRivals()
{
    const SettingsPageServices *services = m_services.pageServices;
    const QList<RivalAppSnapshot> snapshots =
        services && services->rivalSnapshots ? services->rivalSnapshots() : QList<RivalAppSnapshot>{};
    // Uses the page's copy of the bindings, so after a change m_shortcuts must be set before this
    // runs.
    m_rivalAppConflicts = RivalShortcutDetector::conflicts(m_shortcuts, snapshots);
}

// Computed on demand from the two kept lists. A changed binding is therefore covered without
// asking the system again.
QList<SystemShortcutConflict> LayoutsSettingsView::systemShortcutConflicts() const
{
    return SystemShortcutCatalog::conflicts(m_shortcuts, m_systemShortcuts);
}

QString LayoutsSettingsView::shortcutChecksCount() const { return m_checksCount->text(); }

namespace {

// A row may be the sender of the click that removed its conflict: it goes a turn later.
void dropLayoutsConflictRow(QWidget *row)
{
    // Hidden at once, so the row is out of sight although it lives until control returns to the
    // event loop. Taking it out of the layout closes the gap it would leave.
    row->hide();
    if (QLayout *layout = row->parentWidget()->layout())
        layout->removeWidget(row);
    row->deleteLater();
}

} // namespace

void LayoutsSettingsView::renderShortcutChecks()
{
    const QList<SystemShortcutConflict> system = systemShortcutConflicts();
    // Read before anything below changes the slot, because the end of the method compares it with
    // the new state.
    const bool wasShown = !m_checksSlot->isHidden();
    // Rows are made again only when their list changed, so an open review stays open.
    if (system != m_shownSystemConflicts) {
        for (SystemShortcutConflictRow *row : m_systemRows)
            dropLayoutsConflictRow(row);
        // The rows are only marked for deletion, so the list is emptied now to keep refresh below
        // from calling them.
        m_systemRows.clear();
        for (const SystemShortcutConflict &conflict : system) {
            auto *row =
                new SystemShortcutConflictRow(conflict, m_services.preferences, m_services.recorders, m_environment);
            m_systemRowsBox->layout()->addWidget(row);
            m_systemRows.push_back(row);
        }
        // Remembers what the rows stand for. A later render with the same list leaves them alone.
        m_shownSystemConflicts = system;
    }
    if (m_rivalAppConflicts != m_shownRivalConflicts) {
        for (RivalAppConflictRow *row : m_rivalRows)
            dropLayoutsConflictRow(row);
        m_rivalRows.clear();
        for (const RivalAppConflict &conflict : m_rivalAppConflicts) {
            auto *row = new RivalAppConflictRow(conflict, m_services.preferences, m_services.recorders, m_environment);
            m_rivalRowsBox->layout()->addWidget(row);
            m_rivalRows.push_back(row);
        }
        m_shownRivalConflicts = m_rivalAppConflicts;
    }
    // Rows that were kept still need this: their list is unchanged, but what they show may depend
    // on other state, such as whether editing is available.
    for (SystemShortcutConflictRow *row : m_systemRows)
        row->refresh();
    for (RivalAppConflictRow *row : m_rivalRows)
        row->refresh();
    m_systemRowsBox->setVisible(!m_systemRows.empty());
    m_rivalRowsBox->setVisible(!m_rivalRows.empty());
    // Counts rows and not apps or shortcuts; since each conflict has one row, this is the number
    // of conflicts of each kind.
    m_checksCount->setText(Vorazar::shortcutChecksCount(qsizetype(m_systemRows.size()), qsizetype(m_rivalRows.size()),
                                                        QStringLiteral("system")));

    const bool shows = !m_systemRows.empty() || !m_rivalRows.empty();
    // Each time the group appears it starts collapsed.
    if (shows && !wasShown)
        m_checks->setExpanded(false);
    // Going from no rows to two shows the group collapsed. Going from two to one leaves it as the
    // user had it, since it was already shown.
    m_checksSlot->setVisible(shows);
}

} // namespace Vorazar
