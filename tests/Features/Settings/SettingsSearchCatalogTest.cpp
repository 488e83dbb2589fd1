/*
 * Checks the settings search from the list of searchable entries to the highlighted result. The
 * catalog is built for a given copy, whose flags decide which entries exist and what they say; a
 * query is then split into words, matched, ranked and filtered by the hidden features. Most tests
 * go through search() and look up an entry by section and title, while rankOf() asks a catalog
 * entry for its rank directly. The last test takes a result list and moves a selection within it.
 * The tests share only a constant copy and can run in any order.
 */
#include "Features/Settings/SettingsSearchCatalog.h"
#include "Features/Settings/SettingsSearchSelection.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

using namespace Vorazar;

namespace {

using Rank = SettingsSearchMatchRank;

// The copy with its default values; the counts and positions expected below hold for it.
const SettingsSearchCopy installed{};

// By default nothing is hidden, so every section takes part.
QList<SettingsSearchResult> search(const QString &query, QSet<ProductFeature> hidden = {},
                                   SettingsSearchCopy copy = installed)
{
    return SettingsSearchCatalog::results(query, ProductFeatureSidebarVisibility{hidden}, copy);
}

// Looks for section and title together, since a title such as "Gap between windows" stands on
// several pages. It returns the first match, or -1 if there is none, which the tests check with >=
// 0.
qsizetype positionOf(const QList<SettingsSearchResult> &results, SettingsSection section, const QString &title)
{
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results[i].section == section && results[i].title == title)
            return i;
    }
    return -1;
}

// Goes around the result list, which gives an order but no ranks, and asks the entry itself. The
// phrase is joined again from the words, so "  edge   SNAP " is compared with single spaces.
// Hidden sections play no part, and an entry missing from the catalog gives an empty rank.
std::optional<Rank> rankOf(const QString &query, SettingsSection section, const QString &title)
{
    const QStringList words = settingsSearchWords(query);
    for (const auto &entry : SettingsSearchCatalog::all(installed)) {
        if (entry.section == section && entry.title == title)
            return entry.matchRank(words.join(QLatin1Char(' ')), words);
    }
    return std::nullopt;
}

// The total of 124 is written as a sum by kind, so a new entry changes only the term of its kind.
TEST(SettingsSearchCatalog, CatalogHoldsEveryPageOptionRowCommandAndAction)
{
    const auto catalog = SettingsSearchCatalog::all(installed);
    // 14 pages, 22 feature entries, 28 fixed rows less the merged Diagnostics one, 2 shortcut
    // rows, 28 commands, 31 actions.
    EXPECT_EQ(catalog.size(), 14 + 22 + 27 + 2 + 28 + 31);
    // The first and last entries pin the overall order: pages at the front, actions at the end.
    EXPECT_EQ(catalog.front().title, QStringLiteral("General"));
    EXPECT_EQ(catalog.back().title, QStringLiteral("Hide Other Windows"));
    // Equal identifiers collapse in the set, so a clash shows as a set smaller than the catalog.
    QSet<QString> ids;
    for (const auto &entry : catalog)
        ids.insert(entry.id());
    EXPECT_EQ(ids.size(), catalog.size()) << "identifiers are unique after merging";

    // The 14 page entries come first, in section order, and Diagnostics is the last of them, hence
    // index 13.
    const auto diagnostics = catalog[13];
    EXPECT_EQ(diagnostics.title, QStringLiteral("Diagnostics"));
    EXPECT_EQ(diagnostics.detail, summary(SettingsSection::diagnostics)) << "the page entry keeps its detail";
    // Merging puts the row's words into the page's terms, so they stay searchable without a second
    // Diagnostics entry. The comparison is exact and includes the leading space.
    EXPECT_EQ(diagnostics.terms,
              QStringLiteral(" Record an issue and export logs and reports reproduction video troubleshooting events"));

    // The two shortcut rows share their first four terms and differ in the last, "global" here and
    // "switcher" below.
    const auto switchWindows =
        catalog[positionOf(catalog, SettingsSection::shortcuts, QStringLiteral("Switch windows"))];
    EXPECT_EQ(switchWindows.terms, QStringLiteral("record reassign clear reset global"));
    const auto cancel = catalog[positionOf(catalog, SettingsSection::shortcuts, QStringLiteral("Cancel switching"))];
    EXPECT_EQ(cancel.terms, QStringLiteral("record reassign clear reset switcher"));
    const auto hold = catalog[positionOf(catalog, SettingsSection::edgeSnap, QStringLiteral("Hold Alt"))];
    EXPECT_FALSE(hold.terms.isEmpty()) << "an option's terms are its alternatives' titles and details";
}

TEST(SettingsSearchCatalog, DevelopmentEntriesFollowTheCopy)
{
    struct Case {
        SettingsSearchCopy copy;
        bool posthog;
        bool development;
    };
    // Either flag brings the Development entry on the About page, but only the first one brings
    // PostHog testing.
    const Case cases[] = {
        {{false, false}, false, false},
        {{false, true}, false, true},
        {{true, false}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.copy.isDevelopment);
        SCOPED_TRACE(c.copy.hasCounterpart);
        const auto catalog = SettingsSearchCatalog::all(c.copy);
        EXPECT_EQ(positionOf(catalog, SettingsSection::general, QStringLiteral("PostHog testing")) >= 0, c.posthog);
        EXPECT_EQ(positionOf(catalog, SettingsSection::about, QStringLiteral("Development")) >= 0, c.development);
        // The query has to find nothing at all when the row is absent, so no other entry may
        // contain both words.
        EXPECT_EQ(search(QStringLiteral("posthog testing"), {}, c.copy).isEmpty(), !c.posthog);
    }
}

TEST(SettingsSearchCatalog, GeneralEntriesSayWhatThePageShows)
{
    struct Case {
        const char *name;
        bool grants;
        bool shows;
        const char *summary;
        const char *permissionsDetail; // none: no permissions row
    };
    // The two flags act separately: the first decides whether the General summary names
    // permissions, the second whether there is a Permissions row. In the middle case the row
    // exists with another detail while the summary leaves the word out.
    const Case cases[] = {
        {"the user grants", true, true, "Permissions, startup, and privacy", "Accessibility and window capture access"},
        {"the desktop grants, capture missing", false, true, "Startup and privacy",
         "Window capture needs a compositing X server"},
        {"the desktop grants everything", false, false, "Startup and privacy", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsSearchCopy copy{false, false, c.grants, c.shows};
        const auto catalog = SettingsSearchCatalog::all(copy);
        const qsizetype general = positionOf(catalog, SettingsSection::general, QStringLiteral("General"));
        // Stops here if the page entry is missing, because the next line uses the position as an
        // index.
        ASSERT_GE(general, 0);
        EXPECT_EQ(catalog[general].detail, QString::fromUtf8(c.summary));
        const qsizetype row = positionOf(catalog, SettingsSection::general, QStringLiteral("Permissions"));
        EXPECT_EQ(row >= 0, c.permissionsDetail != nullptr);
        if (row >= 0) {
            EXPECT_EQ(catalog[row].detail, QString::fromUtf8(c.permissionsDetail));
        }
        // In the middle case the search finds the Permissions row but not the General page; in the
        // last it finds neither.
        const auto found = search(QStringLiteral("permissions"), {}, copy);
        EXPECT_EQ(positionOf(found, SettingsSection::general, QStringLiteral("Permissions")) >= 0,
                  c.permissionsDetail != nullptr);
        EXPECT_EQ(positionOf(found, SettingsSection::general, QStringLiteral("General")) >= 0, c.grants)
            << "the page entry matches the word only where its summary names it";
    }
}

TEST(SettingsSearchCatalog, RanksEntriesByWhereTheWordsOccur)
{
    struct Case {
        const char *query;
        SettingsSection section;
        const char *title;
        std::optional<Rank> rank; // none: the entry does not match
    };
    // The single word "snap" shows most of the scale: it starts the page title Snap Island, stands
    // inside Edge Snap, starts the row title Snap zones, reaches Hold Alt only through its
    // section, and Layouts' gap row only through other text. "windows gap" shows that words may
    // come in any order. Case is ignored but accents count, so "EXPOSÉ" matches and "expose" does
    // not.
    const Case cases[] = {
        {"  edge   SNAP ", SettingsSection::edgeSnap, "Edge Snap", Rank::exactTitle},
        {"snap", SettingsSection::snapIsland, "Snap Island", Rank::pageTitlePrefix},
        {"snap", SettingsSection::edgeSnap, "Edge Snap", Rank::pageTitleWords},
        {"snap", SettingsSection::edgeSnap, "Snap zones", Rank::titlePrefix},
        {"snap", SettingsSection::edgeSnap, "Hold Alt", Rank::sectionWords},
        {"snap", SettingsSection::layouts, "Gap between windows", Rank::other},
        {"windows gap", SettingsSection::tiling, "Gap between windows", Rank::titleWords},
        {"gap", SettingsSection::snapIsland, "Gap between windows", Rank::titlePrefix},
        {"troubleshooting", SettingsSection::diagnostics, "Diagnostics", Rank::other},
        {"", SettingsSection::general, "General", Rank::other},
        {"expose", SettingsSection::missionControl, "Hidden and minimized windows", std::nullopt},
        {"exposé", SettingsSection::missionControl, "Hidden and minimized windows", Rank::other},
        {"EXPOSÉ", SettingsSection::missionControl, "Hidden and minimized windows", Rank::other},
        {"switch\u00A0windows", SettingsSection::shortcuts, "Switch windows", Rank::exactTitle},
    };
    for (const auto &c : cases) {
        const QString query = QString::fromUtf8(c.query);
        const QString title = QString::fromUtf8(c.title);
        SCOPED_TRACE(c.query);
        SCOPED_TRACE(c.title);
        // The result list shows only whether the entry matches; its rank is then read from the
        // catalog. An entry expected not to match is checked for absence alone.
        const auto results = search(query);
        const qsizetype position = positionOf(results, c.section, title);
        EXPECT_EQ(position >= 0, c.rank.has_value());
        if (c.rank) {
            EXPECT_EQ(rankOf(query, c.section, title), c.rank);
        }
    }
}

TEST(SettingsSearchCatalog, FindsThePanelAndFileManagerWordingOfTheDockPages)
{
    struct Case {
        const char *query;
        SettingsSection section;
        const char *title;
        bool found;
    };
    // Each row is about one entry only: a false means that this entry is not found, not that the
    // query finds nothing. The longer phrases show that words from an entry's description lead to
    // it as well as its title.
    const Case cases[] = {
        {"panel button", SettingsSection::dockPreview, "Panel Previews", true},
        {"panel button", SettingsSection::flickDock, "Panel Flick", true},
        {"rest on a panel button", SettingsSection::dockPreview, "Hover delay", true},
        {"file manager hover", SettingsSection::dockPreview, "Disks on file manager hover", true},
        {"file manager in the panel", SettingsSection::dockPreview, "Disks on file manager hover", true},
        {"file manager has no open windows", SettingsSection::dockPreview, "Disks on file manager hover", true},
        {"windows the system shows", SettingsSection::missionControl, "Hidden and minimized windows", true},
        {"above the panel", SettingsSection::missionControl, "Hidden and minimized windows", true},
        {"finder", SettingsSection::dockPreview, "Disks on file manager hover", false},
        {"macos", SettingsSection::missionControl, "Hidden and minimized windows", false},
        {"dock icon", SettingsSection::flickDock, "Panel Flick", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(positionOf(search(QString::fromUtf8(c.query)), c.section, QString::fromUtf8(c.title)) >= 0, c.found);
    }
}

TEST(SettingsSearchCatalog, OrdersByRankThenCatalogOrder)
{
    const auto gap = search(QStringLiteral("gap"));
    // The fifth result is read below, so a shorter list has to stop the test here.
    ASSERT_GE(gap.size(), 5);
    // These four share title and rank, so only the catalog order, which follows the order of the
    // sections, can separate them.
    const SettingsSection first[] = {SettingsSection::layouts, SettingsSection::tiling, SettingsSection::edgeSnap,
                                     SettingsSection::snapIsland};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(gap[i].section, first[i]);
        EXPECT_EQ(gap[i].title, QStringLiteral("Gap between windows"));
    }
    // Shows that the run of equal titles ends after four.
    EXPECT_NE(gap[4].title, QStringLiteral("Gap between windows"));

    const auto snap = search(QStringLiteral("snap"));
    // One entry for each of five ranks, from the strongest to the weakest: page title prefix, page
    // title words, title prefix, section words, other.
    const qsizetype order[] = {
        positionOf(snap, SettingsSection::snapIsland, QStringLiteral("Snap Island")),
        positionOf(snap, SettingsSection::edgeSnap, QStringLiteral("Edge Snap")),
        positionOf(snap, SettingsSection::edgeSnap, QStringLiteral("Snap zones")),
        positionOf(snap, SettingsSection::edgeSnap, QStringLiteral("Hold Alt")),
        positionOf(snap, SettingsSection::layouts, QStringLiteral("Gap between windows")),
    };
    // An absent entry has position -1. As the first must be at 0 and each later one beyond its
    // predecessor, the checks also prove that all five were found.
    for (int i = 1; i < 5; ++i)
        EXPECT_LT(order[i - 1], order[i]) << i;
    EXPECT_EQ(order[0], 0);

    // A space, a tab and a space contain no word, so nothing is filtered and all entries share one
    // rank.
    const auto everything = search(QStringLiteral(" \t "));
    EXPECT_EQ(everything, SettingsSearchCatalog::all(installed)) << "blank: every entry in catalog order";
}

TEST(SettingsSearchCatalog, HiddenSectionsLeaveTheResults)
{
    const auto visible = search(QStringLiteral("snap island"));
    EXPECT_EQ(visible.front().title, QStringLiteral("Snap Island"));
    // Looks for entries of other pages that match only through their further text. They are
    // expected while Snap Island is visible, which gives the check on the hidden case something to
    // lose.
    const bool keepsWeakMatches = std::ranges::any_of(visible, [&](const SettingsSearchResult &r) {
        return r.section != SettingsSection::snapIsland
            && r.matchRank(QStringLiteral("snap island"), {QStringLiteral("snap"), QStringLiteral("island")})
            == Rank::other;
    });
    EXPECT_TRUE(keepsWeakMatches);

    // Hiding the page takes away more than its own entries: the weak matches for the same query on
    // other pages go too.
    const auto hidden = search(QStringLiteral("snap island"), {ProductFeature::snapIsland});
    for (const auto &result : hidden) {
        EXPECT_NE(result.section, SettingsSection::snapIsland);
        EXPECT_NE(result.matchRank(QStringLiteral("snap island"), {QStringLiteral("snap"), QStringLiteral("island")}),
                  Rank::other);
    }
    EXPECT_LT(hidden.size(), visible.size());

    // A page without a product feature never counts as hidden, whatever is hidden.
    QSet<ProductFeature> everyFeature;
    // Collects the features from the sections themselves, so a new section with a feature is
    // hidden here without an edit.
    for (const auto section : allSettingsSections) {
        if (const auto feature = productFeature(section))
            everyFeature.insert(*feature);
    }
    const auto general = search(QStringLiteral("general"), everyFeature);
    ASSERT_FALSE(general.isEmpty());
    EXPECT_EQ(general.front().title, QStringLiteral("General"));
    // This match has the weakest rank as well, as the table of ranks shows, and still it stays.
    // Hiding features does not remove weak matches as such.
    EXPECT_EQ(search(QStringLiteral("troubleshooting"), everyFeature).size(), 1);
}

TEST(SettingsSearchCatalog, QueryWordsSplitAtUnicodeWhiteSpace)
{
    // Tab, em space and line feed separate words just as a space does, and white space at the ends
    // or in a row leaves no empty words. The next check does the same for the no-break space.
    EXPECT_EQ(settingsSearchWords(QStringLiteral("  a\tb\u2003c\n")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(settingsSearchWords(QStringLiteral("\u00A0 ")).isEmpty());
}

TEST(SettingsSearchSelection, FindsTheChosenEntryAndClampsMoves)
{
    // Without results there is no selection at all, so a selection that exists points at an entry.
    EXPECT_FALSE(SettingsSearchSelection::make({}, std::nullopt).has_value());
    // Three entries make 2 the last index, the value at which the moves below have to stop.
    const auto results = search(QStringLiteral("gap")).mid(0, 3);
    const auto first = SettingsSearchSelection::make(results, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 0);
    // moving() returns a new selection and leaves this one alone, so each move starts from index 0
    // again: -1 stays at 0, 1 gives 1, and 5 is cut to 2.
    EXPECT_EQ(first->moving(-1).index, 0);
    EXPECT_EQ(first->moving(1).result(), results[1]);
    EXPECT_EQ(first->moving(5).index, 2);
    EXPECT_EQ(SettingsSearchSelection::make(results, results[2])->index, 2);
    // The same entry with longer terms no longer equals any in the list, so the selection falls
    // back to the first.
    SettingsSearchResult changed = results[2];
    changed.terms += QStringLiteral(" x");
    EXPECT_EQ(SettingsSearchSelection::make(results, changed)->index, 0) << "every field counts";
    // With one entry both ends are the same, and neither direction may leave index 0.
    const auto single = SettingsSearchSelection::make(results.mid(0, 1), std::nullopt);
    EXPECT_EQ(single->moving(1).index, 0);
    EXPECT_EQ(single->moving(-1).index, 0);
}

} // namespace
