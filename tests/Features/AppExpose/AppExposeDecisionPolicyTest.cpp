/*
 * Checks, with numbers worked out by hand, the decisions behind offering windows that have no
 * thumbnail: whether to monitor at all, which process is meant, where the panel fits, whether a
 * point belongs to the Dock and which windows are missing. Each test builds its own inputs and
 * passes them to the policies as plain values, so the tests share no state and can run in any
 * order. The steps connect through the placement area: the rectangle expected for a bottom Dock is
 * the same one the Dock strip test takes as input. In all the geometry y grows upwards, so a
 * bottom Dock takes the low values.
 */
#include "Features/AppExpose/AppExposeMonitoringPolicy.h"
#include "Features/AppExpose/AppExposeTargetPolicy.h"
#include "Features/AppExpose/AppExposeWindowPolicy.h"

#include "Core/Windows/WindowDescriptor.h"
#include "Features/DockPreviews/MissionControlSurface.h"

#include "Features/AppExpose/AppExposeTestSupport.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using ExposeIDs = QSet<std::uint32_t>;

// A minimized window of process 7 with an element, numbered or not.
WindowDescriptor exposeWindow(const QString &id, const QString &title, std::optional<std::uint32_t> windowID = {})
{
    WindowDescriptor window;
    window.id = id;
    window.processIdentifier = 7;
    window.title = title;
    // Being minimized is what makes the window count as missing while its application is not
    // hidden; a test clears this to get an open window.
    window.isMinimized = true;
    window.element = Platform::AXElement{1};
    window.windowID = windowID;
    return window;
}

// The default pid equals the one in exposeWindow, so a thumbnail belongs to the same application
// unless a test passes another, such as 8.
MissionControlWindowEntry exposeThumbnail(std::uint32_t id, const QString &title, std::int32_t pid = 7)
{
    MissionControlWindowEntry entry;
    entry.id = id;
    entry.processIdentifier = pid;
    entry.title = title;
    return entry;
}

} // namespace

TEST(AppExposeDecisionPolicyTest, MonitoringFollowsSettingsAndRemoteSwitches)
{
    AppExposeMonitoringPolicy flickOnly{false, false, false, true, {}};
    EXPECT_TRUE(flickOnly.monitorsSurface());
    EXPECT_FALSE(flickOnly.showsMissingWindows());
    // Flicking was the only reason to monitor, so switching that feature off remotely stops
    // monitoring altogether.
    flickOnly.availability.disabledFeatures = {ProductFeature::flickDock};
    EXPECT_FALSE(flickOnly.monitorsSurface());

    // Every setting is on, but the remote switch for one feature overrides its setting. Monitoring
    // goes on because the other features still need the surface.
    AppExposeMonitoringPolicy all{true, true, true, true, {{ProductFeature::missionControl}}};
    EXPECT_FALSE(all.showsMissingWindows());
    EXPECT_TRUE(all.monitorsSurface());
    all.availability = {};
    EXPECT_TRUE(all.showsMissingWindows());
    // The first setting alone is not enough to start monitoring.
    EXPECT_FALSE((AppExposeMonitoringPolicy{true, false, false, false, {}}).monitorsSurface());
}

// Sources are tried in order: an unexpired Dock selection, the sole owner of the thumbnails, a
// frontmost application that has just changed, the session, then whatever frontmost or previous
// application is left.
TEST(AppExposeDecisionPolicyTest, TargetApplication)
{
    using Pid = std::optional<std::int32_t>;
    struct Case {
        const char *name;
        Pid dock;
        double expires;
        Pid session;
        QSet<std::int32_t> thumbnails;
        Pid frontmost;
        Pid previous;
        Pid expected;
    };
    const double now = 10;
    // The expiry time itself still counts: 10 at time 10 gives the selection 1, while 9.99 falls
    // through to the one owner, 3. With two owners, frontmost 10 against previous 11 is a switch
    // and beats session 20; equal values are no switch, so the session wins.
    const Case cases[] = {
        {"selection expiring now", 1, 10, 2, {3}, 4, 5, 1},
        {"selection expired, one owner", 1, 9.99, 2, {3}, 4, 5, 3},
        {"two owners, no switch: the session", std::nullopt, 0, 20, {3, 4}, 10, 10, 20},
        {"a fresh switch", std::nullopt, 0, 20, {3, 4}, 10, 11, 10},
        {"only the previous", std::nullopt, 0, std::nullopt, {}, std::nullopt, 30, 30},
        {"frontmost without previous", std::nullopt, 0, std::nullopt, {}, 10, std::nullopt, 10},
        {"nothing known", std::nullopt, 0, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppExposeTargetPolicy::applicationPID(c.dock, c.expires, c.session, c.thumbnails, c.frontmost,
                                                        c.previous, now),
                  c.expected);
    }
}

// The Dock's reach in these cases is the icon size plus 40, measured from the screen edge and not
// from the visible frame.
TEST(AppExposeDecisionPolicyTest, PlacementAreaKeepsClearOfTheDock)
{
    const Rect screen{0, 0, 1000, 800};
    const Rect visible{0, 20, 1000, 760};
    struct Case {
        const char *name;
        Rect screenFrame;
        Rect visibleFrame;
        DockPosition position;
        double iconSize;
        Rect expected;
    };
    // For the bottom Dock, 64 + 40 = 104 becomes the lower edge, and the visible top at 780 leaves
    // a height of 676. On the right, 1000 - 168 = 832 is the limit. When the reach swallows the
    // visible frame, the width stops at 0 instead of going negative, and a visible frame that
    // misses the screen gives an empty rectangle at the origin.
    const Case cases[] = {
        {"bottom", screen, visible, DockPosition::bottom, 64, {0, 104, 1000, 676}},
        {"left", screen, {60, 0, 940, 780}, DockPosition::left, 64, {104, 0, 896, 780}},
        {"right", screen, visible, DockPosition::right, 128, {0, 20, 832, 760}},
        {"right, reach wider than the area", screen, {900, 0, 100, 800}, DockPosition::right, 128, {900, 0, 0, 800}},
        {"left, reach beyond the area", screen, {0, 0, 100, 800}, DockPosition::left, 128, {100, 0, 0, 800}},
        {"visible frame off the screen", screen, {2000, 0, 500, 500}, DockPosition::bottom, 64, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppExposeWindowPolicy::placementArea(c.screenFrame, c.visibleFrame, c.position, c.iconSize),
                  c.expected);
    }
}

// The panel keeps a margin of 12 to the area, so 1000 wide leaves at most 976, which six windows
// fill.
TEST(AppExposeDecisionPolicyTest, PanelFrameIsCentredAboveTheAreaEdge)
{
    const Rect area{0, 100, 1000, 600};
    struct Case {
        int windowCount;
        Rect area;
        Rect expected;
    };
    // One window needs 232, and centring on 500 puts the left edge at 384; a count of 0 is laid
    // out as 1. In the 20 by 100 area the margins exceed the width, so it becomes 0 around the
    // centre 10, and the height shrinks to 100 - 24 = 76.
    const Case cases[] = {
        {1, area, {384, 112, 232, 220}},
        {0, area, {384, 112, 232, 220}},
        {6, area, {12, 112, 976, 220}},
        {1, {0, 0, 20, 100}, {10, 12, 0, 76}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.windowCount);
        EXPECT_EQ(AppExposeWindowPolicy::panelFrame(c.windowCount, c.area), c.expected);
    }
}

// A point counts when it is on the screen and on the Dock's side of the area, with the shared edge
// belonging to the Dock.
TEST(AppExposeDecisionPolicyTest, DockInteractionIsTheDockStripOfTheScreen)
{
    const Rect screen{0, 0, 1000, 800};
    const Rect bottomArea{0, 104, 1000, 676};
    const Rect rightArea{0, 0, 832, 800};
    struct Case {
        const char *name;
        Point point;
        Rect area;
        DockPosition position;
        bool expected;
    };
    // The screen excludes its far edge: x = 1000 lies beyond 832, yet it is rejected for being off
    // the screen.
    const Case cases[] = {
        {"bottom strip", {500, 50}, bottomArea, DockPosition::bottom, true},
        {"bottom edge line", {500, 104}, bottomArea, DockPosition::bottom, true},
        {"above the strip", {500, 105}, bottomArea, DockPosition::bottom, false},
        {"right edge line", {832, 400}, rightArea, DockPosition::right, true},
        {"left of the right strip", {831, 400}, rightArea, DockPosition::right, false},
        {"left strip", {50, 400}, {104, 0, 896, 800}, DockPosition::left, true},
        {"outside the screen", {500, -1}, bottomArea, DockPosition::bottom, false},
        {"the screen's far edge", {1000, 400}, rightArea, DockPosition::right, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppExposeWindowPolicy::isDockInteraction(c.point, screen, c.area, c.position), c.expected);
    }
}

TEST(AppExposeDecisionPolicyTest, MissingWindowsOfAMatchGroup)
{
    auto grouped = exposeWindow("grouped", "Doc");
    // Without a number of its own, this window is judged by its candidates 5 and 6, and both must
    // be represented before it stops being missing.
    grouped.appExposeMatchGroupWindowIDs = ExposeIDs{5, 6};
    auto open = exposeWindow("open", "Open", 40);
    open.isMinimized = false;
    auto elsewhere = exposeWindow("elsewhere", "Far", 41);
    elsewhere.isOnOtherSpace = true;
    auto noElement = exposeWindow("no element", "Gone", 42);
    noElement.element.reset();

    // The list holds copies, so later changes to grouped do not reach it. Here 5 and 6 cover the
    // group and 7 is absent, which leaves only the numbered window; the others are open, on
    // another space or without an element.
    const QList windows{grouped, open, elsewhere, noElement, exposeWindow("numbered", "N", 7)};
    EXPECT_EQ(Testing::appExposeDescriptorIDs(AppExposeWindowPolicy::missingWindows(windows, false, {5, 6, 9}, {})),
              QStringList{"numbered"});
    // With 6 absent the group is only partly covered, so its window is missing again, while 7 now
    // accounts for the numbered one.
    EXPECT_EQ(Testing::appExposeDescriptorIDs(AppExposeWindowPolicy::missingWindows(windows, false, {5, 7}, {})),
              QStringList{"grouped"});
    // A hidden application's open windows count too.
    EXPECT_EQ(Testing::appExposeDescriptorIDs(AppExposeWindowPolicy::missingWindows(windows, true, {5, 6, 7}, {})),
              QStringList{"open"});

    // When the group has too few windows for its members, neither full coverage nor a thumbnail
    // with the same title proves that this one is shown.
    grouped.appExposeMatchGroupCanRepresent = false;
    EXPECT_EQ(Testing::appExposeDescriptorIDs(
                  AppExposeWindowPolicy::missingWindows({grouped}, false, {5, 6}, {exposeThumbnail(5, "Doc")})),
              QStringList{"grouped"});
    // Duplicate ids: the first wins.
    EXPECT_EQ(Testing::appExposeDescriptorIDs(AppExposeWindowPolicy::missingWindows({grouped, grouped}, false, {}, {})),
              QStringList{"grouped"});
}

// A window with neither number nor group can still be matched by title, but only if exactly one
// window and one thumbnail of its process could be meant.
TEST(AppExposeDecisionPolicyTest, RetiledThumbnailRecognisedByItsTitle)
{
    const auto report = exposeWindow("report", "Report");
    struct Case {
        const char *name;
        QList<WindowDescriptor> windows;
        QList<MissionControlWindowEntry> thumbnails;
        ExposeIDs represented;
        bool missing;
    };
    // A title of spaces counts as no title, so this window might own the thumbnail too and makes
    // the match ambiguous.
    auto untitled = exposeWindow("untitled", "  ");
    // Number 5 ties the thumbnail to this window, so it cannot also stand for the report, whatever
    // its title says.
    auto owner = exposeWindow("owner", "Other", 5);
    // Titles are trimmed before comparison, so " Report " matches, but case matters. A blank
    // thumbnail of the same process is a second candidate, while one of process 8 is not. When in
    // doubt the window is reported missing.
    const Case cases[] = {
        {"one window, one thumbnail", {report}, {exposeThumbnail(5, " Report ")}, {5}, false},
        {"an untitled thumbnail of another app ignored",
         {report},
         {exposeThumbnail(5, "Report"), exposeThumbnail(6, "", 8)},
         {5, 6},
         false},
        {"a second untitled window", {report, untitled}, {exposeThumbnail(5, "Report")}, {5}, true},
        {"title differs in case", {report}, {exposeThumbnail(5, "report")}, {5}, true},
        {"untitled thumbnail", {report}, {exposeThumbnail(5, "")}, {5}, true},
        {"two candidate thumbnails", {report}, {exposeThumbnail(5, "Report"), exposeThumbnail(6, "")}, {5, 6}, true},
        {"thumbnail not represented", {report}, {exposeThumbnail(5, "Report")}, {}, true},
        {"thumbnail of a known window", {report, owner}, {exposeThumbnail(5, "Report")}, {5}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto missing = Testing::appExposeDescriptorIDs(
            AppExposeWindowPolicy::missingWindows(c.windows, false, c.represented, c.thumbnails));
        // Only the report is checked, since other windows in a case may be missing as well.
        EXPECT_EQ(missing.contains("report"), c.missing);
    }
}
