/*
 * Checks the banner that reports the latest shortcut change and lets the user undo or dismiss it.
 * A test changes bindings in a real preferences store backed by in-memory defaults, reads the
 * recorded change from the store and builds a banner from it. Undo puts the earlier bindings back,
 * dismiss leaves them alone, and both clear the recorded change.
 */
#include "Features/Shortcuts/Views/ShortcutConflictBanner.h"

#include "Platform/Sim/SimKeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace Vorazar {
namespace {

class ShortcutConflictBannerTest : public ::testing::Test {
protected:
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    // Built from the two members above, which must therefore stay declared before it.
    PreferencesStore preferences{defaults, notifications};
    SimKeyboardLayout bannerLayout;
};

TEST_F(ShortcutConflictBannerTest, ATakenCombinationShowsTheSwapAndUndoRestoresBothActions)
{
    const auto before = preferences.shortcuts.value();
    const ShortcutDefinition rightHalfBinding = before.at(WindowAction::rightHalf);
    // Assigning a combination that is in use takes it from its holder, here the right half, and
    // the store records this as the last change.
    preferences.setShortcut(rightHalfBinding, WindowAction::leftHalf);
    const auto change = preferences.lastShortcutChange.value();
    ShortcutConflictBanner banner(*change, preferences, &bannerLayout);
    ASSERT_NE(banner.swapSymbol(), nullptr);
    EXPECT_EQ(banner.messageLabel()->text(),
              QStringLiteral("%1 was taken from Right Half.").arg(rightHalfBinding.displayString(&bannerLayout)));
    EXPECT_EQ(banner.dismissButton()->accessibleName(), QStringLiteral("Dismiss"));

    banner.undoButton()->click();
    EXPECT_EQ(preferences.shortcuts.value(), before);
    EXPECT_EQ(preferences.lastShortcutChange.value(), std::nullopt);
}

TEST_F(ShortcutConflictBannerTest, ALongMessageInANarrowWindowShowsEveryLine)
{
    // Several actions lose the combination at once, so the message wraps over several lines.
    const ShortcutDefinition taken = preferences.shortcuts.value().at(WindowAction::rightHalf);
    for (const WindowAction action : {WindowAction::leftHalf, WindowAction::topHalf, WindowAction::bottomHalf,
                                      WindowAction::maximize, WindowAction::center})
        preferences.setShortcut(taken, action);
    const auto change = preferences.lastShortcutChange.value();
    ASSERT_TRUE(change);

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *banner = new ShortcutConflictBanner(*change, preferences, &bannerLayout);
    // Repeating the text four times makes wrapping certain at the narrow widths.
    banner->messageLabel()->setText(banner->messageLabel()->text().repeated(4));
    column->addWidget(banner);
    // The stretch absorbs the spare height of the window. Without it the banner could be given
    // more height than it asks for, which would hide a message that gets too little.
    column->addStretch(1);
    for (const int width : {360, 520, 1600}) {
        SCOPED_TRACE(width);
        window.resize(width, 600);
        window.show();
        column->activate();
        QLabel &message = *banner->messageLabel();
        // Compares the height received with the height the wrapped text needs at its actual width.
        EXPECT_GE(message.height(), message.heightForWidth(message.width())) << "the message is clipped";
        // At a window width of 360 the message must be wider than 120, so it cannot pass by
        // shrinking into a tall, thin column.
        EXPECT_GT(message.width(), width / 3) << "the message takes the row's width";
    }
}

TEST_F(ShortcutConflictBannerTest, APresetShowsNoSwapAndDismissKeepsTheBindings)
{
    preferences.applyShortcutPreset(ShortcutPreset::magnet);
    const auto change = preferences.lastShortcutChange.value();
    ASSERT_TRUE(change);
    ShortcutConflictBanner banner(*change, preferences, &bannerLayout);
    // A preset replaces bindings as a set, so there is no single swap to depict.
    EXPECT_EQ(banner.swapSymbol(), nullptr);
    EXPECT_EQ(banner.messageLabel()->text(), QStringLiteral("Magnet applied."));
    const auto after = preferences.shortcuts.value();

    banner.dismissButton()->click();
    EXPECT_EQ(preferences.lastShortcutChange.value(), std::nullopt);
    EXPECT_EQ(preferences.shortcuts.value(), after);
}

} // namespace
} // namespace Vorazar
