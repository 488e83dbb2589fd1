/*
 * Maps each practice feature to its product feature, its settings section and its texts, and finds
 * the feature again from a feature id or a settings section. The switcher goes by commandTab on
 * the product and settings side, so its names differ between the two directions. Features reached
 * through a settings section go through the id lookup, except for tiling and layouts, which that
 * lookup does not know. The forward mappings have an answer for every feature, while the reverse
 * lookups may find none.
 */
#include "Preferences/PracticeConfigurationFeature.h"

#include <ostream>

namespace Vorazar {

ProductFeature productFeature(PracticeConfigurationFeature feature)
{
    switch (feature) {
    case PracticeConfigurationFeature::edgeSnap:
        return ProductFeature::edgeSnap;
    case PracticeConfigurationFeature::snapIsland:
        return ProductFeature::snapIsland;
    case PracticeConfigurationFeature::layouts:
        return ProductFeature::layouts;
    case PracticeConfigurationFeature::tiling:
        return ProductFeature::tiling;
    // The switcher leaves the switch and takes the return at the end. That return also ends the
    // function for a value outside the enum, which is thus treated as the switcher here, in
    // settingsSection, in instruction and in toString.
    case PracticeConfigurationFeature::switcher:
        break;
    }
    return ProductFeature::commandTab;
}

SettingsSection settingsSection(PracticeConfigurationFeature feature)
{
    switch (feature) {
    case PracticeConfigurationFeature::edgeSnap:
        return SettingsSection::edgeSnap;
    case PracticeConfigurationFeature::snapIsland:
        return SettingsSection::snapIsland;
    case PracticeConfigurationFeature::layouts:
        return SettingsSection::layouts;
    case PracticeConfigurationFeature::tiling:
        return SettingsSection::tiling;
    case PracticeConfigurationFeature::switcher:
        break;
    }
    return SettingsSection::commandTab;
}

QString instruction(PracticeConfigurationFeature feature, bool edgeSnapAnywhereWithOption)
{
    switch (feature) {
    case PracticeConfigurationFeature::edgeSnap:
        // The flag changes only this text; the other features ignore it. The Alt hint appears only
        // when snapping from anywhere is turned on, so the text does not promise a gesture that is
        // off.
        return edgeSnapAnywhereWithOption
            ? QStringLiteral("Drag a window by its title bar to an edge or corner, or hold Alt to snap from anywhere.")
            : QStringLiteral("Drag a window by its title bar to an edge or corner.");
    case PracticeConfigurationFeature::snapIsland:
        return QStringLiteral("Drag a window toward the top center, then let go on a layout.");
    case PracticeConfigurationFeature::layouts:
        return QStringLiteral("Click a layout or press its shortcut to move the active sample window.");
    case PracticeConfigurationFeature::tiling:
        return QStringLiteral("Click an arrangement or press its shortcut to tile the sample windows.");
    case PracticeConfigurationFeature::switcher:
        break;
    }
    return QStringLiteral("Show the sample switcher to edit its appearance, or hold your shortcut and release to "
                          "choose a window.");
}

std::optional<PracticeConfigurationFeature> practiceConfigurationFeatureFromFeatureID(QStringView featureID)
{
    // The comparison is exact and case-sensitive. "layouts" and "tiling" find nothing here,
    // although toString returns those names.
    if (featureID == u"edgeSnap")
        return PracticeConfigurationFeature::edgeSnap;
    if (featureID == u"snapIsland")
        return PracticeConfigurationFeature::snapIsland;
    // The id is "commandTab", whereas toString gives "switcher". The output of toString is
    // therefore no valid input here: "switcher" finds nothing.
    if (featureID == u"commandTab")
        return PracticeConfigurationFeature::switcher;
    return std::nullopt;
}

std::optional<PracticeConfigurationFeature> practiceConfigurationFeatureFromSettingsSection(SettingsSection section)
{
    // Tiling and layouts must be caught before the id lookup, which would answer nothing for them.
    if (section == SettingsSection::tiling)
        return PracticeConfigurationFeature::tiling;
    if (section == SettingsSection::layouts)
        return PracticeConfigurationFeature::layouts;
    // Relies on the raw values of the remaining sections matching the ids above. A section whose
    // raw value is none of those three has no practice feature, and the result is empty.
    return practiceConfigurationFeatureFromFeatureID(rawValue(section));
}

QString invitation(PracticeConfigurationFeature feature)
{
    switch (feature) {
    case PracticeConfigurationFeature::edgeSnap:
        return QStringLiteral(
            "Drag a sample window into the edges and corners, and change the distances beside the desktop.");
    case PracticeConfigurationFeature::snapIsland:
        return QStringLiteral("Drag a sample window up to the island and edit its layouts beside the desktop.");
    case PracticeConfigurationFeature::layouts:
        return QStringLiteral("Press your layout shortcuts on sample windows, with the same gap you set here.");
    case PracticeConfigurationFeature::tiling:
        return QStringLiteral("Tile the sample windows with your shortcut, gap, and window limit.");
    case PracticeConfigurationFeature::switcher:
        return QStringLiteral("Open the switcher on sample windows and change how the cards look.");
    }
    // Unlike in instruction, the switcher has its own case above, so only a value outside the enum
    // gets here, and it gets an empty text instead of the switcher's.
    return {};
}

QString toString(PracticeConfigurationFeature feature)
{
    switch (feature) {
    case PracticeConfigurationFeature::edgeSnap:
        return QStringLiteral("edgeSnap");
    case PracticeConfigurationFeature::snapIsland:
        return QStringLiteral("snapIsland");
    case PracticeConfigurationFeature::layouts:
        return QStringLiteral("layouts");
    case PracticeConfigurationFeature::tiling:
        return QStringLiteral("tiling");
    case PracticeConfigurationFeature::switcher:
        break;
    }
    // This is the feature's own case name, not the commandTab used for its product feature and
    // section.
    return QStringLiteral("switcher");
}

// GoogleTest finds a function of this name and signature through the argument's namespace, so it
// has to stay in the enum's namespace. Failed comparisons then show the case name instead of raw
// bytes.
void PrintTo(PracticeConfigurationFeature feature, std::ostream *os) { *os << toString(feature).toStdString(); }

} // namespace Vorazar
