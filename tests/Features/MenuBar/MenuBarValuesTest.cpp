/*
 * Checks the small decisions behind the menu, each a function of plain values: whether a finished
 * action calls for a refresh, when two targets count as the same, which action a scan shows as
 * active, and which label and symbol the status gets. The symbol names of a presentation are
 * candidates in order of preference, of which firstAvailable() picks one.
 */
#include "Features/MenuBar/MenuActionCompletionRequest.h"
#include "Features/MenuBar/MenuBarPresentation.h"
#include "Features/MenuBar/MenuScanPublication.h"
#include "Features/MenuBar/MenuTarget.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

TEST(MenuActionCompletionRequestTest, RefreshesOnlyAfterAFailureInTheSameUnchangedSession)
{
    // The three values stand for the menu session, the layout applied and the target window, as
    // they were when the action began. The cases change one at a time, and any difference blocks
    // the refresh.
    const MenuActionCompletionRequest request{3, 7, 42};
    struct Case {
        const char *name;
        bool success;
        MenuActionCompletionRequest current;
        bool isMenuOpen;
        bool expected;
    };
    const Case cases[] = {
        {"success never refreshes", true, {3, 7, 42}, true, false},
        {"menu closed", false, {3, 7, 42}, false, false},
        {"same session, layout and target", false, {3, 7, 42}, true, true},
        {"menu reopened", false, {4, 7, 42}, true, false},
        {"another layout applied", false, {3, 8, 42}, true, false},
        {"target gone", false, {3, 7, std::nullopt}, true, false},
        {"other target", false, {3, 7, 43}, true, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(request.shouldRefresh(c.success, c.current, c.isMenuOpen), c.expected) << c.name;

    const MenuActionCompletionRequest withoutTarget{3, 7, std::nullopt};
    EXPECT_TRUE(withoutTarget.shouldRefresh(false, {3, 7, std::nullopt}, true));
    // A missing target matches only another missing one; a target that has appeared since counts
    // as a change.
    EXPECT_FALSE(withoutTarget.shouldRefresh(false, {3, 7, 42}, true));
}

TEST(MenuTargetTest, EqualityIgnoresTheIconButNotTheTitleOrAction)
{
    QImage red(2, 2, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const MenuTarget target{7, "Editor", QString("notes.txt"), red, WindowAction::leftHalf};

    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(target, (MenuTarget{7, "Editor", QString("notes.txt"), std::nullopt, WindowAction::leftHalf}));
    EXPECT_NE(target, (MenuTarget{7, "Editor", std::nullopt, red, WindowAction::leftHalf}));
    // withActiveAction() returns a changed copy. The target is const and keeps leftHalf, so the
    // two differ.
    EXPECT_NE(target, target.withActiveAction(std::nullopt));
    EXPECT_EQ(target.withActiveAction(WindowAction::rightHalf).activeAction, WindowAction::rightHalf);
    EXPECT_EQ(target.withActiveAction(WindowAction::rightHalf).windowTitle, target.windowTitle);
}

TEST(MenuScanPublicationTest, KeepsTheDisplayedActionOnlyWhileAskedAndPresent)
{
    using MenuScanPublication::activeAction;
    // The arguments are the scanned action, the displayed one, and whether to keep the displayed
    // one. Keeping it needs both the flag and a displayed action; otherwise the scanned result is
    // used, even if it is empty.
    EXPECT_EQ(activeAction(WindowAction::leftHalf, WindowAction::rightHalf, true), WindowAction::rightHalf);
    EXPECT_EQ(activeAction(WindowAction::leftHalf, WindowAction::rightHalf, false), WindowAction::leftHalf);
    EXPECT_EQ(activeAction(WindowAction::leftHalf, std::nullopt, true), WindowAction::leftHalf);
    EXPECT_EQ(activeAction(std::nullopt, std::nullopt, true), std::nullopt);
}

TEST(MenuBarPresentationTest, ResolvesLabelsAndSymbols)
{
    struct Case {
        bool isRecording;
        SettingsOperationalStatus status;
        MenuBarPresentation expected;
        const char *label;
        const char *firstSymbol;
    };
    // Recording outranks the status, so paused and running give the same result in the first two
    // rows. The status decides only when nothing is being recorded.
    const Case cases[] = {
        {true, SettingsOperationalStatus::paused, MenuBarPresentation::recording, "Vorazar is recording diagnostics",
         "record.circle.fill"},
        {true, SettingsOperationalStatus::running, MenuBarPresentation::recording, "Vorazar is recording diagnostics",
         "record.circle.fill"},
        {false, SettingsOperationalStatus::setupRequired, MenuBarPresentation::needsAccessibility,
         "Vorazar needs Accessibility access", "exclamationmark.triangle.fill"},
        {false, SettingsOperationalStatus::paused, MenuBarPresentation::paused, "Vorazar is paused", "pause.rectangle"},
        {false, SettingsOperationalStatus::running, MenuBarPresentation::ready, "Vorazar", "rectangle.3.group"},
    };
    for (const auto &c : cases) {
        const auto presentation = MenuBarPresentations::resolve(c.isRecording, c.status);
        EXPECT_EQ(presentation, c.expected);
        EXPECT_EQ(label(presentation), c.label);
        // Two names each, so there is a fallback when the first cannot be drawn.
        EXPECT_EQ(symbolCandidates(presentation).size(), 2);
        EXPECT_EQ(symbolCandidates(presentation).first(), c.firstSymbol);
    }
}

TEST(SymbolAvailabilityTest, PicksTheFirstDrawableElseTheLast)
{
    const QStringList names{"rectangle.3.group", "rectangle.split.3x1"};
    EXPECT_EQ(SymbolAvailability::firstAvailable(names, [](const QString &) { return true; }), "rectangle.3.group");
    EXPECT_EQ(SymbolAvailability::firstAvailable(names, [](const QString &n) { return n.endsWith("3x1"); }),
              "rectangle.split.3x1");
    // With nothing drawable the last name is still returned, so the caller gets a name in every
    // case. Only an empty list gives the question mark.
    EXPECT_EQ(SymbolAvailability::firstAvailable(names, [](const QString &) { return false; }), "rectangle.split.3x1");
    EXPECT_EQ(SymbolAvailability::firstAvailable({}, [](const QString &) { return true; }), "questionmark");
}

} // namespace
