/*
 * Builds the flat list of entries behind the settings search and ranks a query over it. all()
 * gathers entries from the sections, the feature catalog, the fixed rows below and the shortcut
 * tables, then merged() folds entries with the same id into the first. results() calls all(),
 * drops what is hidden or does not match, ranks the rest and sorts it. The order in which all()
 * appends matters twice: it decides which duplicate survives and which of two equally ranked
 * entries comes first.
 */
#include "Features/Settings/SettingsSearchCatalog.h"

#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/Settings/FeatureCatalog.h"
#include "Features/Shortcuts/ShortcutCommand.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace Vorazar::SettingsSearchCatalog {

namespace {

using S = SettingsSection;

// Holds plain character pointers so that the tables can be constexpr; entry() makes the strings
// when a catalog is built.
struct FixedEntry {
    SettingsSection section;
    const char *title;
    const char *detail;
    const char *anchor;
    const char *terms;
};

// Shared by the practice rows of five pages. A query is never compared with an entry's anchor, so
// the phrase "Adjust on the desktop" has to be repeated here for those rows to be found by it.
constexpr const char *practiceTerms = "Adjust on the desktop\u2026 practice configuration playground";

// Kept apart from pageRows because all() places it ahead of the permissions row, while pageRows
// follow that row.
constexpr FixedEntry priorityAppsRow{
    S::commandTab, "Priority apps", "Apps the switcher selects first when you open it from another app",
    "Priority apps", "favorite favourite pin game gaming League of Legends launcher running app first selection rank"};

// Fixed rows of the hand-written pages after the permissions row, before the development entries.
constexpr FixedEntry pageRows[] = {
    {S::general, "Open at login", "Start Vorazar when you sign in", "Open at login", "startup launch"},
    {S::general, "At launch", "Tray icon only or Show Settings", "At launch", "startup"},
    {S::general, "Privacy", "Optional anonymous usage sharing", "Privacy", "analytics posthog consent"},
    {S::general, "Share anonymous usage data", "Optional usage sharing with PostHog", "Share anonymous usage data",
     "privacy analytics posthog consent settings visits command names onboarding feature flags experiments exposure"},
    {S::general, "Share operational logs and errors", "Optional diagnostic sharing with PostHog",
     "Share operational logs and errors", "privacy analytics consent error tracking exceptions diagnostic logs stacks"},
    {S::general, "Show Welcome Guide", "Learn how to use Vorazar", "Startup", "onboarding"},
    {S::appearance, "Window motion", "Instant or Animated window placement", "Window motion", "reduce motion animate"},
    {S::appearance, "Layout animation length", "Duration of Vorazar window animations", "Layout animation length",
     "seconds"},
    {S::appearance, "If smooth motion is unavailable", "Choose direct movement or the desktop's own tiling",
     "If smooth motion is unavailable", "Fallback placement recover native tiling"},
    {S::layouts, "Try on sample windows\u2026", "Try layout shortcuts on sample windows", "Adjust on the desktop",
     practiceTerms},
    {S::layouts, "Split shortcut behavior", "Half width or Cycle widths with repeated arrow shortcuts",
     "Split shortcut behavior", ""},
    {S::tiling, "Try on sample windows\u2026", "Tile sample windows with the current gap and limit",
     "Adjust on the desktop", practiceTerms},
    {S::edgeSnap, "Try on sample windows\u2026", "Drag a sample window into the edges and corners",
     "Adjust on the desktop", practiceTerms},
    {S::snapIsland, "Try on sample windows\u2026", "Drag a sample window up to the island", "Adjust on the desktop",
     practiceTerms},
    {S::commandTab, "Try on sample windows\u2026", "Open the switcher on sample windows", "Adjust on the desktop",
     practiceTerms},
    {S::tiling, "Windows to arrange", "Maximum number of frontmost windows to tile", "Windows to arrange", ""},
    {S::edgeSnap, "Snap zones", "Assign edges and corners to layouts or turn them off", "Snap zones",
     "snap behavior single layout layout family by drop position halves thirds quarters reset zone top bottom "
     "left right corner disable off"},
    {S::snapIsland, "Layouts", "Add, remove, or reorder the island layouts", "Layouts", "preview restore defaults"},
    {S::snapIsland, "Tile size", "Small, Medium, or Large layout buttons", "Tile size", ""},
    {S::snapIsland, "Placement", "Floating or Attached to the notch", "Placement", "attach appearance"},
    {S::snapIsland, "Activation width", "Width of the top center activation area", "Activation width", ""},
    {S::snapIsland, "Activation depth", "Depth of the top center activation area", "Activation depth", ""},
    {S::about, "Release channel", "Stable, Beta, or Nightly updates", "Release channel", ""},
    // No software-update framework is in use, so no fourth word names one.
    {S::about, "Update behavior", "Manual, Notify me, or Install updates", "Update behavior",
     "automatic check download"},
    {S::about, "About", "Version, commit, and privacy information", "About", "copy version details network analytics"},
    {S::diagnostics, "Diagnostics", "Record an issue and export logs and reports", "Diagnostics",
     "reproduction video troubleshooting events"},
};

// Fixed rows after the development entries.
constexpr FixedEntry shortcutRows[] = {
    {S::shortcuts, "Layout presets", "Vorazar, Rectangle, Magnet, or Vim shortcut combinations", "Recording",
     "keyboard default"},
    {S::shortcuts, "Shortcut checks", "Review system matches and rival app bindings", "Shortcut checks",
     "conflicts audit interference"},
};

// The literals are decoded as UTF-8 because some titles contain an ellipsis character.
SettingsSearchResult entry(const FixedEntry &row)
{
    return {row.section, QString::fromUtf8(row.title), QString::fromUtf8(row.detail), QString::fromUtf8(row.anchor),
            QString::fromUtf8(row.terms)};
}

// Keeps the first entry for each id, in its original place, and adds the detail and terms of later
// ones to its terms. For example, the Diagnostics page entry and the fixed Diagnostics row share
// the id "diagnostics.Diagnostics": the page entry stays, and "video" from the row's terms now
// finds it. A later entry's title is not carried over.
QList<SettingsSearchResult> merged(const QList<SettingsSearchResult> &entries)
{
    QList<SettingsSearchResult> output;
    output.reserve(entries.size());
    // Maps an id to its index in output. Indexes stay valid because output only grows at the end
    // and is never reordered here.
    QHash<QString, qsizetype> positions;
    for (const auto &candidate : entries) {
        const QString id = candidate.id();
        const auto found = positions.constFind(id);
        if (found == positions.cend()) {
            positions.insert(id, output.size());
            output.append(candidate);
            continue;
        }
        SettingsSearchResult &kept = output[*found];
        // The leading space keeps the last old word and the first new one from running together
        // into a false match.
        kept.terms += QLatin1Char(' ') + candidate.detail + QLatin1Char(' ') + candidate.terms;
    }
    return output;
}

} // namespace

QList<SettingsSearchResult> all(const SettingsSearchCopy &copy)
{
    QList<SettingsSearchResult> entries;
    // Only a capacity hint; the list may grow past it.
    entries.reserve(160);
    // Page entries go first so that they survive a merge. Their title equals the section title,
    // which is how matchRank recognises a page entry and puts it above ordinary settings.
    for (const auto section : allSettingsSections)
        entries.append({section, title(section), summary(section, copy.userGrantsPermissions), title(section), {}});
    for (const auto section : allSettingsSections) {
        if (const auto descriptor = feature(section)) {
            for (const FeatureOption &option : descriptor->options) {
                // The texts of both states go into the terms, so an option can be found by either
                // one whatever its present value is.
                entries.append(
                    {section, option.title, option.detail, option.title,
                     QStringList{option.falseTitle, option.trueTitle, option.falseDetail, option.trueDetail}.join(
                         QLatin1Char(' '))});
            }
        }
        // Outside the descriptor check, so a section without a descriptor still contributes its
        // tuning controls.
        for (const TuningControl &control : FeatureCatalog::displayedTuning(section))
            entries.append({section, control.title, control.detail, control.title, control.searchTerms});
    }
    entries.append(entry(priorityAppsRow));
    // General's permissions group, as the page shows it.
    if (copy.showsPermissions) {
        // Only the detail depends on who grants permissions; title, anchor and terms stay the
        // same, so the entry keeps its id.
        entries.append({S::general, QStringLiteral("Permissions"),
                        copy.userGrantsPermissions ? QStringLiteral("Accessibility and window capture access")
                                                   : QStringLiteral("Window capture needs a compositing X server"),
                        QStringLiteral("Permissions"),
                        QStringLiteral("privacy grant screen recording composite compositing")});
    }
    for (const auto &row : pageRows)
        entries.append(entry(row));
    if (copy.isDevelopment) {
        entries.append({S::general, QStringLiteral("PostHog testing"),
                        QStringLiteral("Test logs, handled errors, and feature flags"),
                        QStringLiteral("PostHog testing"),
                        QStringLiteral("development experiments exposure validation flush")});
    }
    // Unlike the testing entry above, this one also appears outside the development copy when the
    // counterpart is installed.
    if (copy.isDevelopment || copy.hasCounterpart) {
        entries.append({S::about, QStringLiteral("Development"),
                        QStringLiteral("Return to installed app or copy installed settings"),
                        QStringLiteral("Development"), QStringLiteral("dev")});
    }
    for (const auto &row : shortcutRows)
        entries.append(entry(row));
    for (const auto command : allShortcutCommands) {
        // The scope's name joins the terms, so a search for it lists the commands of that scope.
        entries.append({S::shortcuts, title(command), QStringLiteral("Keyboard shortcut"), title(command),
                        QStringLiteral("record reassign clear reset ") + toString(scope(command))});
    }
    for (const auto action : LayoutCatalog::shortcutAssignableActions) {
        entries.append({S::shortcuts, title(action), QStringLiteral("Window action shortcut"), title(action),
                        QStringLiteral("keyboard record reassign clear reset layout tiling workspace displays")});
    }
    return merged(entries);
}

// An empty query matches every entry and ranks them all as other, so the result is the visible
// catalog in its own order.
QList<SettingsSearchResult> results(const QString &query, const ProductFeatureSidebarVisibility &visibility,
                                    const SettingsSearchCopy &copy)
{
    const QStringList words = settingsSearchWords(query);
    // Joining the words again collapses white space, so "  edge   snap " is compared with titles
    // as "edge snap".
    const QString phrase = words.join(QLatin1Char(' '));
    const QLocale locale;
    const QString foldedPhrase = locale.toLower(phrase);
    // True only if the whole phrase equals the title of a product feature's section that is hidden
    // at present; a partial title does not count.
    const bool namesHiddenSection = std::ranges::any_of(allSettingsSections, [&](SettingsSection section) {
        return productFeature(section) && !isVisible(section, visibility)
            && locale.toLower(title(section)) == foldedPhrase;
    });

    // Carries the catalog position for the tie-break and a pointer instead of a copy. The pointers
    // refer to catalog, which must stay alive and unchanged until the results are copied out at
    // the end.
    struct Ranked {
        SettingsSearchMatchRank rank;
        qsizetype position;
        const SettingsSearchResult *result;
    };
    const QList<SettingsSearchResult> catalog = all(copy);
    std::vector<Ranked> kept;
    kept.reserve(static_cast<std::size_t>(catalog.size()));
    for (qsizetype position = 0; position < catalog.size(); ++position) {
        const SettingsSearchResult &candidate = catalog[position];
        // The match has to be checked before ranking, because matchRank also answers other for an
        // entry that does not match at all.
        if (!isVisible(candidate.section, visibility) || !candidate.matches(query))
            continue;
        const auto rank = candidate.matchRank(phrase, words);
        // With Layouts hidden, the query "layouts" drops Edge Snap's "Snap zones", which only
        // mentions layouts in its detail and terms, but keeps Snap Island's own "Layouts" row,
        // whose title is an exact match.
        if (namesHiddenSection && rank == SettingsSearchMatchRank::other)
            continue;
        kept.push_back({rank, position, &candidate});
    }
    // This sort is not stable, so comparing positions is what keeps catalog order within a rank.
    std::ranges::sort(kept, [](const Ranked &a, const Ranked &b) {
        return a.rank != b.rank ? a.rank < b.rank : a.position < b.position;
    });
    QList<SettingsSearchResult> ordered;
    ordered.reserve(static_cast<qsizetype>(kept.size()));
    for (const auto &ranked : kept)
        ordered.append(*ranked.result);
    return ordered;
}

} // namespace Vorazar::SettingsSearchCatalog
