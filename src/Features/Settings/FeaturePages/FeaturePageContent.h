#pragma once

#include "Features/Settings/FeatureCatalog.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Preferences/PracticeConfigurationFeature.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// What a feature page shows, in page order.
enum class FeaturePageEntryKind {
    availabilityNotice, // the feature is switched off remotely
    pausedNotice, // the master switch is off
    setup, // the permissions still missing
    practiceInvitation,
    snapZones,
    islandCustomization,
    windowSpacing,
    howItWorks,
    behaviorGroup,
    priorityApps,
    appearanceGroup,
    keyboardShortcuts,
};

QString toString(FeaturePageEntryKind kind);
void PrintTo(FeaturePageEntryKind kind, std::ostream *os);

// One row of a behaviour or appearance group.
struct FeaturePageRow {
    enum class Kind { holdOption, option, slider, divider, exampleSwitcher };
    Kind kind = Kind::divider;
    std::optional<FeatureOption> option; // holdOption, option
    std::optional<TuningControl> control; // slider

    bool operator==(const FeaturePageRow &) const = default;
};

struct FeaturePageEntry {
    FeaturePageEntryKind kind = FeaturePageEntryKind::availabilityNotice;
    // False: shown but takes no input (the feature is switched off remotely).
    bool enabled = true;
    // The group's title where the entry is a titled group.
    QString title;
    // practiceInvitation
    std::optional<PracticeConfigurationFeature> practice;
    // setup: which rows show (a divider stands between them when both do)
    bool accessibilityRow = false;
    bool screenRecordingRow = false;
    // behaviorGroup, appearanceGroup
    QList<FeaturePageRow> rows;
    // keyboardShortcuts: the rows at the top, and the switcher's own keys in their disclosure
    // (the switcher page only)
    QList<ShortcutCommand> commands;
    QList<ShortcutCommand> switcherCommands;

    bool operator==(const FeaturePageEntry &) const = default;
};

// What the page reads at one moment.
struct FeaturePageState {
    bool isAvailable = true;
    bool masterEnabled = true;
    bool accessibilityGranted = true;
    bool screenRecordingGranted = true;
    bool inPractice = false; // shown in the practice desktop's configuration panel
    bool editingIslandLayouts = false;

    bool operator==(const FeaturePageState &) const = default;
};

struct FeaturePagePlan {
    QList<FeaturePageEntry> entries;
    // The inspector bar with the island's selection controls.
    bool showsInspector = false;
    bool inspectorEnabled = true;

    QList<FeaturePageEntryKind> kinds() const;
    bool operator==(const FeaturePagePlan &) const = default;
};

namespace FeaturePageContent {

// The product feature whose remote switch governs the page of that feature id: none for an id
// that names no settings section, or a section without one.
std::optional<ProductFeature> productFeature(QStringView featureID);
// Whether the remote switches leave the feature on; true where no switch governs the page.
bool isAvailable(QStringView featureID, const std::function<bool(ProductFeature)> &isFeatureAvailable);

bool needsAccessibility(const FeaturePageState &state);
bool showsAccessibilitySetup(const FeaturePageState &state);
bool needsScreenRecording(const FeatureDescriptor &feature, const FeaturePageState &state);
QList<FeatureOption> behaviorOptions(const FeatureDescriptor &feature);
QList<FeatureOption> appearanceOptions(const FeatureDescriptor &feature);

// The page's content and inspector for the feature in that state.
FeaturePagePlan entries(const FeatureDescriptor &feature, const FeaturePageState &state);

} // namespace FeaturePageContent

} // namespace Vorazar
