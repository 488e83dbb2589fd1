/*
 * Checks the rules that read a snapshot of on-screen windows and decide whether an Exposé overlay
 * is up, which thumbnail lies under the pointer and which known window it stands for. Everything
 * is a pure call on hand-built entries, so no desktop or service is needed and the cases don't
 * depend on each other's order. The first two tests cover overlays, the third picks an entry by
 * position, and the last maps such an entry to a descriptor by window number, then by title.
 */
#include "Features/DockPreviews/MissionControlSurface.h"

#include <gtest/gtest.h>

using namespace Vorazar;
namespace MC = MissionControlSurface;

namespace {

const QString dock = QStringLiteral("com.apple.dock");
const QString windowManager = QStringLiteral("com.apple.WindowManager");
const Rect display(0, 0, 1000, 1000);

// The second field is 42 in every entry, so no result here can turn on it. The defaults give an
// opaque, untitled window.
MissionControlWindowEntry entry(std::uint32_t id, Rect frame, int layer, std::optional<QString> owner, double alpha = 1,
                                QString title = {})
{
    return {id, 42, std::move(title), frame, layer, std::move(owner), alpha};
}

WindowDescriptor descriptor(QString id, QString title, std::optional<std::uint32_t> windowID, QString app = {})
{
    WindowDescriptor d;
    d.id = std::move(id);
    d.title = std::move(title);
    d.windowID = windowID;
    d.appName = std::move(app);
    return d;
}

} // namespace

TEST(MissionControlSurface, OverlaysAndCoverage)
{
    // 89 % of the display's area is not enough; 90 % is.
    EXPECT_FALSE(MC::exposeSurfacePresent({entry(1, Rect(0, 0, 1000, 890), 18, dock)}, {display}));
    EXPECT_TRUE(MC::exposeSurfacePresent({entry(1, Rect(0, 0, 1000, 900), 18, dock)}, {display}));
    // With alpha 0 this entry still counts here, while the application check in the next test
    // refuses the same entry.
    EXPECT_TRUE(MC::exposeSurfacePresent({entry(1, display, 19, windowManager, 0)}, {display})); // alpha ignored
    // Layer and owner count only as a pair: 18 goes with the Dock, 19 with the window manager.
    // Swapping them or dropping the owner fails.
    EXPECT_FALSE(MC::isExposeSurface(18, windowManager));
    EXPECT_FALSE(MC::isExposeSurface(19, dock));
    EXPECT_FALSE(MC::isExposeSurface(18, std::nullopt));
    EXPECT_FALSE(MC::isSystemProcess(std::nullopt));
    EXPECT_TRUE(MC::isSystemProcess(QStringLiteral("com.apple.exposelauncher")));
    EXPECT_FALSE(MC::coversDisplay(Rect(0, 0, 0, 1000), 18, {display}));
    // An unusable display in the list must not stop the search, as the second one still matches.
    EXPECT_TRUE(MC::coversDisplay(display, 18, {Rect(0, 0, -5, 10), display}));
}

TEST(MissionControlSurface, ApplicationExpose)
{
    const auto overlay = entry(1, display, 19, windowManager);
    EXPECT_TRUE(MC::applicationExposeSurfacePresent({overlay}, {display}));
    // One visible layer-14 window of the window manager, however small, rules application Exposé
    // out. At alpha 0 it no longer does.
    EXPECT_FALSE(
        MC::applicationExposeSurfacePresent({overlay, entry(2, Rect(0, 0, 10, 10), 14, windowManager)}, {display}));
    EXPECT_TRUE(
        MC::applicationExposeSurfacePresent({overlay, entry(2, Rect(0, 0, 10, 10), 14, windowManager, 0)}, {display}));
    EXPECT_FALSE(MC::applicationExposeSurfacePresent({entry(1, display, 19, windowManager, 0)}, {display}));
}

TEST(MissionControlSurface, ThumbnailUnderThePointer)
{
    // It contains (110, 110) and comes first, yet is passed over: 39 points is too narrow for a
    // thumbnail. The entry 29 points high below fails the same way.
    const auto narrow = entry(1, Rect(100, 100, 39, 100), 0, QStringLiteral("com.example"));
    const auto behind = entry(2, Rect(90, 90, 200, 200), 0, QStringLiteral("com.example"));
    EXPECT_EQ(MC::windowUnderPointer({110, 110}, {narrow, behind}), behind);
    EXPECT_EQ(MC::windowUnderPointer({110, 110}, {entry(3, Rect(90, 90, 200, 200), 0, dock), behind}), behind);
    EXPECT_EQ(MC::windowUnderPointer({110, 110}, {entry(3, Rect(90, 90, 200, 29), 0, std::nullopt)}), std::nullopt);
    EXPECT_EQ(MC::windowUnderPointer({500, 500}, {behind}), std::nullopt);
}

TEST(MissionControlSurface, DescriptorResolution)
{
    // The stray spaces and line break show that titles are trimmed before they are compared.
    const auto e = entry(7, Rect(0, 0, 100, 100), 0, std::nullopt, 1, QStringLiteral(" Report \n"));
    // The window number wins.
    EXPECT_EQ(MC::resolvedDescriptor(e, {descriptor("a", "Report", 9), descriptor("b", "x", 7)})->id, "b");
    // One title match that can stand in; one that cannot.
    EXPECT_EQ(MC::resolvedDescriptor(e, {descriptor("a", "report", std::nullopt), descriptor("b", "y", 9)})->id, "a");
    // The title agrees, but number 9 contradicts the entry's 7, so the match is refused.
    EXPECT_FALSE(MC::resolvedDescriptor(e, {descriptor("a", "report", 9), descriptor("b", "y", 10)}));
    // Two with the same title: none.
    EXPECT_FALSE(
        MC::resolvedDescriptor(e, {descriptor("a", "Report", std::nullopt), descriptor("b", "REPORT", std::nullopt)}));
    // An empty title and a single window without a number.
    const auto untitled = entry(7, Rect(0, 0, 100, 100), 0, std::nullopt);
    EXPECT_EQ(MC::resolvedDescriptor(untitled, {descriptor("a", "Other", std::nullopt)})->id, "a");
    // Being the only candidate doesn't help a window whose number is known and differs.
    EXPECT_FALSE(MC::resolvedDescriptor(untitled, {descriptor("a", "Other", 8)}));

    // Blank titles are skipped; an exact match anywhere beats a containment match earlier.
    const QList<WindowDescriptor> mail{descriptor("1", "Inbox – Mail", 1), descriptor("2", "inbox", 2),
                                       descriptor("3", "", 3, "Mail")};
    EXPECT_EQ(MC::matchingDescriptor({"   ", "Inbox"}, mail)->id, "2");
    // Containment works in this direction too: the wanted title contains the window's own.
    EXPECT_EQ(MC::matchingDescriptor({"Inbox – Mail – Draft"}, mail)->id, "1");
    // The window has no title, so its application name is compared instead.
    EXPECT_EQ(MC::matchingDescriptor({"mail"}, {descriptor("3", "", 3, "Mail")})->id, "3");
    EXPECT_FALSE(MC::matchingDescriptor({" "}, mail));

    // The last flag overrides the rest: the first flag alone or the Dock as owner alone would give
    // true, as the next two lines show.
    EXPECT_FALSE(MC::shouldResolveWindow(true, dock, true));
    EXPECT_TRUE(MC::shouldResolveWindow(true, std::nullopt, false));
    EXPECT_TRUE(MC::shouldResolveWindow(false, dock, false));
    EXPECT_FALSE(MC::shouldResolveWindow(false, QStringLiteral("com.example"), false));
    EXPECT_TRUE(MC::isDockItem(QStringLiteral("AXDockItem"), {}));
    // The second string is enough by itself, whatever its case and with other text before it.
    EXPECT_TRUE(MC::isDockItem(QStringLiteral("AXButton"), QStringLiteral("AXApplicationDOCKITEM")));
    EXPECT_TRUE(MC::isCloseControl(QStringLiteral("AXButton"), QStringLiteral("AXCloseButton")));
}
