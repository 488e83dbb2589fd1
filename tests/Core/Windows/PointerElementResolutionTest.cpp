/*
 * Checks how the window manager service finds the window a drag would move, from an element or
 * from a screen point, and which displays it reports for a menu scan. The simulated desktop is
 * laid out in accessibility coordinates, with y growing downwards, while the service takes Cocoa
 * points, so tests convert with `cocoa`. A lookup ends in one of three ways: a window, `nonWindow`
 * when the element is known not to belong to a draggable one, or unresolved when the lookup could
 * not decide. Tests add their displays, windows and failing attributes before they ask.
 */
#include "Core/Windows/WindowManagerServiceFixture.h"

#include "Platform/AXNames.h"
#include "Platform/Sim/SimMenus.h"

using namespace Vorazar;
namespace AX = Platform::AXName;
using Platform::AXError;

namespace {

// Starts each test with one application, whose windows and menus the test adds itself.
class PointerElementResolutionTest : public Testing::WindowManagerServiceFixture {
protected:
    PointerElementResolutionTest()
        : app(addApplication(QStringLiteral("editor")))
    {
    }

    // Cocoa point of an accessibility point on the 900-point-high primary display.
    static Point cocoa(Point accessibility) { return {accessibility.x, 900 - accessibility.y}; }

    // A chain of plain groups below `top`; returns the deepest.
    static SimElement &nest(SimElement &top, int levels)
    {
        // With no levels the result is `top` itself. With 16, `top` is the 16th parent of the
        // element returned, which the walk limit test relies on.
        SimElement *current = &top;
        for (int i = 0; i < levels; ++i)
            current = &current->addChild({.role = AX::groupRole});
        return *current;
    }

    SimApplication &app;
};

TEST_F(PointerElementResolutionTest, ResolvesTheWindowAnElementBelongsTo)
{
    SimWindow &document = app.addWindow({.title = "Doc"});
    SimWindow &dialog = app.addWindow({.title = "Save", .subrole = AX::dialogSubrole});
    SimWindow &panel = app.addWindow({.title = "Inspector", .subrole = AX::floatingWindowSubrole});
    // An explicitly absent subrole: such a window cannot be told to be standard or a dialog, so it
    // is not offered for dragging.
    SimWindow &bare = app.addWindow({.title = "Bare", .subrole = std::nullopt});
    SimElement &button = document.addChild({.role = AX::buttonRole});
    SimElement &dialogField = nest(dialog, 2);
    SimElement &menuItem = SimMenus::addItem(SimMenus::addMenu(SimMenus::addMenuBar(app), "File"), {.title = "Open"});
    SimElement &panelButton = panel.addChild({.role = AX::buttonRole});
    SimElement &noRole = document.addChild({.role = AX::groupRole});
    // The role cannot be read, so the lookup has to get its answer through the element's window
    // instead of giving up.
    noRole.failAttribute(AX::role, AXError::attributeUnsupported);

    using R = PointerWindowResolution;
    // The reference member makes the struct non-assignable, and the rows live in a plain array.
    struct Case {
        const char *name;
        SimElement &element;
        PointerWindowResolution expected;
    };
    const Case cases[] = {
        {"a standard window", document, R::makeWindow(document.handle())},
        {"a button inside it", button, R::makeWindow(document.handle())},
        {"a field inside a dialog", dialogField, R::makeWindow(dialog.handle())},
        {"an element without a role, through its window", noRole, R::makeWindow(document.handle())},
        {"a menu item", menuItem, R::nonWindow()},
        {"the application", app, R::nonWindow()},
        {"a floating panel", panel, R::nonWindow()},
        {"a button of a floating panel", panelButton, R::nonWindow()},
        {"a window without a subrole", bare, R::nonWindow()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same call takes windows, nested elements and the application itself, so a caller
        // need not know what kind of element it holds.
        EXPECT_EQ(service().containingDraggableWindow(c.element.handle()), c.expected);
    }
}

TEST_F(PointerElementResolutionTest, TheParentWalkStopsAfterSixteenParents)
{
    SimWindow &window = app.addWindow({.title = "Deep"});
    // Makes the two attributes that lead directly to the window fail on this one element, which
    // leaves only the walk from parent to parent.
    auto withoutShortcuts = [](SimElement &element) -> SimElement & {
        element.failAttribute(AX::topLevelUIElement, AXError::attributeUnsupported);
        element.failAttribute(AX::window, AXError::attributeUnsupported);
        return element;
    };
    // The window is the 16th parent: found. One level more: undecided.
    SimElement &reachable = withoutShortcuts(nest(window, 16));
    EXPECT_EQ(service().containingDraggableWindow(reachable.handle()),
              PointerWindowResolution::makeWindow(window.handle()));
    // Here the 16th parent is the outermost group and the window would be the 17th, so the walk
    // stops one step short of it.
    SimElement &tooDeep = withoutShortcuts(nest(window, 17));
    EXPECT_TRUE(service().containingDraggableWindow(tooDeep.handle()).isUnresolved());

    // A menu on the way decides against a window.
    SimElement &menu = window.addChild({.role = AX::menuRole});
    // The menu is the third parent and the window the fourth: the menu is met first and settles
    // the answer, although a window lies above it.
    SimElement &inMenu = withoutShortcuts(nest(menu, 3));
    EXPECT_EQ(service().containingDraggableWindow(inMenu.handle()), PointerWindowResolution::nonWindow());

    // An unreadable parent ends the walk undecided.
    SimElement &orphan = withoutShortcuts(nest(window, 2));
    // Fails at the first step, so the window two levels up is not reached. The result is
    // unresolved and not `nonWindow`, because nothing was learned about the element.
    orphan.failAttribute(AX::parent, AXError::cannotComplete);
    EXPECT_TRUE(service().containingDraggableWindow(orphan.handle()).isUnresolved());
}

TEST_F(PointerElementResolutionTest, HitTestsThePointerInTheAccessibilitySpace)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    // Covers accessibility y from -800 to 0, so points on it have negative y and need the
    // conversion to work beyond the primary display's height.
    desktop.addDisplay({.frame = {0, -800, 1280, 800}}); // above the primary display
    SimWindow &lower = app.addWindow({.title = "Lower", .frame = {100, 100, 400, 300}});
    SimElement &button = lower.addChild({.role = AX::buttonRole, .frame = {120, 150, 80, 20}});
    SimWindow &upper = app.addWindow({.title = "Upper", .frame = {100, -700, 400, 300}});

    // Accessibility (130, 160) is Cocoa (130, 740). It lies in both the button and its window, and
    // the hit test returns the deeper of the two.
    EXPECT_EQ(service().elementAtCocoaPoint(cocoa({130, 160})), button.handle());
    EXPECT_EQ(service().draggableWindow(cocoa({130, 160})), PointerWindowResolution::makeWindow(lower.handle()));
    // Above the primary display: a Cocoa y beyond its height, a negative accessibility y.
    EXPECT_EQ(cocoa({200, -600}).y, 1500);
    // The point (200, -600) lies within the upper window, which spans x 100 to 500 and y -700 to
    // -400.
    EXPECT_EQ(service().draggableWindow(cocoa({200, -600})), PointerWindowResolution::makeWindow(upper.handle()));
    // Nothing there.
    EXPECT_EQ(service().elementAtCocoaPoint(cocoa({1000, 800})), std::nullopt);
    EXPECT_TRUE(service().draggableWindow(cocoa({1000, 800})).isUnresolved());
}

TEST_F(PointerElementResolutionTest, PermissionAndHooks)
{
    SimWindow &window = app.addWindow({.title = "Doc", .frame = {100, 100, 400, 300}});
    SimWindow &panel =
        app.addWindow({.title = "Panel", .frame = {600, 100, 200, 200}, .subrole = AX::floatingWindowSubrole});
    EXPECT_TRUE(service().isDraggable(window.handle()));
    EXPECT_FALSE(service().isDraggable(panel.handle()));

    // Withdrawn only after the checks above, which need it.
    desktop.setAccessibilityTrusted(false);
    // The point lies inside the document window, so only the missing permission keeps it from
    // being resolved.
    EXPECT_TRUE(service().draggableWindow(cocoa({200, 200})).isUnresolved());
}

TEST_F(PointerElementResolutionTest, HooksReplaceTheirSteps)
{
    // A standard window under the tested point: the live steps would find it and call it
    // draggable, so the opposite answers below can only come from the hooks.
    SimWindow &window = app.addWindow({.title = "Doc", .frame = {100, 100, 400, 300}});
    // Starts from the live backend so that the steps not replaced below still have an
    // implementation.
    WindowInteractionBackend backend = WindowInteractionBackend::live(
        desktop.accessibility(), [] { return false; }, [] { return false; });
    backend.draggableWindow = [](Point) { return PointerWindowResolution::nonWindow(); };
    backend.isDraggable = [](Platform::AXElement) { return false; };
    auto &hooked = service({.interactionBackend = backend});
    EXPECT_EQ(hooked.draggableWindow(cocoa({200, 200})), PointerWindowResolution::nonWindow());
    EXPECT_FALSE(hooked.isDraggable(window.handle()));
}

TEST_F(PointerElementResolutionTest, MenuScanDisplays)
{
    SimDisplay &left = desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    SimDisplay &right = desktop.addDisplay({.frame = {1440, 100, 1280, 800}});
    // Makes the main display differ from the primary one, so the test can tell the two apart.
    desktop.setKeyDisplay(right.id());

    const MenuScanDisplaySet onRight = service().menuScanDisplays(cocoa({2000, 500}));
    ASSERT_EQ(onRight.displays.size(), 2);
    EXPECT_EQ(onRight.displays[0].accessibilityFrame, (Rect{0, 0, 1440, 900}));
    // The Dock (64 points) is on the primary display; both have a 25-point menu bar.
    EXPECT_EQ(onRight.displays[0].accessibilityVisibleFrame, (Rect{0, 25, 1440, 811}));
    EXPECT_EQ(onRight.displays[1].accessibilityFrame, (Rect{1440, 100, 1280, 800}));
    // No Dock here, so only the menu bar is taken off: y 100 + 25 = 125 and height 800 - 25 = 775.
    // On the primary display above, the Dock goes too: 900 - 25 - 64 = 811.
    EXPECT_EQ(onRight.displays[1].accessibilityVisibleFrame, (Rect{1440, 125, 1280, 775}));
    // Follows the key display, not the primary one, which is at index 0.
    EXPECT_EQ(onRight.mainIndex, 1);
    // The point (2000, 500) lies within x 1440 to 2720 and y 100 to 900.
    EXPECT_EQ(onRight.pointerIndex, 1);

    EXPECT_EQ(service().menuScanDisplays(cocoa({100, 100})).pointerIndex, 0);
    // Outside every screen: the main one.
    EXPECT_EQ(service().menuScanDisplays(cocoa({5000, 5000})).pointerIndex, 1);
    // The left display is named only for readability; this avoids an unused variable warning.
    Q_UNUSED(left);

    desktop.removeAllDisplays();
    // With no display left there is no index to fall back on, so the result equals a
    // default-constructed set.
    EXPECT_EQ(service().menuScanDisplays(cocoa({100, 100})), MenuScanDisplaySet{});
}

} // namespace
