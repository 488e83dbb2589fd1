/*
 * Holds the fixed facts about each settings page in one table and answers questions about a page
 * from it: its key, title, icon, summary, product feature and visibility. Lookups by section index
 * the table directly, while a stored key is searched for by text. The sidebar groups are a
 * separate list, filtered by the same visibility rule that decides whether a remembered page may
 * be reopened.
 */
#include "Features/Settings/SettingsSection.h"

#include "Features/Settings/FeatureCatalog.h"
#include "Shared/EnumCases.h"
#include "Shared/EnumLookup.h"
#include "Shared/TableText.h"

#include <ostream>
#include <string_view>

namespace Vorazar {

namespace {

// Views into string literals keep the table constexpr; the accessors build a QString on each call.
struct SectionInfo {
    SettingsSection section;
    std::string_view rawValue;
    std::string_view title;
    std::string_view icon;
    std::optional<ProductFeature> productFeature;
    std::string_view fixedSummary; // empty: the catalog descriptor's detail, else the title
};

constexpr std::array<SectionInfo, settingsSectionCount> sectionTable{{
    {SettingsSection::general, "general", "General", "gearshape", std::nullopt, "Permissions, startup, and privacy"},
    {SettingsSection::appearance, "appearance", "Motion", "slider.horizontal.3", std::nullopt,
     "Window animation and fallback placement"},
    {SettingsSection::layouts, "layouts", "Layouts", "rectangle.split.2x2", ProductFeature::layouts,
     "Window layouts, display actions, and keyboard shortcuts"},
    {SettingsSection::tiling, "tiling", "Multi-window Tiling", "rectangle.split.3x1", ProductFeature::tiling,
     "Arrange several windows together and set their shortcuts"},
    {SettingsSection::edgeSnap,
     "edgeSnap",
     "Edge Snap",
     "arrow.down.left.and.arrow.up.right.square",
     ProductFeature::edgeSnap,
     {}},
    {SettingsSection::snapIsland, "snapIsland", "Snap Island", "capsule.portrait", ProductFeature::snapIsland, {}},
    {SettingsSection::commandTab, "commandTab", "Window Switcher", "command", ProductFeature::commandTab, {}},
    {SettingsSection::dockPreview, "dockPreview", "Panel Previews", "dock.rectangle", ProductFeature::dockPreview, {}},
    {SettingsSection::flickDock, "flickDock", "Panel Flick", "cursorarrow.click.2", ProductFeature::flickDock, {}},
    {SettingsSection::aeroShake, "aeroShake", "Shake to Minimize", "waveform.path", ProductFeature::aeroShake, {}},
    {SettingsSection::missionControl,
     "missionControl",
     "Mission Control Keys",
     "rectangle.3.group.bubble",
     ProductFeature::missionControl,
     {}},
    {SettingsSection::shortcuts, "shortcuts", "Shortcuts", "keyboard", std::nullopt,
     "Every keyboard binding in one place"},
    {SettingsSection::about, "about", "App Information", "info.circle", std::nullopt,
     "Updates, version, and development tools"},
    {SettingsSection::diagnostics, "diagnostics", "Diagnostics", "stethoscope", std::nullopt,
     "Record an issue, review window activity, and export diagnostics"},
}};

// info() uses the enum value as the row index, so a row out of order would give a page another
// page's title and feature. This check stops the build instead.
static_assert(rowsFollowCases(sectionTable, allSettingsSections, &SectionInfo::section));

// Does no range check, so the value must be a real enumerator.
const SectionInfo &info(SettingsSection section) { return sectionTable[static_cast<std::size_t>(section)]; }

} // namespace

QString rawValue(SettingsSection section) { return fromView(info(section).rawValue); }

QString toString(SettingsSection section) { return rawValue(section); }

std::optional<SettingsSection> settingsSectionFromRawValue(QStringView rawValue)
{
    // Viewing the row's text as Latin-1 avoids building a QString per row, which holds as long as
    // raw values are plain ASCII.
    return caseWithRawValue(
        sectionTable, rawValue,
        [](const SectionInfo &row) { return QLatin1StringView(row.rawValue.data(), qsizetype(row.rawValue.size())); },
        &SectionInfo::section);
}

QString title(SettingsSection section) { return fromView(info(section).title); }

QString icon(SettingsSection section) { return fromView(info(section).icon); }

QString summary(SettingsSection section)
{
    // The catalog's detail comes first; a fixed summary is read only for a section without a
    // descriptor.
    if (const auto descriptor = feature(section))
        return descriptor->detail;
    if (!info(section).fixedSummary.empty())
        return fromView(info(section).fixedSummary);
    return title(section);
}

QString summary(SettingsSection section, bool userGrantsPermissions)
{
    // General's usual summary begins with permissions, which would mislead where the user has none
    // to grant.
    if (section == SettingsSection::general && !userGrantsPermissions)
        return QStringLiteral("Startup and privacy");
    return summary(section);
}

// The raw value doubles as the catalog key, so renaming one in the table cuts the page off from
// its descriptor.
std::optional<FeatureDescriptor> feature(SettingsSection section) { return FeatureCatalog::feature(rawValue(section)); }

std::optional<ProductFeature> productFeature(SettingsSection section) { return info(section).productFeature; }

bool isVisible(SettingsSection section, const ProductFeatureSidebarVisibility &visibility)
{
    const auto featureOfSection = productFeature(section);
    // A section without a product feature, such as General or Shortcuts, cannot be hidden.
    return !featureOfSection || visibility.isVisible(*featureOfSection);
}

const QList<SettingsSectionGroup> &settingsSectionGroups()
{
    using enum SettingsSection;
    // Each section stands in exactly one group, in sidebar order rather than enum order. A new
    // section must be added here by hand, since the table's static_assert does not cover this
    // list. Built on the first call, then shared by reference.
    static const QList<SettingsSectionGroup> groups{
        {QStringLiteral("App"), {general, appearance, shortcuts}},
        {QStringLiteral("Arrange"), {layouts, tiling, edgeSnap, snapIsland}},
        {QStringLiteral("Navigate"), {commandTab, dockPreview, flickDock}},
        {QStringLiteral("Focus"), {aeroShake, missionControl}},
        {QStringLiteral("Support"), {about, diagnostics}},
    };
    return groups;
}

QList<SettingsSectionGroup> visibleSettingsSectionGroups(const ProductFeatureSidebarVisibility &visibility)
{
    QList<SettingsSectionGroup> result;
    for (const auto &group : settingsSectionGroups()) {
        SettingsSectionGroup visible{group.title, {}};
        for (const SettingsSection section : group.sections) {
            if (isVisible(section, visibility))
                visible.sections.append(section);
        }
        // A group with nothing left is dropped with its title: hiding both Shake to Minimize and
        // Mission Control Keys removes Focus.
        if (!visible.sections.isEmpty())
            result.append(visible);
    }
    return result;
}

SettingsSection restoredSettingsSection(QStringView stored, const ProductFeatureSidebarVisibility &visibility)
{
    SettingsSection section = SettingsSection::general;
    // "features" is not a raw value in the table, so it needs its own mapping before the lookup.
    // An unknown or empty string leaves General in place.
    if (stored == QLatin1StringView("features"))
        section = SettingsSection::edgeSnap;
    else if (const auto known = settingsSectionFromRawValue(stored))
        section = *known;
    // Applies to the mapped value too: "features" opens General while Edge Snap is hidden. General
    // has no product feature, so the fallback is itself visible.
    return isVisible(section, visibility) ? section : SettingsSection::general;
}

void PrintTo(SettingsSection section, std::ostream *os) { *os << toString(section).toStdString(); }

} // namespace Vorazar
