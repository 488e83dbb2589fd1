/*
 * Decides what a feature's settings page contains, without creating a widget. A feature descriptor
 * and a snapshot of the page's state go in; an ordered list of entries and the inspector flags
 * come out. Small predicates answer the availability and permission questions, and entries()
 * combines them with the feature's options, sliders, zones and id. The result depends only on the
 * input and the catalogue, and plans compare by value, so a caller can build one again at any time
 * and act only on a difference.
 */
#include "Features/Settings/FeaturePages/FeaturePageContent.h"

#include "Features/Settings/SettingsSection.h"

#include <ostream>

namespace Vorazar {

QString toString(FeaturePageEntryKind kind)
{
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // without a name. A value outside the enum gives an empty string.
    switch (kind) {
    case FeaturePageEntryKind::availabilityNotice:
        return QStringLiteral("availabilityNotice");
    case FeaturePageEntryKind::pausedNotice:
        return QStringLiteral("pausedNotice");
    case FeaturePageEntryKind::setup:
        return QStringLiteral("setup");
    case FeaturePageEntryKind::practiceInvitation:
        return QStringLiteral("practiceInvitation");
    case FeaturePageEntryKind::snapZones:
        return QStringLiteral("snapZones");
    case FeaturePageEntryKind::islandCustomization:
        return QStringLiteral("islandCustomization");
    case FeaturePageEntryKind::windowSpacing:
        return QStringLiteral("windowSpacing");
    case FeaturePageEntryKind::howItWorks:
        return QStringLiteral("howItWorks");
    case FeaturePageEntryKind::behaviorGroup:
        return QStringLiteral("behaviorGroup");
    case FeaturePageEntryKind::priorityApps:
        return QStringLiteral("priorityApps");
    case FeaturePageEntryKind::appearanceGroup:
        return QStringLiteral("appearanceGroup");
    case FeaturePageEntryKind::keyboardShortcuts:
        return QStringLiteral("keyboardShortcuts");
    }
    return {};
}

// The signature GoogleTest looks for when it prints a value, so a failed comparison shows the
// kind's name instead of a number.
void PrintTo(FeaturePageEntryKind kind, std::ostream *os) { *os << toString(kind).toStdString(); }

QList<FeaturePageEntryKind> FeaturePagePlan::kinds() const
{
    QList<FeaturePageEntryKind> result;
    for (const FeaturePageEntry &entry : entries)
        result.append(entry.kind);
    return result;
}

namespace FeaturePageContent {

namespace {

const QString snapIslandID = QStringLiteral("snapIsland");
const QString switcherID = QStringLiteral("commandTab");
const QString missionControlID = QStringLiteral("missionControl");

FeaturePageEntry entry(FeaturePageEntryKind kind, bool enabled = true, QString title = {})
{
    FeaturePageEntry made;
    made.kind = kind;
    made.enabled = enabled;
    made.title = std::move(title);
    return made;
}

FeaturePageEntry invitation(PracticeConfigurationFeature practice, bool enabled)
{
    // The practice value must be set here: FeatureSettingsView dereferences it for this kind
    // without checking.
    FeaturePageEntry made = entry(FeaturePageEntryKind::practiceInvitation, enabled);
    made.practice = practice;
    return made;
}

FeaturePageRow optionRow(const FeatureOption &option)
{
    // Recognised by id alone; this one option gets its own row kind because the page builds a
    // different control for it.
    const bool holdsOption = option.id == FeatureCatalog::edgeSnapAnywhereWithOption().id;
    return {holdsOption ? FeaturePageRow::Kind::holdOption : FeaturePageRow::Kind::option, option, std::nullopt};
}

// Relies on FeaturePageRow defaulting to the divider kind with neither option nor control.
const FeaturePageRow dividerRow{};

QList<ShortcutCommand> switcherScopeCommands()
{
    QList<ShortcutCommand> commands;
    for (const ShortcutCommand command : allShortcutCommands) {
        if (scope(command) == ShortcutCommandScope::switcher)
            commands.append(command);
    }
    return commands;
}

} // namespace

std::optional<ProductFeature> productFeature(QStringView featureID)
{
    const std::optional<SettingsSection> section = settingsSectionFromRawValue(featureID);
    // The qualified call reaches the outer namespace's function, which takes a section. An id that
    // names no section ends as nullopt here.
    return section ? Vorazar::productFeature(*section) : std::nullopt;
}

bool isAvailable(QStringView featureID, const std::function<bool(ProductFeature)> &isFeatureAvailable)
{
    const std::optional<ProductFeature> product = productFeature(featureID);
    // The callback is asked only when a product feature governs the page, so an id without one
    // counts as available whatever the switches say.
    return !product || isFeatureAvailable(*product);
}

// A feature that is switched off asks for no permission, so its page shows the notice without an
// accessibility row.
bool needsAccessibility(const FeaturePageState &state) { return state.isAvailable && !state.accessibilityGranted; }

bool showsAccessibilitySetup(const FeaturePageState &state) { return !state.inPractice && needsAccessibility(state); }

bool needsScreenRecording(const FeatureDescriptor &feature, const FeaturePageState &state)
{
    // Unlike the accessibility check this ignores availability and practice, so the row can show
    // on a switched-off page and in the practice panel.
    return feature.requiresScreenRecording && !state.screenRecordingGranted;
}

QList<FeatureOption> behaviorOptions(const FeatureDescriptor &feature)
{
    QList<FeatureOption> options;
    for (const FeatureOption &option : feature.options) {
        if (!option.isAppearance)
            options.append(option);
    }
    return options;
}

QList<FeatureOption> appearanceOptions(const FeatureDescriptor &feature)
{
    QList<FeatureOption> options;
    for (const FeatureOption &option : feature.options) {
        if (option.isAppearance)
            options.append(option);
    }
    return options;
}

// Appends the entries in page order, so the order of the steps below is the order on screen.
// Available content carries enabled = true; when the feature is switched off its controls stay
// listed but disabled, while the notices, the setup and the walkthrough remain enabled. The master
// switch adds only a notice and disables nothing here.
FeaturePagePlan entries(const FeatureDescriptor &feature, const FeaturePageState &state)
{
    using Kind = FeaturePageEntryKind;
    const bool available = state.isAvailable;
    const bool isIsland = feature.id == snapIslandID;
    const bool hasZones = !feature.snapZones.isEmpty();
    // Has a value only for features with a practice configuration. Steps 3 and 4 test hasZones in
    // opposite ways, so a page gets at most one invitation.
    const std::optional<PracticeConfigurationFeature> practice = practiceConfigurationFeatureFromFeatureID(feature.id);
    FeaturePagePlan plan;
    QList<FeaturePageEntry> &content = plan.entries;

    // 1. The notice: the remote switch first, then the pause.
    if (!available)
        content.append(entry(Kind::availabilityNotice));
    else if (!state.masterEnabled)
        content.append(entry(Kind::pausedNotice));

    // 2. Setup.
    const bool accessibilityRow = showsAccessibilitySetup(state);
    const bool screenRecordingRow = needsScreenRecording(feature, state);
    // One entry carries both permission rows; with neither permission missing there is no setup
    // entry at all.
    if (accessibilityRow || screenRecordingRow) {
        FeaturePageEntry setup = entry(Kind::setup, true, QStringLiteral("Setup"));
        setup.accessibilityRow = accessibilityRow;
        setup.screenRecordingRow = screenRecordingRow;
        content.append(setup);
    }

    // 3. The invitation of features without a map.
    if (!state.inPractice && !hasZones && practice)
        content.append(invitation(*practice, available));

    // 4. The map, then its invitation.
    if (hasZones) {
        content.append(entry(Kind::snapZones, available, QStringLiteral("Snap zones")));
        if (!state.inPractice && practice)
            content.append(invitation(*practice, available));
    }

    // 5. The island's own editor.
    if (isIsland)
        content.append(entry(Kind::islandCustomization, available));

    // 6. The shared gap.
    const std::optional<SettingsSection> section = settingsSectionFromRawValue(feature.id);
    if (section && FeatureCatalog::sectionsDisplayingSharedTuning().contains(*section))
        content.append(entry(Kind::windowSpacing, available));

    // 7. The island's walkthrough comes before everything the other pages list.
    if (isIsland)
        content.append(entry(Kind::howItWorks, true, QStringLiteral("How it works")));

    // 8. Behaviour: options, then the feature's own sliders.
    const QList<FeatureOption> behavior = behaviorOptions(feature);
    // The loops put dividers only between rows. Two options and one slider give option, divider,
    // option, divider, slider; a single option without sliders gives just that option. The test
    // for sliders after the last option is what joins the two lists.
    if (!isIsland && (!behavior.isEmpty() || !feature.tuning.isEmpty())) {
        FeaturePageEntry group =
            entry(Kind::behaviorGroup, available, hasZones ? QStringLiteral("Detection") : QStringLiteral("Behavior"));
        for (qsizetype index = 0; index < behavior.size(); ++index) {
            group.rows.append(optionRow(behavior[index]));
            if (index + 1 < behavior.size() || !feature.tuning.isEmpty())
                group.rows.append(dividerRow);
        }
        for (qsizetype index = 0; index < feature.tuning.size(); ++index) {
            group.rows.append({FeaturePageRow::Kind::slider, std::nullopt, feature.tuning[index]});
            if (index + 1 < feature.tuning.size())
                group.rows.append(dividerRow);
        }
        content.append(group);
    }

    // 9. The switcher's priority applications.
    if (feature.id == switcherID)
        content.append(entry(Kind::priorityApps, available));

    // 10. Appearance: a divider after every option, then the switcher's example.
    const QList<FeatureOption> appearance = appearanceOptions(feature);
    if (!appearance.isEmpty()) {
        FeaturePageEntry group = entry(Kind::appearanceGroup, available, QStringLiteral("Appearance"));
        for (const FeatureOption &option : appearance) {
            group.rows.append(optionRow(option));
            group.rows.append(dividerRow);
        }
        // The divider after the last option separates it from this example row: one option gives
        // option, divider, example.
        if (feature.id == switcherID)
            group.rows.append({FeaturePageRow::Kind::exampleSwitcher, std::nullopt, std::nullopt});
        content.append(group);
    }

    // 11. Keyboard shortcuts.
    if (feature.id == switcherID || feature.id == missionControlID) {
        FeaturePageEntry group = entry(Kind::keyboardShortcuts, available, QStringLiteral("Keyboard shortcuts"));
        if (feature.id == switcherID) {
            // Only the switcher fills both lists. Mission Control leaves switcherCommands empty,
            // which makes the view stop after the first block of rows.
            group.commands = QList<ShortcutCommand>(launchCommands.begin(), launchCommands.end());
            group.switcherCommands = switcherScopeCommands();
        } else {
            group.commands = QList<ShortcutCommand>(missionControlCommands.begin(), missionControlCommands.end());
        }
        content.append(group);
    }

    // 12. The walkthrough of the other features.
    if (!hasZones && !isIsland)
        content.append(entry(Kind::howItWorks, true, QStringLiteral("How it works")));

    // Editing affects only this flag and no entry, so starting or ending it leaves the entry list
    // equal and lets the view keep its content widgets.
    plan.showsInspector = isIsland && !state.inPractice && state.editingIslandLayouts;
    plan.inspectorEnabled = available;
    return plan;
}

} // namespace FeaturePageContent

} // namespace Vorazar
