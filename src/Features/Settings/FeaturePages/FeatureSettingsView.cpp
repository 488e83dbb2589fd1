/*
 * Turns a feature's page plan into widgets and keeps them in step with the host's state. On
 * creation and on each change the host reports, the page takes a snapshot of its state, asks
 * FeaturePageContent for a plan and compares it with the last one. Different entries rebuild the
 * whole column, while a change to the inspector alone leaves the column standing. The island's
 * selection, removal and editing state lives in this page and reaches its views through bindings,
 * whose setters trigger the matching refresh. Toggle and slider bindings check the remote switch
 * again at each write.
 */
#include "Features/Settings/FeaturePages/FeatureSettingsView.h"

#include "Features/EdgeSnap/Settings/EdgeSnapHoldOptionSetting.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsComponents.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Settings/Views/TuningSlider.h"
#include "Features/Settings/Views/WindowSpacingSettings.h"
#include "Features/Shortcuts/Views/CommandShortcutSettings.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

// Writes through `set` only while the feature's remote switch leaves it on.
template <typename T>
SettingsBinding<T> featurePageGuardedBinding(Published<T> &setting, SettingsPageHost &host, QString featureID)
{
    // Setting and host are captured by reference and must outlive the binding; the id is copied.
    // Availability is asked at the moment of the write, so a binding made while the feature was on
    // drops values once it is switched off. Reading is not guarded and still returns the stored
    // value.
    return {[&setting] { return setting.value(); },
            [&setting, &host, featureID](const T &value) {
                if (FeaturePageContent::isAvailable(featureID,
                                                    [&host](ProductFeature f) { return host.isFeatureAvailable(f); }))
                    setting.set(value);
            }};
}

// A free function because its result goes to the base class constructor, when the page's own
// members do not exist yet.
SettingsPage::Options featurePageFrame(const FeatureDescriptor &feature, SettingsPageHost &host,
                                       PreferencesStore &preferences, std::optional<PracticeSettingsContext> practice)
{
    SettingsPage::Options options;
    options.title = feature.title;
    options.symbol = feature.systemImage;
    options.summary = feature.detail;
    options.isEnabled = featurePageGuardedBinding(preferences.setting(feature.keyPath), host, feature.id);
    options.practice = std::move(practice);
    // Empty for a feature that no remote switch governs.
    options.availability = FeaturePageContent::productFeature(feature.id);
    return options;
}

QLabel *featurePageSupportingText(const QString &text, const SettingsEnvironment &environment)
{
    QLabel *label = makeSettingsText(text, environment.typography.supporting(), true);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Delegates so that the one new content widget can be given a name: the base class receives it and
// m_content keeps the same pointer.
FeatureSettingsView::FeatureSettingsView(FeatureDescriptor feature, SettingsPageHost &host, Services services,
                                         const SettingsEnvironment &environment, QWidget *parent)
    : FeatureSettingsView(std::move(feature), host, std::move(services), environment, new QWidget, parent)
{
}

// The base class is initialised first, so featurePageFrame reads feature and services before they
// are moved into the members. After that move only m_feature and m_services may be used, which is
// why m_practice is taken from m_services and not from the parameter.
FeatureSettingsView::FeatureSettingsView(FeatureDescriptor feature, SettingsPageHost &host, Services services,
                                         const SettingsEnvironment &environment, QWidget *content, QWidget *parent)
    : SettingsPage(host, environment, featurePageFrame(feature, host, services.preferences, services.recorder.practice),
                   content, parent)
    , m_feature(std::move(feature))
    , m_host(host)
    , m_services(std::move(services))
    , m_environment(environment)
    , m_practice(m_services.recorder.practice)
    , m_content(content)
{
    setObjectName(QStringLiteral("FeatureSettingsView"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(24);
    // This stretch has to stay the last item of the column, because rebuild() inserts each view
    // just before it.
    m_column->addStretch(1);

    m_hostChanges = m_host.settingsPageHostChanged().connect([this] { refreshPlan(); });
    // The store hands a new configuration before it keeps it; the first value is the current one.
    bool first = true;
    m_islandChanges = m_services.preferences.snapIslandConfiguration.subscribe(
        [this, first](const SnapIslandConfiguration &configuration) mutable {
            if (std::exchange(first, false))
                return;
            // Uses the configuration passed in, since the store would still return the old one at
            // this point.
            m_island.configurationChanged(configuration);
        });
    // Comes last: building the entries needs the column and the members set up above.
    refreshPlan();
}

FeatureSettingsView::~FeatureSettingsView() = default;

bool FeatureSettingsView::isAvailable() const
{
    return FeaturePageContent::isAvailable(m_feature.id,
                                           [this](ProductFeature f) { return m_host.isFeatureAvailable(f); });
}

// Asks the same question as the guarded bindings do before they write, so it is true exactly when
// they would drop a value.
bool FeatureSettingsView::writesDropped() const { return !isAvailable(); }

// Collects everything the plan depends on at one moment. A new input to the plan has to be added
// here and must also lead to a refreshPlan() call when it changes, or the page keeps showing the
// old plan.
FeaturePageState FeatureSettingsView::currentState() const
{
    FeaturePageState state;
    state.isAvailable = isAvailable();
    state.masterEnabled = m_services.preferences.setting(BooleanSetting::masterEnabled).value();
    state.accessibilityGranted = m_host.accessibilityGranted();
    state.screenRecordingGranted = m_host.screenRecordingGranted();
    // The presence of a practice context is what marks the page as shown in the practice panel.
    state.inPractice = m_practice.has_value();
    state.editingIslandLayouts = m_island.editingIslandLayouts;
    return state;
}

SettingsBinding<bool> FeatureSettingsView::isOn() const
{
    return featurePageGuardedBinding(m_services.preferences.setting(m_feature.keyPath), m_host, m_feature.id);
}

// The slider's own key path selects the setting, while the feature's id decides whether a write
// goes through.
SettingsBinding<double> FeatureSettingsView::tuningValue(const TuningControl &control) const
{
    return featurePageGuardedBinding(m_services.preferences.setting(control.keyPath), m_host, m_feature.id);
}

// Bundles getters and setters over m_island, so that the editor and the selection controls work on
// one shared state. The closures capture this page, so no view holding them may outlive it.
SnapIslandPageBindings FeatureSettingsView::islandBindings()
{
    SnapIslandPageBindings bindings;
    bindings.selectedLayout = {[this] { return m_island.selectedIslandLayout; },
                               [this](const std::optional<WindowAction> &action) {
                                   m_island.selectedIslandLayout = action;
                                   // Both island views show the selection, so each one is told to
                                   // read it again, including the one that sent the change.
                                   refreshIslandViews();
                               }};
    bindings.removedLayout = {[this] { return m_island.removedIslandLayout; },
                              [this](const std::optional<SnapIslandLayoutRemoval> &removal) {
                                  m_island.removedIslandLayout = removal;
                                  refreshIslandViews();
                              }};
    bindings.isEditingLayouts = {[this] { return m_island.editingIslandLayouts; },
                                 [this](const bool &editing) {
                                     m_island.setEditingIslandLayouts(editing);
                                     // Editing decides whether the inspector shows, so this goes
                                     // through the plan and not through a plain view refresh. The
                                     // entries stay equal, so the view that called this setter is
                                     // not deleted during its own call.
                                     refreshPlan();
                                 }};
    bindings.focusRequest = [this] { return m_island.islandPositionFocusRequest; };
    bindings.onFocusRequestHandled = [this](QUuid id) { m_island.handleIslandPositionFocus(id); };
    bindings.editPosition = [this] {
        m_island.requestIslandPositionFocus();
        // The request is only stored in m_island; the refresh is what makes the views read it. The
        // view that acts on it reports the id through onFocusRequestHandled.
        refreshIslandViews();
    };
    // Read once, when the bindings are made, unlike the getters above, which read the current
    // state at each call.
    bindings.displaysCanHaveNotch = m_host.displaysCanHaveNotch();
    return bindings;
}

void FeatureSettingsView::refreshIslandViews()
{
    for (QWidget *view : {entryView(FeaturePageEntryKind::islandCustomization), m_islandSelectionControls.data()}) {
        // Either pointer may be null, for a page without the island editor or with no inspector
        // open. The cast then gives null as well, so missing views are skipped together with
        // widgets that are not bound.
        if (auto *bound = dynamic_cast<SettingsBoundView *>(view))
            bound->refresh();
    }
}

QWidget *FeatureSettingsView::entryView(FeaturePageEntryKind kind) const
{
    for (qsizetype index = 0; index < m_plan.entries.size(); ++index) {
        // The views are stored in the order of the plan's entries, so an entry's index finds its
        // widget. value() gives null instead of failing when no view exists at that index, and an
        // entry without a widget holds null itself. The first entry of the kind wins.
        if (m_plan.entries[index].kind == kind)
            return m_entryViews.value(index);
    }
    return nullptr;
}

// Rebuilds as little as the difference allows. An equal plan changes nothing; when island editing
// begins, only showsInspector goes from false to true, so just the inspector is updated; when the
// remote switch turns the feature off, a notice appears and entries become disabled, so the column
// is rebuilt.
void FeatureSettingsView::refreshPlan()
{
    const FeaturePagePlan plan = FeaturePageContent::entries(m_feature, currentState());
    // The first call must not stop here, even if the plan equals the default one, because no
    // widget exists yet; m_hasPlan tells the cases apart.
    if (m_hasPlan && plan == m_plan)
        return;
    const bool sameEntries = m_hasPlan && plan.entries == m_plan.entries;
    // Stored before anything is built, since both rebuild() and updateInspector() read m_plan.
    m_plan = plan;
    m_hasPlan = true;
    // Only the inspector changed (editing began or ended): the content, which may have sent
    // the change, stays.
    if (sameEntries)
        updateInspector();
    else
        rebuild();
}

void FeatureSettingsView::rebuild()
{
    // Everything goes, so a recording in progress in the shortcut rows ends with its recorder.
    for (QWidget *view : std::as_const(m_entryViews))
        delete view;
    // Deleting a widget also takes it out of its layout, so only the closing stretch is left in
    // the column. The list must be emptied here, or the new views would no longer line up with the
    // entries.
    m_entryViews.clear();
    for (const FeaturePageEntry &entry : std::as_const(m_plan.entries)) {
        QWidget *view = makeEntry(entry);
        // The null placeholder keeps the indexes equal: with the availability notice as entry 0,
        // the view of entry 1 still sits at index 1.
        if (!view) {
            // The frame shows the availability notice itself.
            m_entryViews.append(nullptr);
            continue;
        }
        // Disabling the entry's top widget disables all its children too, so a switched-off
        // feature is visible but takes no input.
        view->setEnabled(entry.enabled);
        m_column->insertWidget(m_column->count() - 1, view); // above the closing stretch
        m_entryViews.append(view);
    }
    // Needed after a rebuild too, since the plan's inspector flags may have changed together with
    // the entries.
    updateInspector();
}

void FeatureSettingsView::updateInspector()
{
    if (!m_plan.showsInspector) {
        setInspector(nullptr);
        return;
    }
    // Kept in a member besides being handed to the bar, so that refreshIslandViews() can reach the
    // controls, which are not among the column's entry views.
    m_islandSelectionControls = FeaturePageSlots::snapIslandSelectionControls(
        islandBindings(), m_services.preferences, m_services.recorder.scheduler, m_environment);
    auto *bar = new SettingsInspectorBar(m_islandSelectionControls);
    bar->setEnabled(m_plan.inspectorEnabled);
    setInspector(bar);
}

// Makes the widget for one entry, or null when the page has none to add. Visibility and order were
// settled by the plan, so the cases here only supply services and must not decide again whether
// something shows. The caller applies the enabled flag and puts the widget into the column.
QWidget *FeatureSettingsView::makeEntry(const FeaturePageEntry &entry)
{
    using Kind = FeaturePageEntryKind;
    PreferencesStore &preferences = m_services.preferences;
    switch (entry.kind) {
    case Kind::availabilityNotice:
        return nullptr;
    case Kind::pausedNotice: {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("featurePagePaused"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto *icon = new QLabel;
        // The pixmap takes its colour and pixel density from the page at build time and keeps them
        // until the row is built again.
        icon->setPixmap(SymbolGlyph::draw(QStringLiteral("pause.circle"), 16, SettingsColors::secondary(palette()),
                                          devicePixelRatioF()));
        layout->addWidget(icon);
        layout->addWidget(
            featurePageSupportingText(
                QStringLiteral("Vorazar is paused. Enable it in the sidebar to use this feature."), m_environment),
            1);
        return row;
    }
    case Kind::setup:
        return makeSetup(entry);
    case Kind::practiceInvitation:
        // The plan sets practice for each entry of this kind, so it is dereferenced without a
        // check.
        return new PracticeDesktopInvitation(*entry.practice, m_host, m_environment);
    case Kind::snapZones: {
        auto *group = new SettingsGroup(entry.title, m_environment);
        group->addRow(FeaturePageSlots::snapZoneMap(m_feature, preferences, 250, &m_services.recorder.scheduler,
                                                    m_services.reduceMotion));
        return group;
    }
    case Kind::islandCustomization:
        return FeaturePageSlots::snapIslandCustomization(islandBindings(), preferences, m_services.recorder.scheduler,
                                                         m_environment, m_practice.has_value());
    case Kind::windowSpacing:
        return new WindowSpacingSettings(preferences, m_services.recorder.scheduler, m_environment);
    case Kind::howItWorks: {
        auto *group = new SettingsGroup(entry.title, m_environment);
        group->addRow(
            FeaturePageSlots::featureWalkthrough(m_feature.id,
                                                 {.preferences = preferences,
                                                  .scheduler = m_services.recorder.scheduler,
                                                  .keyboardLayout = m_services.recorder.capture.keyboardLayout,
                                                  .reduceMotion = m_services.reduceMotion,
                                                  .displaysCanHaveNotch = m_host.displaysCanHaveNotch()}));
        return group;
    }
    case Kind::behaviorGroup:
    case Kind::appearanceGroup:
        return makeRows(entry);
    case Kind::priorityApps:
        return m_services.makePriorityApps ? m_services.makePriorityApps()
                                           : FeaturePageSlots::switcherPriorityApps(preferences);
    case Kind::keyboardShortcuts:
        return makeShortcuts(entry);
    }
    // Every kind returns above, so this is reached only with a value outside the enum.
    return nullptr;
}

QWidget *FeatureSettingsView::makeSetup(const FeaturePageEntry &entry)
{
    auto *group = new SettingsGroup(entry.title, m_environment);
    // Builds one permission row: a label with its explanation and a button. The page is the
    // context object of the connection, so the callback, which uses the page's host, is no longer
    // called once the page is gone.
    const auto row = [this](const QString &title, const QString &detail, const QString &button,
                            std::function<void()> open) {
        auto *label = new SettingsLabel(title, detail, std::nullopt, m_environment);
        auto *action = new QPushButton(button);
        connect(action, &QPushButton::clicked, this, std::move(open));
        return new SettingsControlRow(label, action);
    };
    if (entry.accessibilityRow) {
        group->addRow(row(QStringLiteral("Accessibility"), QStringLiteral("Required to use ") + m_feature.title + u'.',
                          QStringLiteral("Open Accessibility Settings"),
                          [this] { m_host.openAccessibilitySettings(); }));
    }
    // The divider belongs to neither row, so it is added only when both of them show.
    if (entry.accessibilityRow && entry.screenRecordingRow)
        group->addRow(makeSettingsDivider());
    // Where the host says the user cannot grant permissions, a plain label explains the limit.
    // Otherwise the row offers a button that opens the system settings.
    if (entry.screenRecordingRow && !m_host.userGrantsPermissions()) {
        // Nothing to grant: the X server itself cannot capture windows.
        group->addRow(new SettingsLabel(QStringLiteral("Window capture"),
                                        QStringLiteral("Live thumbnails need a compositing X server (the Composite "
                                                       "extension). App icons appear without it."),
                                        std::nullopt, m_environment));
    } else if (entry.screenRecordingRow) {
        group->addRow(row(QStringLiteral("Screen Recording"),
                          QStringLiteral("Optional for live thumbnails. App icons appear without access."),
                          QStringLiteral("Open Screen Recording Settings"),
                          [this] { m_host.openScreenRecordingSettings(); }));
    }
    return group;
}

// Adds the rows in the order of the plan, dividers included, so spacing rules belong in
// FeaturePageContent and not here. The option or control a row kind needs is dereferenced without
// a check; a new row kind has to fill its field in the plan first.
QWidget *FeatureSettingsView::makeRows(const FeaturePageEntry &entry)
{
    auto *group = new SettingsGroup(entry.title, m_environment);
    PreferencesStore &preferences = m_services.preferences;
    for (const FeaturePageRow &row : entry.rows) {
        switch (row.kind) {
        case FeaturePageRow::Kind::holdOption:
            group->addRow(new EdgeSnapHoldOptionSetting(
                *row.option,
                {preferences, [this] { return m_host.systemTilesOptionDrags(); },
                 [this] { m_host.openSystemOptionDragTilingSettings(); }, m_services.recorder.notifications,
                 m_services.didBecomeActive, [this] { return m_host.windowManagerEdgeTiling(); },
                 m_practice.has_value()},
                m_environment));
            break;
        case FeaturePageRow::Kind::option:
            group->addRow(new FeatureOptionPicker(*row.option, preferences, m_environment));
            break;
        case FeaturePageRow::Kind::slider:
            // The slider gets the guarded binding, so a value sent after the feature was switched
            // off remotely is not stored.
            group->addRow(new TuningSlider(*row.control, tuningValue(*row.control), {}, m_environment));
            break;
        case FeaturePageRow::Kind::divider:
            group->addRow(makeSettingsDivider());
            break;
        case FeaturePageRow::Kind::exampleSwitcher:
            group->addRow(FeaturePageSlots::windowOverlayExample(
                preferences,
                {m_services.recorder.capture.keyboardLayout, &m_services.recorder.scheduler, m_services.reduceMotion}));
            break;
        }
    }
    return group;
}

// Builds the rows for the page's own commands and, on the switcher page, two folded sections: how
// several modifiers behave, and the keys that work while the switcher is open.
QWidget *FeatureSettingsView::makeShortcuts(const FeaturePageEntry &entry)
{
    auto *group = new SettingsGroup(entry.title, m_environment);
    PreferencesStore &preferences = m_services.preferences;
    group->addRow(new CommandShortcutSettings(entry.commands, m_services.recorder, preferences, {}, m_environment));
    // The plan fills this list only for the switcher, so a Mission Control page ends after its
    // command rows.
    if (entry.switcherCommands.isEmpty())
        return group;

    group->addRow(featurePageSupportingText(
        QStringLiteral("Hold the launch shortcut's modifier while choosing a window. Release it to switch."),
        m_environment));
    group->addRow(new SettingsDisclosureGroup(
        new QLabel(QStringLiteral("Shortcuts with multiple modifiers")),
        featurePageSupportingText(QStringLiteral("Keep holding Super if it is assigned. Otherwise, hold the first "
                                                 "assigned key in this list: Alt, Ctrl, Shift. Release that key "
                                                 "to switch."),
                                  m_environment)));

    // The explanation and the recorder rows share one container, because the disclosure group
    // below is given a single content widget.
    auto *whileOpen = new QWidget;
    auto *stack = new QVBoxLayout(whileOpen);
    stack->setContentsMargins(0, 8, 0, 0);
    stack->setSpacing(16);
    stack->addWidget(featurePageSupportingText(
        QStringLiteral("Record these keys without the modifier you hold to keep the switcher open. Use Special keys "
                       "to assign Esc or Backspace."),
        m_environment));
    stack->addWidget(
        new CommandShortcutSettings(entry.switcherCommands, m_services.recorder, preferences, {}, m_environment));
    group->addRow(new SettingsDisclosureGroup(new QLabel(QStringLiteral("While the switcher is open")), whileOpen));
    return group;
}

} // namespace Vorazar
