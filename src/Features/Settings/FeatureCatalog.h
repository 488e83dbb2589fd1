#pragma once

#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/Settings/SettingKeyPath.h"
#include "Features/Settings/SettingsSection.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace Vorazar {

struct TuningRange {
    double lower = 0;
    double upper = 0;
    bool operator==(const TuningRange &) const = default;
};

// One numeric setting shown as a slider.
struct TuningControl {
    QString id;
    QString title;
    QString detail;
    NumericSetting keyPath;
    TuningRange range;
    QString unit; // carries its own leading space where one is wanted
    int precision = 0; // decimals shown
    std::optional<double> step; // none: the slider moves continuously
    QString searchTerms; // extra words for the settings search, space separated

    // Fixed-point with `precision` decimals, a point as separator whatever the locale, then unit.
    QString formatted(double value) const;

    bool operator==(const TuningControl &) const = default;
};

// One boolean setting shown as a choice between two labelled alternatives.
struct FeatureOption {
    QString id;
    QString title;
    QString detail;
    QString falseTitle;
    QString trueTitle;
    QString falseDetail;
    QString trueDetail;
    BooleanSetting keyPath;
    bool isAppearance = false;

    bool operator==(const FeatureOption &) const = default;
};

// One feature with everything its settings page needs. The id equals the raw value of the
// feature's settings section.
struct FeatureDescriptor {
    QString id;
    QString title;
    QString detail;
    QString systemImage;
    BooleanSetting keyPath; // the feature's own on/off switch
    bool requiresScreenRecording = false;
    QList<FeatureOption> options;
    QList<TuningControl> tuning; // the feature's own controls; the shared gap is not listed
    QList<EdgeSnapZone> snapZones;

    bool operator==(const FeatureDescriptor &) const = default;
};

struct FeatureGroup {
    QString id;
    QString title;
    QString detail;
    QList<FeatureDescriptor> features;

    bool operator==(const FeatureGroup &) const = default;
};

// The one static description of the seven features that have a page of their own. Settings are
// referred to through keyPath, never looked up by an option's or control's id: a few ids differ
// from their setting's key.
namespace FeatureCatalog {

const QList<FeatureGroup> &groups();
// Every feature of every group, in group order.
QList<FeatureDescriptor> allFeatures();
// The first feature whose id equals `id` exactly.
std::optional<FeatureDescriptor> feature(QStringView id);

// The controls a page restores: its feature's tuning, then the shared gap where the section
// restores it (layouts, tiling, edgeSnap).
QList<TuningControl> tuning(SettingsSection section);
// The controls a page shows: the same with the sections that show the gap (also snapIsland).
QList<TuningControl> displayedTuning(SettingsSection section);

const QList<TuningControl> &sharedTuning();
const QSet<SettingsSection> &sectionsDisplayingSharedTuning();
const QSet<SettingsSection> &sectionsRestoringSharedTuning();

// The options, each readable on its own.
const FeatureOption &edgeSnapAnywhereWithOption();
const FeatureOption &edgeSnapRestoresSizeOnDragAway();
const FeatureOption &snapIslandOnlyNearNotch();
const FeatureOption &snapIslandOnlyNotchedDisplays();
const FeatureOption &switcherOtherSpaces();
const FeatureOption &switcherFullWindowPreview();
const FeatureOption &switcherLargeAppIcons();
const FeatureOption &switcherAppColorTint();
const FeatureOption &switcherAppNameFirst();
const FeatureOption &dockPreviewOtherSpaces();
const FeatureOption &dockPreviewMinimizedWindowClicks();
const FeatureOption &dockPreviewFullWindowPreview();
const FeatureOption &dockPreviewFinderDisks();
const FeatureOption &appExposeRestoreWindows();

// The tuning controls, each readable on its own.
const TuningControl &edgeTrigger();
const TuningControl &edgeCornerZone();
const TuningControl &dockHoverDelay();
const TuningControl &shakeSensitivity();
const TuningControl &spacing();

} // namespace FeatureCatalog

} // namespace Vorazar
