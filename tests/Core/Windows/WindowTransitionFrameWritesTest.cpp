#include "Core/Windows/WindowTransitionFixture.h"

#include "Platform/AXNames.h"

using namespace Vorazar;
using Platform::AXError;
namespace AX = Platform::AXName;

namespace {

class WindowTransitionFrameWritesTest : public Testing::WindowTransitionFixture {
protected:
    const Rect start{100, 100, 800, 600};
    const Rect target{8, 33, 712, 800};
};

// The direct write: one more attempt after cannotComplete when asked for, and every failure
// logged with both frames.
TEST_F(WindowTransitionFrameWritesTest, SetFrameRetriesCannotCompleteOnceWhenAskedTo)
{
    struct Case {
        const char *name;
        int cannotCompleteTimes;
        bool retry;
        bool succeeds;
    };
    const Case cases[] = {
        {"one failure, retried", 1, true, true},
        {"two failures, retried once", 2, true, false},
        {"one failure, no retry", 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        SimWindow &window = addApplication(QString::fromLatin1(c.name).replace(u' ', u'-').remove(u','))
                                .addWindow({.title = "Doc", .frame = start});
        window.addFault({.call = SimCall::write,
                         .attribute = AX::size,
                         .error = AXError::cannotComplete,
                         .times = c.cannotCompleteTimes});

        EXPECT_EQ(service().setFrame(target, window.handle(), std::nullopt, c.retry, std::nullopt, std::nullopt, false),
                  c.succeeds);

        const auto failures = eventsNamed(QStringLiteral("accessibility_frame_write_failed"));
        ASSERT_EQ(failures.size(), c.succeeds ? 0 : 1);
        if (!c.succeeds) {
            const QMap<QString, QString> details = failures[0].details;
            EXPECT_EQ(details.value(QStringLiteral("position_error")), QStringLiteral("0"));
            EXPECT_EQ(details.value(QStringLiteral("size_error")), QStringLiteral("-25204"));
            EXPECT_EQ(details.value(QStringLiteral("retry")),
                      c.retry ? QStringLiteral("true") : QStringLiteral("false"));
            EXPECT_EQ(details.value(QStringLiteral("previous_frame")), QStringLiteral("unknown"));
            EXPECT_EQ(details.value(QStringLiteral("target_frame")), IssueDemoEvent::describe(target));
        }
    }
}

TEST_F(WindowTransitionFrameWritesTest, WritesOnlyWhatChangesAndWhatCanBeSet)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();

    desktop.clearAccessibilityLog();
    EXPECT_TRUE(s.setFrame(start, window.handle(), start, true, std::nullopt, std::nullopt, false));
    EXPECT_TRUE(frameWriteNames(window).isEmpty());

    // Only the size changes: with an unsettable position, the size alone is written.
    window.state().positionSettable = false;
    const Rect taller{start.minX(), start.minY(), start.width(), 700};
    EXPECT_TRUE(s.canSetFrame(start, taller, window.handle()));
    EXPECT_FALSE(s.canSetFrame(start, target, window.handle()));
    EXPECT_TRUE(s.setFrame(taller, window.handle(), start, true, std::nullopt, std::nullopt, false));
    EXPECT_EQ(frameWriteNames(window), QStringList{AX::size});
    EXPECT_EQ(window.frame(), taller);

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
    unreadableSheets.failAttribute(AX::sheets, AXError::cannotComplete);
    WindowManagerService &s = service();

    EXPECT_TRUE(s.isEligibleForWindowProxy(plain.handle()));
    EXPECT_FALSE(s.isEligibleForWindowProxy(withSheet.handle()));
    EXPECT_FALSE(s.isEligibleForWindowProxy(dialog.handle()));
    EXPECT_TRUE(s.isEligibleForWindowProxy(unreadableSheets.handle()));
}

} // namespace
