/*
 * Keeps the fixed texts, ranges and setting keys behind the feature settings pages and answers
 * queries on them. Each option and control is a function-local static built by option() or
 * control() on its first call; groups() copies them into feature descriptors, and allFeatures()
 * and feature() read those groups. tuning() and displayedTuning() start from a section's
 * descriptor and add the shared gap according to one of two section sets. Nothing here reads or
 * writes a setting's value: the entries only carry the key to it.
 */
#include "Features/Settings/FeatureCatalog.h"

#include "Features/Settings/SettingsSection.h"

namespace Vorazar {

QString TuningControl::formatted(double value) const
{
    // QString::number always formats in the C locale.
    const QString number = QString::number(value, 'f', precision);
    return unit.isEmpty() ? number : number + unit;
}

namespace FeatureCatalog {

namespace {

// Takes each alternative as a title followed by its detail, the false one first, so a call reads
// in pairs. The strings must be null-terminated, because no length is passed to fromUtf16().
FeatureOption option(const char16_t *id, BooleanSetting setting, bool isAppearance, const char16_t *title,
                     const char16_t *detail, const char16_t *falseTitle, const char16_t *falseDetail,
                     const char16_t *trueTitle, const char16_t *trueDetail)
{
    // Filled by position in the order of FeatureOption's members, which puts both titles before
    // both details, unlike the parameters. All of these are QStrings, so a swapped pair would
    // still compile and show the wrong text.
    return FeatureOption{
        QString::fromUtf16(id),
        QString::fromUtf16(title),
        QString::fromUtf16(detail),
        QString::fromUtf16(falseTitle),
        QString::fromUtf16(trueTitle),
        QString::fromUtf16(falseDetail),
        QString::fromUtf16(trueDetail),
        setting,
        isAppearance,
    };
}

// Leaves step empty, so controls built here slide continuously. Search terms are optional, and
// spacing() is the one caller that passes them.
TuningControl control(const char16_t *id, NumericSetting setting, const char16_t *title, const char16_t *detail,
                      TuningRange range, const char16_t *unit, int precision, const char16_t *searchTerms = u"")
{
    return TuningControl{
        QString::fromUtf16(id),
        QString::fromUtf16(title),
        QString::fromUtf16(detail),
        setting,
        range,
        QString::fromUtf16(unit),
        precision,
        std::nullopt,
        QString::fromUtf16(searchTerms),
    };
}

} // namespace

const FeatureOption &edgeSnapAnywhereWithOption()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference; C++ makes that first initialisation thread-safe. The other accessors follow the
    // same pattern.
    static const FeatureOption value =
        option(u"edgeSnapAnywhereWithOption", BooleanSetting::edgeSnapAnywhereWithOption, false, u"Hold Alt",
               u"Once a window moves, hold Alt to snap without reaching an edge. Each half of the display snaps to its "
               u"side, and the area near each corner snaps to that corner. Edges keep their layouts.",
               u"Edges only", u"Drag to an edge or corner to snap.", u"Snap anywhere",
               u"Once a window moves, hold Alt to snap from anywhere on the display.");
    return value;
}

const FeatureOption &edgeSnapRestoresSizeOnDragAway()
{
    static const FeatureOption value =
        option(u"edgeSnapRestoresSizeOnDragAway", BooleanSetting::edgeSnapRestoresSizeOnDragAway, false,
               u"Drag out of a layout",
               u"Choose what happens to a window's size when you drag it away from a layout Vorazar placed it in. "
               u"Resizing or moving it another way first keeps its new size.",
               u"Keep layout size", u"The window keeps the size of its layout.", u"Restore size",
               u"The window returns to its size from before the layout.");
    return value;
}

// False is the wider choice here: every drag opens the layouts, and true narrows that to drags
// near the notch or top center.
const FeatureOption &snapIslandOnlyNearNotch()
{
    static const FeatureOption value = option(
        u"snapIslandOnlyNearNotch", BooleanSetting::snapIslandOnlyNearNotch, false, u"Show layouts",
        u"Near top center opens layouts when you drag toward the notch or the top center of a display. "
        u"Every drag opens them as soon as you drag a window.",
        u"Every drag", u"Open as soon as a drag starts.", u"Near top center", u"Open near the notch or top center.");
    return value;
}

const FeatureOption &snapIslandOnlyNotchedDisplays()
{
    static const FeatureOption value = option(
        u"snapIslandOnlyNotchedDisplays", BooleanSetting::snapIslandOnlyNotchedDisplays, false, u"Displays",
        u"Choose where Snap Island is available. Notched displays excludes monitors without a notch.", u"All displays",
        u"Include every connected display.", u"Notched displays", u"Only displays with a notch.");
    return value;
}

// The id differs from the setting's name, switcherIncludesOtherSpaces, so code must reach the
// setting through keyPath and not through the id.
const FeatureOption &switcherOtherSpaces()
{
    static const FeatureOption value =
        option(u"switcherOtherSpaces", BooleanSetting::switcherIncludesOtherSpaces, false, u"Windows to show",
               u"All workspaces includes windows from other workspaces.", u"Current workspace",
               u"Windows in this workspace only.", u"All workspaces",
               u"Include other workspaces. Choosing a window switches there.");
    return value;
}

const FeatureOption &switcherFullWindowPreview()
{
    static const FeatureOption value =
        option(u"switcherFullWindowPreview", BooleanSetting::switcherFullWindowPreview, false, u"Full window preview",
               u"Show the selected window at full size where it sits on screen while you switch.", u"Cards only",
               u"Previews stay inside the cards.", u"Full preview", u"Show the selected window at full size.");
    return value;
}

// One of three switcher options marked isAppearance, with the card tint and the label order; the
// other options in the catalogue pass false.
const FeatureOption &switcherLargeAppIcons()
{
    static const FeatureOption value =
        option(u"switcherLargeAppIcons", BooleanSetting::switcherLargeAppIcons, true, u"Icon size",
               u"Choose how prominent the app icon is beside each window's labels.", u"Compact", u"Smaller app icons.",
               u"Prominent", u"Larger app icons.");
    return value;
}

const FeatureOption &switcherAppColorTint()
{
    static const FeatureOption value =
        option(u"switcherAppColorTint", BooleanSetting::switcherAppColorTint, true, u"Card color",
               u"App colors use a subtle tint from each icon. Monochrome icons keep a neutral card.", u"Neutral",
               u"Neutral card backgrounds.", u"App color", u"Tint from the app icon. Monochrome icons stay neutral.");
    return value;
}

const FeatureOption &switcherAppNameFirst()
{
    static const FeatureOption value =
        option(u"switcherAppNameFirst", BooleanSetting::switcherAppNameFirst, true, u"Label order",
               u"Choose which name appears above the other in a stronger typeface.", u"Window first",
               u"Emphasize the window title.", u"App first", u"Emphasize the app name.");
    return value;
}

// The wording matches switcherOtherSpaces(), but the key is a separate one, so panel previews and
// the switcher can be set differently.
const FeatureOption &dockPreviewOtherSpaces()
{
    static const FeatureOption value =
        option(u"dockPreviewOtherSpaces", BooleanSetting::dockPreviewIncludesOtherSpaces, false, u"Windows to show",
               u"All workspaces includes windows from other workspaces.", u"Current workspace",
               u"Windows in this workspace only.", u"All workspaces",
               u"Include other workspaces. Choosing a window switches there.");
    return value;
}

// The value swaps the two mouse buttons: with false, left-click brings the window here and
// right-click goes to its workspace; with true it is the reverse. The id again differs from the
// setting's name.
const FeatureOption &dockPreviewMinimizedWindowClicks()
{
    static const FeatureOption value =
        option(u"dockPreviewMinimizedWindowClicks", BooleanSetting::dockPreviewSwapsMinimizedWindowClicks, false,
               u"Left-click restores",
               u"Choose where a left-click restores a minimized window. Right-click uses the other behavior.",
               u"Current workspace", u"Bring the window here. Right-click switches to its workspace.",
               u"Original workspace", u"Switch to the window's workspace. Right-click brings it here.");
    return value;
}

const FeatureOption &dockPreviewFullWindowPreview()
{
    static const FeatureOption value = option(
        u"dockPreviewFullWindowPreview", BooleanSetting::dockPreviewFullWindowPreview, false, u"Full window preview",
        u"Show a window at full size where it sits on screen while you hover its card.", u"Cards only",
        u"Previews stay inside the cards.", u"Full preview", u"Show the hovered window at full size.");
    return value;
}

const FeatureOption &dockPreviewFinderDisks()
{
    static const FeatureOption value = option(
        u"dockPreviewFinderDisks", BooleanSetting::dockPreviewFinderDisks, false, u"Disks on file manager hover",
        u"Show external disks and disk images with eject buttons when hovering over the file manager in the panel.",
        u"Windows only", u"Show file manager window previews.", u"Include disks",
        u"Eject disks even when the file manager has no open windows.");
    return value;
}

const FeatureOption &appExposeRestoreWindows()
{
    static const FeatureOption value = option(
        u"appExposeRestoreWindows", BooleanSetting::appExposeRestoreWindows, false, u"Hidden and minimized windows",
        u"Add selectable windows that App Exposé leaves out. Screen Recording enables previews.", u"System view",
        u"Use the windows the system shows.", u"Include missing windows",
        u"Show a row of hidden and minimized windows above the panel.");
    return value;
}

const TuningControl &edgeTrigger()
{
    static const TuningControl value =
        control(u"edgeThreshold", NumericSetting::edgeThreshold, u"Edge trigger distance",
                u"How close to an edge the pointer must get before a preview appears.", {4, 36}, u" px", 0);
    return value;
}

// Values are percentages, not fractions: the slider runs from 10 to 40, and 25 is shown as "25%",
// without a space because the unit carries none.
const TuningControl &edgeCornerZone()
{
    static const TuningControl value =
        control(u"edgeCornerZone", NumericSetting::edgeCornerZoneSize, u"Corner zone size",
                u"How much of each side edge, measured from the top and bottom, counts as a corner. With Alt held, "
                u"corners also reach that share of the width.",
                {10, 40}, u"%", 0);
    return value;
}

// Two decimals keep small changes visible in a range of only 1.2 seconds: 0.25 shows as "0.25 s",
// where precision 0 would show "0 s".
const TuningControl &dockHoverDelay()
{
    static const TuningControl value =
        control(u"dockHoverDelay", NumericSetting::dockHoverDelay, u"Hover delay",
                u"How long to rest on a panel button before previews open.", {0, 1.2}, u" s", 2);
    return value;
}

const TuningControl &shakeSensitivity()
{
    static const TuningControl value =
        control(u"shakeSensitivity", NumericSetting::shakeSensitivity, u"Shake sensitivity",
                u"Higher values trigger on a gentler shake.", {0.55, 1.8}, u"\u00D7", 2);
    return value;
}

// Belongs to several pages rather than one feature, so it is in no descriptor's tuning and reaches
// pages through sharedTuning(). Listing it under edgeSnap as well would make tuning() return it
// twice for that section.
const TuningControl &spacing()
{
    static const TuningControl value =
        control(u"snapGap", NumericSetting::snapGap, u"Gap between windows",
                u"The space left at the screen's edges. Windows side by side keep half of it between them. "
                u"Shared by layouts, tiling, Edge Snap, and Snap Island; zero makes windows meet edge to edge.",
                {0, 32}, u" px", 0, u"spacing gap margin");
    return value;
}

// Runs the lambda once, on the first call; the descriptors hold copies of their options and
// controls, and the section titles are read at that moment. Later calls return the same list, so a
// title that changed afterwards would not show here.
const QList<FeatureGroup> &groups()
{
    // A feature's title is its section's: every page takes it from there.
    static const QList<FeatureGroup> value = [] {
        // Members are filled by position: after the on/off key come the screen recording flag,
        // options, tuning and snap zones, with {} for an empty list. This is the one feature with
        // snap zones, copied in the order edgeSnapZoneSettingsOrder gives.
        const FeatureDescriptor edgeSnap{
            QStringLiteral("edgeSnap"),
            Vorazar::title(SettingsSection::edgeSnap),
            QStringLiteral("Drag a title bar to a screen edge or corner to snap it there."),
            QStringLiteral("arrow.down.left.and.arrow.up.right.square"),
            BooleanSetting::edgeSnapEnabled,
            false,
            {edgeSnapAnywhereWithOption(), edgeSnapRestoresSizeOnDragAway()},
            {edgeTrigger(), edgeCornerZone()},
            QList<EdgeSnapZone>(edgeSnapZoneSettingsOrder.begin(), edgeSnapZoneSettingsOrder.end()),
        };
        const FeatureDescriptor snapIsland{
            QStringLiteral("snapIsland"),
            Vorazar::title(SettingsSection::snapIsland),
            QStringLiteral("Drag toward the top of a display to open a layout picker."),
            QStringLiteral("capsule.portrait"),
            BooleanSetting::snapIslandEnabled,
            false,
            {snapIslandOnlyNearNotch(), snapIslandOnlyNotchedDisplays()},
            {},
            {},
        };
        const FeatureDescriptor commandTab{
            QStringLiteral("commandTab"),
            Vorazar::title(SettingsSection::commandTab),
            QStringLiteral("Switch between windows or stay inside the current app using your assigned shortcuts."),
            QStringLiteral("command"),
            BooleanSetting::commandTabEnabled,
            true,
            {switcherOtherSpaces(), switcherFullWindowPreview(), switcherLargeAppIcons(), switcherAppColorTint(),
             switcherAppNameFirst()},
            {},
            {},
        };
        const FeatureDescriptor dockPreview{
            QStringLiteral("dockPreview"),
            Vorazar::title(SettingsSection::dockPreview),
            QStringLiteral("Hover an app's panel button to preview, focus, or close that app's windows."),
            QStringLiteral("dock.rectangle"),
            BooleanSetting::dockPreviewEnabled,
            true,
            {dockPreviewOtherSpaces(), dockPreviewMinimizedWindowClicks(), dockPreviewFullWindowPreview(),
             dockPreviewFinderDisks()},
            {dockHoverDelay()},
            {},
        };
        // With no options, tuning or zones, the on/off switch is all this entry offers, and
        // tuning() returns an empty list for its section.
        const FeatureDescriptor flickDock{
            QStringLiteral("flickDock"),
            Vorazar::title(SettingsSection::flickDock),
            QStringLiteral("Click the active app's panel button again to minimize its windows."),
            QStringLiteral("cursorarrow.click.2"),
            BooleanSetting::flickDockEnabled,
            false,
            {},
            {},
            {},
        };
        const FeatureDescriptor aeroShake{
            QStringLiteral("aeroShake"),
            Vorazar::title(SettingsSection::aeroShake),
            QStringLiteral("Shake a window you are dragging to hide everything else. Shake again to bring it back."),
            QStringLiteral("waveform.path"),
            BooleanSetting::aeroShakeEnabled,
            false,
            {},
            {shakeSensitivity()},
            {},
        };
        const FeatureDescriptor missionControl{
            QStringLiteral("missionControl"),
            Vorazar::title(SettingsSection::missionControl),
            QStringLiteral("Close, minimize, or quit the window under the pointer while Mission Control is open."),
            QStringLiteral("rectangle.3.group.bubble"),
            BooleanSetting::missionControlEnabled,
            false,
            {appExposeRestoreWindows()},
            {},
            {},
        };
        // This order is what allFeatures() returns: edgeSnap, snapIsland, commandTab, dockPreview,
        // flickDock, aeroShake, missionControl. A descriptor built above but left out of these
        // lists would be invisible to feature() too.
        return QList<FeatureGroup>{
            {QStringLiteral("arrange"),
             QStringLiteral("Arrange"),
             QStringLiteral("Place windows with the pointer."),
             {edgeSnap, snapIsland}},
            {QStringLiteral("navigate"),
             QStringLiteral("Navigate"),
             QStringLiteral("Reach the window you want without hunting."),
             {commandTab, dockPreview, flickDock}},
            {QStringLiteral("focus"),
             QStringLiteral("Focus"),
             QStringLiteral("Clear the screen without losing your place."),
             {aeroShake, missionControl}},
        };
    }();
    return value;
}

QList<FeatureDescriptor> allFeatures()
{
    QList<FeatureDescriptor> features;
    for (const auto &group : groups())
        features.append(group.features);
    return features;
}

// Walks the groups in order and returns a copy, so the caller can change it without touching the
// catalogue. The comparison is case-sensitive: "edgesnap" finds nothing.
std::optional<FeatureDescriptor> feature(QStringView id)
{
    for (const auto &group : groups()) {
        for (const auto &descriptor : group.features) {
            if (descriptor.id == id)
                return descriptor;
        }
    }
    // A normal outcome for sections without a feature of their own, such as layouts and tiling, so
    // callers must test the result.
    return std::nullopt;
}

const QList<TuningControl> &sharedTuning()
{
    static const QList<TuningControl> value{spacing()};
    return value;
}

const QSet<SettingsSection> &sectionsDisplayingSharedTuning()
{
    static const QSet<SettingsSection> value{SettingsSection::layouts, SettingsSection::tiling,
                                             SettingsSection::edgeSnap, SettingsSection::snapIsland};
    return value;
}

// Leaves out snapIsland, so restoring that page does not reset a gap that layouts, tiling and Edge
// Snap also use. Keep this set within the displaying one, or a page would restore a slider it does
// not show.
const QSet<SettingsSection> &sectionsRestoringSharedTuning()
{
    static const QSet<SettingsSection> value{SettingsSection::layouts, SettingsSection::tiling,
                                             SettingsSection::edgeSnap};
    return value;
}

namespace {

// Feature controls come first, shared ones last. For edgeSnap both sets give edge trigger, corner
// zone and gap; for tiling the gap alone; for snapIsland the gap with the displaying set and
// nothing with the restoring one.
QList<TuningControl> tuningWithShared(SettingsSection section, const QSet<SettingsSection> &sharing)
{
    QList<TuningControl> controls;
    // The section's raw value doubles as the feature id, so renaming either side alone would
    // silently drop the feature's own sliders.
    if (const auto descriptor = feature(rawValue(section)))
        controls = descriptor->tuning;
    // Independent of the lookup above: a section without a feature can still share the gap.
    if (sharing.contains(section))
        controls.append(sharedTuning());
    return controls;
}

} // namespace

QList<TuningControl> tuning(SettingsSection section)
{
    return tuningWithShared(section, sectionsRestoringSharedTuning());
}

QList<TuningControl> displayedTuning(SettingsSection section)
{
    return tuningWithShared(section, sectionsDisplayingSharedTuning());
}

} // namespace FeatureCatalog

} // namespace Vorazar
