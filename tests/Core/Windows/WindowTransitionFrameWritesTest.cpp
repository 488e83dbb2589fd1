/*
 * Checks the decisions made before a window's frame is written, by asking the service directly
 * without running a transition. The first test switches the simulated window's settable flags and
 * compares which attributes would be written and whether the change is possible at all. The second
 * asks which windows may be animated through a proxy.
 */
#include "Core/Windows/WindowTransitionFixture.h"

#include "Platform/AXNames.h"

using namespace Vorazar;
using Platform::AXError;
namespace AX = Platform::AXName;

namespace {

class WindowTransitionFrameWritesTest : public Testing::WindowTransitionFixture {
protected:
    // Differs from start in origin and size, so reaching it takes both writes.
    const Rect start{100, 100, 800, 600};
    const Rect target{8, 33, 712, 800};
};

TEST_F(WindowTransitionFrameWritesTest, WritesOnlyWhatChangesAndWhatCanBeSet)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();

    EXPECT_TRUE(s.frameWriteAttributes(start, start, std::nullopt, true, false).isEmpty());

    // Only the size changes: with an unsettable position, the size alone is written.
    window.state().positionSettable = false;
    // Origin and width stay, the height goes from 600 to 700.
    const Rect taller{start.minX(), start.minY(), start.width(), 700};
    EXPECT_TRUE(s.canSetFrame(start, taller, window.handle()));
    EXPECT_FALSE(s.canSetFrame(start, target, window.handle()));
    // The wanted frame comes first here, the current one second, the reverse of canSetFrame().
    EXPECT_EQ(s.frameWriteAttributes(taller, start, std::nullopt, false, false),
              QList{WindowAccessibilityAttribute::makeSize(taller.size)});

    // The mirrored case: resizing to 400 by 300 is refused, moving to 0, 40 at the same size is
    // not.
    window.state().positionSettable = true;
    window.state().sizeSettable = false;
    EXPECT_FALSE(s.canSetFrame(start, Rect{start.origin, {400, 300}}, window.handle()));
    EXPECT_TRUE(s.canSetFrame(start, Rect{{0, 40}, start.size}, window.handle()));
}

TEST_F(WindowTransitionFrameWritesTest, OnlyStandardWindowsWithoutSheetsMayUseAProxy)
{
    SimApplication &editor = addApplication("editor");
    SimWindow &plain = editor.addWindow({.title = "Plain", .frame = start});
    SimWindow &withSheet = editor.addWindow({.title = "Sheet", .frame = start});
    withSheet.addSheet({.title = "Save", .frame = {200, 120, 400, 200}});
    SimWindow &dialog = editor.addWindow({.title = "Dialog", .frame = start, .subrole = AX::dialogSubrole});
    SimWindow &unreadableSheets = editor.addWindow({.title = "Unreadable", .frame = start});
    // A failed read of the sheets counts as having none, unlike the sheet really attached above.
    unreadableSheets.failAttribute(AX::sheets, AXError::cannotComplete);
    WindowManagerService &s = service();

    EXPECT_TRUE(s.isEligibleForWindowProxy(plain.handle()));
    EXPECT_FALSE(s.isEligibleForWindowProxy(withSheet.handle()));
    EXPECT_FALSE(s.isEligibleForWindowProxy(dialog.handle()));
    EXPECT_TRUE(s.isEligibleForWindowProxy(unreadableSheets.handle()));
}

} // namespace
