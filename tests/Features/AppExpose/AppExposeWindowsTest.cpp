/*
 * Checks how the window service describes an application's windows for App Expose, using the
 * fixture's simulated desktop. Each test adds windows to an application, asks the service for its
 * listing and inspects three fields of the descriptors: the match group, whether that group can
 * represent the window, and the window to capture. The cases run from exact window numbers,
 * through windows that cannot be told apart, to a window found only among the application's
 * children.
 */
#include "Core/Windows/WindowManagerServiceFixture.h"

#include "Platform/AXNames.h"

using namespace Vorazar;

namespace {

using AppExposeWindowsTest = Testing::WindowManagerServiceFixture;

// Returns the first window with that title, or nullptr. The pointer leads into the given list, so
// the list must be a named one that outlives it and is not changed meanwhile.
const WindowDescriptor *appExposeWindowTitled(const QList<WindowDescriptor> &windows, const QString &title)
{
    for (const auto &window : windows)
        if (window.title == title)
            return &window;
    return nullptr;
}

} // namespace

TEST_F(AppExposeWindowsTest, ExactNumbersAreCertainAndMinimizedWindowsCount)
{
    auto &app = addApplication("editor");
    auto &open = app.addWindow({.title = "Open", .frame = {0, 30, 700, 500}});
    auto &minimized = app.addWindow({.title = "Down", .frame = {40, 60, 700, 500}, .minimized = true});

    const auto windows = service().appExposeWindows(app.processIdentifier());
    ASSERT_EQ(windows.size(), 2);
    for (const auto *window : {&open, &minimized}) {
        const auto *descriptor = appExposeWindowTitled(windows, window == &open ? "Open" : "Down");
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->appExposeMatchGroupWindowIDs, QSet<std::uint32_t>{window->windowNumber()});
        EXPECT_TRUE(descriptor->appExposeMatchGroupCanRepresent);
        EXPECT_EQ(descriptor->appExposeCaptureWindowID, window->windowNumber());
    }
    // The loop has already asserted that "Down" is in the list, so the pointer is not null here.
    EXPECT_TRUE(appExposeWindowTitled(windows, "Down")->isMinimized);

    // Other listings keep the plain defaults.
    for (const auto &window : service().windows(app.processIdentifier(), true, false)) {
        EXPECT_EQ(window.appExposeMatchGroupWindowIDs, std::nullopt);
        EXPECT_TRUE(window.appExposeMatchGroupCanRepresent);
    }
    EXPECT_TRUE(service().appExposeWindows(app.processIdentifier() + 1000).isEmpty());
}

TEST_F(AppExposeWindowsTest, AmbiguousWindowsShareTheirGroup)
{
    // Without the number lookup the service has to match windows by other traits. Two windows
    // titled "Same", 10 units apart, stay ambiguous, while "Alone" differs in title and frame and
    // is matched to one window.
    desktop.setWindowNumberLookupAvailable(false);
    auto &app = addApplication("editor");
    const Rect frame{100, 100, 800, 600};
    auto &first = app.addWindow({.title = "Same", .frame = frame});
    auto &second = app.addWindow({.title = "Same", .frame = frame.offsetBy(10, 10)});
    app.addWindow({.title = "Alone", .frame = {1200, 100, 400, 300}});

    const auto windows = service().appExposeWindows(app.processIdentifier());
    ASSERT_EQ(windows.size(), 3);
    const QSet<std::uint32_t> both{first.windowNumber(), second.windowNumber()};
    for (const auto &window : windows) {
        SCOPED_TRACE(window.title.toStdString());
        if (window.title == "Alone") {
            EXPECT_EQ(window.appExposeMatchGroupWindowIDs->size(), 1);
            EXPECT_EQ(window.appExposeCaptureWindowID, window.windowID);
            continue;
        }
        EXPECT_EQ(window.appExposeMatchGroupWindowIDs, both);
        EXPECT_TRUE(window.appExposeMatchGroupCanRepresent);
        // Both windows may still be represented by the shared group, but neither names a window to
        // capture, since the picture could belong to the other one.
        EXPECT_EQ(window.appExposeCaptureWindowID, std::nullopt);
    }
}

TEST_F(AppExposeWindowsTest, WindowsAmongTheApplicationsChildrenAreAdded)
{
    auto &app = addApplication("editor");
    app.addWindow({.title = "Listed", .frame = {0, 30, 700, 500}});
    app.addChild({.role = Platform::AXName::windowRole,
                  .subrole = Platform::AXName::standardWindowSubrole,
                  .title = QStringLiteral("Child"),
                  .frame = {900, 30, 500, 400}});
    app.addChild(
        {.role = QStringLiteral("AXGroup"), .title = QStringLiteral("Not a window"), .frame = {0, 0, 400, 400}});

    const auto windows = service().appExposeWindows(app.processIdentifier());
    QStringList titles;
    for (const auto &window : windows)
        titles << window.title;
    // Sorted because the order of listed and added windows is not part of this check.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Child", "Listed"}));
    const auto *child = appExposeWindowTitled(windows, "Child");
    ASSERT_NE(child, nullptr);
    // No window-server window stands for it: no group to show it by.
    EXPECT_EQ(child->appExposeMatchGroupWindowIDs, QSet<std::uint32_t>{});
    // The group above is present but empty, which differs from the nullopt that the ordinary
    // listing leaves.
    EXPECT_FALSE(child->appExposeMatchGroupCanRepresent);
    // The ordinary listing does not look among the children, so it still finds just "Listed".
    EXPECT_EQ(service().windows(app.processIdentifier(), true, false).size(), 1);
}
