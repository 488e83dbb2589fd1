/*
 * Exercises the window manager service's window listing end to end on a simulated desktop: which
 * windows are listed, in what order, under which identity and from which caches. Accessibility
 * supplies the windows of the current Space, and the window server's list supplies numbers,
 * stacking order and windows on other Spaces. The later tests cover the switcher, which reorders
 * the listing by focus and recorded use. Time comes from the fixture's scheduler, so cache ages
 * pass only when a test advances it.
 */
#include "Core/Windows/WindowManagerServiceFixture.h"

#include "Platform/AXNames.h"

#include <QStringList>

using namespace Vorazar;
namespace AX = Platform::AXName;

namespace {

// Forwards to the Sim's window server and counts the list reads.
class CountingWindowServer final : public Platform::WindowServer {
public:
    // Keeps a reference only, so the wrapped server must outlive this object.
    explicit CountingWindowServer(Platform::WindowServer &inner)
        : m_inner(inner)
    {
    }

    // Counts calls of copyWindowList whatever their options; the other queries are forwarded
    // uncounted.
    int listReads = 0;

    std::optional<QList<Platform::WindowServerWindow>> copyWindowList(std::uint32_t options,
                                                                      std::uint32_t relativeToWindow) override
    {
        ++listReads;
        return m_inner.copyWindowList(options, relativeToWindow);
    }
    std::optional<QString> managedDisplayForWindow(std::uint32_t w) override
    {
        return m_inner.managedDisplayForWindow(w);
    }
    std::optional<QList<Platform::ManagedDisplaySpaces>> managedDisplaySpaces() override
    {
        return m_inner.managedDisplaySpaces();
    }
    std::optional<QList<std::int64_t>> spacesForWindow(std::uint32_t w) override { return m_inner.spacesForWindow(w); }
    std::optional<std::int64_t> currentSpace(const QString &d) override { return m_inner.currentSpace(d); }
    std::optional<bool> moveWindowToSpace(std::uint32_t w, std::int64_t s) override
    {
        return m_inner.moveWindowToSpace(w, s);
    }
    std::optional<std::int32_t> setSpaceCompatID(std::int64_t s, std::int32_t t) override
    {
        return m_inner.setSpaceCompatID(s, t);
    }
    std::optional<std::int32_t> setWindowListWorkspace(const QList<std::uint32_t> &w, std::int32_t t) override
    {
        return m_inner.setWindowListWorkspace(w, t);
    }
    std::optional<bool> isOrderedIn(std::uint32_t w) override { return m_inner.isOrderedIn(w); }

private:
    Platform::WindowServer &m_inner;
};

class WindowInventoryTest : public Testing::WindowManagerServiceFixture {
protected:
    static QStringList titles(const QList<WindowDescriptor> &windows)
    {
        QStringList list;
        for (const auto &window : windows)
            list << window.title;
        return list;
    }

    // Returns a pointer into the given list, so the list must be kept in a variable while the
    // result is used. The first match wins, and nullptr means no window has the title.
    static const WindowDescriptor *find(const QList<WindowDescriptor> &windows, const QString &title)
    {
        for (const auto &window : windows)
            if (window.title == title)
                return &window;
        return nullptr;
    }
};

TEST_F(WindowInventoryTest, ListsManageableWindowsFrontToBack)
{
    auto &editor = addApplication("editor", {.name = "Editor"});
    auto &viewer = addApplication("viewer");
    auto &e1 = editor.addWindow({.title = "E1", .frame = {0, 30, 700, 500}});
    viewer.addWindow({.title = "V1"});
    editor.addWindow({.title = "E2"});
    viewer.addWindow({.title = "V2"});
    // A new window goes in front, which gives V2, E2, V1, E1; raising E1 moves it from last to
    // first and leaves the rest in order.
    e1.raise();

    const auto windows = service().allWindows(false, false);
    EXPECT_EQ(titles(windows), (QStringList{"E1", "V2", "E2", "V1"}));
    const WindowDescriptor &first = windows.first();
    // The id joins the process identifier and the window number with a dash.
    EXPECT_EQ(first.id, QStringLiteral("%1-%2").arg(editor.processIdentifier()).arg(e1.windowNumber()));
    EXPECT_EQ(first.windowID, e1.windowNumber());
    EXPECT_EQ(first.appExposeCaptureWindowID, e1.windowNumber());
    EXPECT_EQ(first.element, e1.handle());
    EXPECT_EQ(first.appName, "Editor");
    EXPECT_EQ(first.bundleIdentifier, "com.example.editor");
    EXPECT_EQ(first.frame, (Rect{0, 30, 700, 500}));
    EXPECT_FALSE(first.isOnOtherSpace);

    // Limited to one application, the windows keep the relative order they have in the full
    // listing.
    EXPECT_EQ(titles(service().windows(viewer.processIdentifier(), false, false)), (QStringList{"V2", "V1"}));
}

TEST_F(WindowInventoryTest, OnlyManageableWindowsAreListed)
{
    auto &app = addApplication("editor");
    // The smallest size accepted is 80 x 50. These three windows sit one point below the width,
    // one point below the height, and exactly on the limit.
    app.addWindow({.title = "narrow", .frame = {0, 0, 79, 400}});
    app.addWindow({.title = "short", .frame = {0, 0, 400, 49}});
    app.addWindow({.title = "smallest", .frame = {0, 0, 80, 50}});
    app.addWindow({.title = "panel", .subrole = AX::floatingWindowSubrole});
    app.addWindow({.title = "alert", .subrole = AX::systemDialogSubrole});
    app.addWindow({.title = "dialog", .subrole = AX::dialogSubrole});
    app.addWindow({.title = "no subrole", .subrole = std::nullopt});
    app.addWindow({.title = "unknown", .subrole = AX::unknownSubrole});
    app.addWindow({.title = "  ", .subrole = AX::unknownSubrole});
    app.addWindow({.title = "minimized", .minimized = true});
    app.addWindow({.title = "doc"}).addSheet({.title = "sheet", .subrole = std::nullopt, .role = AX::sheetRole});

    // The accepted windows in reverse order of adding, since the newest is in front. The sheet is
    // not listed as a window of its own, while its parent still is.
    const QStringList withoutMinimized{"doc", "unknown", "no subrole", "dialog", "smallest"};
    EXPECT_EQ(titles(service().allWindows(false, false)), withoutMinimized);
    const auto withMinimized = service().allWindows(true, false);
    // The minimized window comes last although it was added after all but one of the others: being
    // off screen, it ranks behind the on-screen ones.
    EXPECT_EQ(titles(withMinimized), withoutMinimized + QStringList{"minimized"});
    EXPECT_TRUE(find(withMinimized, "minimized")->isMinimized);
}

TEST_F(WindowInventoryTest, WhoseWindowsAreListed)
{
    auto &regular = addApplication("editor");
    regular.addWindow({.title = "doc"});
    auto &accessory = addApplication("helper", {.activationPolicy = Platform::ActivationPolicy::accessory});
    accessory.addWindow({.title = "helper"});

    EXPECT_EQ(titles(service().allWindows(false, false)), QStringList{"doc"});
    // One application by identifier needs no regular policy.
    EXPECT_EQ(titles(service().windows(accessory.processIdentifier(), false, false)), QStringList{"helper"});
    // An identifier that belongs to no application gives an empty list.
    EXPECT_TRUE(service().windows(9999, false, false).isEmpty());

    // Without the accessibility permission both entry points return nothing, even though the
    // windows are still there.
    desktop.setAccessibilityTrusted(false);
    EXPECT_TRUE(service().allWindows(false, false).isEmpty());
    EXPECT_TRUE(service().windows(regular.processIdentifier(), false, false).isEmpty());
    desktop.setAccessibilityTrusted(true);

    regular.terminate();
    EXPECT_TRUE(service().windows(regular.processIdentifier(), false, false).isEmpty());
}

TEST_F(WindowInventoryTest, WithoutTheWindowNumberLookupWindowsAreMatched)
{
    // With no direct way from an accessibility window to its number, the service has to pair the
    // two by what they have in common, such as title and frame.
    desktop.setWindowNumberLookupAvailable(false);
    auto &app = addApplication("editor");
    const Rect frame{100, 100, 800, 600};
    // The window server does not list the back one; the accessibility list is front to back:
    // other, front, middle, back.
    auto &back = app.addWindow({.title = "Same", .frame = frame, .listedByWindowServer = false});
    // Same title and frame as its neighbours, so only the order can tell these windows apart.
    auto &middle = app.addWindow({.title = "Same", .frame = frame});
    auto &front = app.addWindow({.title = "Same", .frame = frame});
    auto &other = app.addWindow({.title = "Other", .frame = {300, 200, 500, 400}});

    const auto windows = service().allWindows(false, false);
    // Fatal on purpose: the indexing below needs four elements.
    ASSERT_EQ(windows.size(), 4);
    // Requests are served in their list order, each from the candidates left.
    EXPECT_EQ(windows[0].windowID, other.windowNumber());
    EXPECT_EQ(windows[0].element, other.handle());
    EXPECT_EQ(windows[1].windowID, front.windowNumber());
    EXPECT_EQ(windows[1].element, front.handle());
    EXPECT_EQ(windows[2].windowID, middle.windowNumber());
    EXPECT_EQ(windows[2].appExposeCaptureWindowID, middle.windowNumber());
    // The third identical window has no candidate left: an index-based id, sorted last.
    EXPECT_EQ(windows[3].element, back.handle());
    EXPECT_EQ(windows[3].windowID, std::nullopt);
    EXPECT_EQ(windows[3].appExposeCaptureWindowID, std::nullopt);
    // The id is built from the process identifier, the index 3 in the list and the frame's origin
    // 100, 100, as there is no number to use.
    EXPECT_EQ(windows[3].id, QStringLiteral("%1-3-100-100").arg(app.processIdentifier()));
}

TEST_F(WindowInventoryTest, WindowsOnOtherSpaces)
{
    // The main display's own Space stays current, so windows placed on this one are off screen.
    const std::int64_t second = desktop.mainDisplay()->addSpace();
    auto &app = addApplication("editor");
    app.addWindow({.title = "here"});
    auto &away = app.addWindow({.title = "away", .space = second});
    app.addWindow({.title = "", .space = second}); // untitled: never listed from the window list
    auto &minimized = app.addWindow({.title = "minimized", .minimized = true});

    EXPECT_EQ(titles(service().allWindows(false, false)), QStringList{"here"});
    // Off screen, the window on the other Space follows the on-screen ones.
    const auto windows = service().allWindows(false, true);
    EXPECT_EQ(titles(windows), (QStringList{"here", "away"}));
    const WindowDescriptor *onOther = find(windows, "away");
    EXPECT_TRUE(onOther->isOnOtherSpace);
    EXPECT_EQ(onOther->spaceName, "Desktop 2");
    // This descriptor comes from the window server's list and not from accessibility, so it has a
    // number but no element to act on.
    EXPECT_EQ(onOther->element, std::nullopt);
    EXPECT_EQ(onOther->windowID, away.windowNumber());
    EXPECT_EQ(onOther->id, QStringLiteral("%1-%2").arg(app.processIdentifier()).arg(away.windowNumber()));

    // The minimized window is off screen too, but its accessibility window already holds its
    // number: listed once.
    const auto all = service().allWindows(true, true);
    EXPECT_EQ(all.count(), 3);
    EXPECT_FALSE(find(all, "minimized")->isOnOtherSpace);
    EXPECT_EQ(find(all, "minimized")->windowID, minimized.windowNumber());

    // The switcher follows its setting.
    preferences.switcherIncludesOtherSpaces = false;
    // The switcher includes minimized windows in either case; the setting governs only those on
    // other Spaces.
    EXPECT_EQ(titles(service().switcherWindowCandidates(std::nullopt)), (QStringList{"here", "minimized"}));
    preferences.switcherIncludesOtherSpaces = true;
    EXPECT_EQ(titles(service().switcherWindowCandidates(app.processIdentifier())),
              (QStringList{"here", "minimized", "away"}));
}

TEST_F(WindowInventoryTest, CachesAreKeyedByUptime)
{
    CountingWindowServer counting(desktop.windowServer());
    // Puts the counter between the service and the Sim, so each list read made for the service is
    // counted.
    windowServer = &counting;
    auto &app = addApplication("editor");
    auto &first = app.addWindow({.title = "one"});

    EXPECT_EQ(titles(service().allWindows(false, false)), QStringList{"one"});
    const int readsPerList = counting.listReads;
    EXPECT_EQ(readsPerList, 2); // the application windows and the on-screen order
    // Held on to so that later calls can be compared by identity; it also stays readable after the
    // service has built new buckets.
    const auto buckets = service().cachedWindowMetadataBuckets();

    // Within 0.2 s: one list and one set of buckets, although the desktop changed.
    scheduler.advance(0.15);
    auto &late = app.addWindow({.title = "two"});
    // A new application as well as a new window, because the two kinds of data expire at different
    // ages.
    auto &latecomer = addApplication("viewer");
    latecomer.addWindow({.title = "viewer"});
    const auto second = service().allWindows(false, false);
    EXPECT_EQ(counting.listReads, readsPerList);
    EXPECT_EQ(service().cachedWindowMetadataBuckets(), buckets);
    // Accessibility is read fresh: the new window is there, ranked after the listed ones.
    EXPECT_EQ(titles(second), (QStringList{"one", "two"}));
    EXPECT_FALSE(buckets->windowOrder.contains(late.windowNumber()));

    // After 0.2 s the list is read again and new buckets are built; the application list
    // still has a second to live.
    scheduler.advance(0.1);
    // The clock stands at 0.25 s: the new order puts "two" first, while "viewer" is still absent
    // because its application is not in the cached application list.
    EXPECT_EQ(titles(service().allWindows(false, false)), (QStringList{"two", "one"}));
    EXPECT_EQ(counting.listReads, 2 * readsPerList);
    const auto rebuilt = service().cachedWindowMetadataBuckets();
    EXPECT_NE(rebuilt, buckets);
    EXPECT_LT(rebuilt->windowOrder.value(late.windowNumber()), rebuilt->windowOrder.value(first.windowNumber()));

    // At 0.95 s the window list is read a third time, but the application list, read at 0, is
    // still in use. At 1.05 s it has expired and "viewer" appears, placed first by the window list
    // read at 0.95 s.
    scheduler.advance(0.7);
    EXPECT_EQ(titles(service().allWindows(false, false)), (QStringList{"two", "one"}));
    scheduler.advance(0.1);
    EXPECT_EQ(titles(service().allWindows(false, false)), (QStringList{"viewer", "two", "one"}));

    service().invalidateCachedCGWindowMetadata();
    service().cachedCGWindowMetadata();
    // Reads came in pairs at 0, 0.25 and 0.95 s; at 1.05 s the list was only 0.1 s old. The
    // invalidation forces the fourth pair, making 8.
    EXPECT_EQ(counting.listReads, 4 * readsPerList);
}

TEST_F(WindowInventoryTest, SwitcherWindowsStartAtTheFocusedWindow)
{
    auto &editor = addApplication("editor");
    auto &viewer = addApplication("viewer");
    auto &e1 = editor.addWindow({.title = "E1"});
    auto &v1 = viewer.addWindow({.title = "V1"});
    auto &e2 = editor.addWindow({.title = "E2"});
    auto &v2 = viewer.addWindow({.title = "V2"});
    desktop.activate(editor);
    editor.setFocusedWindow(&e1);
    // The order of these calls matters: the later one is the more recent, so the editor ranks
    // before the viewer. V1 is the only window with a recorded use, which puts it ahead of V2
    // although V2 was added later.
    service().switcherHistory().noteApplicationActivation(viewer.processIdentifier());
    service().switcherHistory().noteApplicationActivation(editor.processIdentifier());
    service().switcherHistory().noteWindowActivation(v1.windowNumber());

    // Focused first (and recorded), then the other application's most recent window, then the rest.
    EXPECT_EQ(titles(service().switcherWindows(std::nullopt)), (QStringList{"E1", "V1", "V2", "E2"}));
    // Listing for the switcher also writes to the history: the focused window is now its most
    // recent entry.
    EXPECT_EQ(service().switcherHistory().windowOrder.first(), e1.windowNumber());
    // One application: its front window stays first, the rest by use.
    EXPECT_EQ(titles(service().switcherWindows(viewer.processIdentifier())), (QStringList{"V2", "V1"}));
    Q_UNUSED(e2);
    Q_UNUSED(v2);
}

TEST_F(WindowInventoryTest, SwitcherWindowsLeaveTheHistoryAloneWithoutAFocusedCandidate)
{
    int focusQueries = 0;
    // Read by the callback at the time of the call, so the test can change the answer between two
    // listings.
    std::optional<Platform::AXElement> focused;
    WindowManagerService::Collaborators collaborators;
    // Starts from the live backend and replaces just the focus query, so the other interactions
    // still reach the simulated desktop.
    collaborators.interactionBackend = WindowInteractionBackend::live(desktop.accessibility(), {}, {});
    collaborators.interactionBackend->focusedWindow = [&] {
        ++focusQueries;
        return focused;
    };
    // The local name hides the fixture's method, hence the explicit this. The collaborators are
    // passed before any listing, so the counting query is in place from the start.
    auto &service = this->service(collaborators);
    auto &editor = addApplication("editor");
    auto &only = editor.addWindow({.title = "only"});
    focused = only.handle();

    // A single candidate comes back as it is, without asking for the focused window.
    EXPECT_EQ(titles(service.switcherWindows(std::nullopt)), QStringList{"only"});
    EXPECT_EQ(focusQueries, 0);

    editor.addWindow({.title = "front"});
    // A focused element that matches neither candidate, so there is nothing to move to the front
    // or record.
    focused = Platform::AXElement{987654};
    // Lets the cached window list expire; otherwise "front" would be missing from the known order
    // and rank behind "only".
    scheduler.advance(1);
    EXPECT_EQ(titles(service.switcherWindows(std::nullopt)), (QStringList{"front", "only"}));
    EXPECT_EQ(focusQueries, 1);
    // Neither the single candidate nor the unmatched focus left an entry behind.
    EXPECT_TRUE(service.switcherHistory().windowOrder.isEmpty());
}

} // namespace
