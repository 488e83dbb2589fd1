/*
 * Tests the pop-up button that shows and sets a layout's position, above all how it takes keyboard
 * focus on request. An update passes in a token; the button then asks for focus again and again on
 * the scheduler until the window grants it, and reports the token once. The fixture replaces the
 * real focus calls with counters, so a test chooses the try that succeeds and moves time forward
 * by hand. The other tests cover the disabled state, choosing an item, the keys that open the menu
 * and the rebuilding of its items.
 */
#include "Features/SnapIsland/Settings/SnapIslandPositionPicker.h"

#include "Shared/VirtualScheduler.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Vorazar {
namespace {

// A window that grants focus on the `grantOnTry`-th request (never when 0).
class PositionPickerFixture : public ::testing::Test {
protected:
    PositionPickerFixture()
    {
        // The first callback stands for asking for focus and counts the try; the second answers
        // whether the window has granted it.
        PositionPopUpFocus focus{
            [this](QWidget &) { ++tries; },
            [this](const QWidget &) { return grantOnTry > 0 && tries >= grantOnTry; },
        };
        button = SnapIslandPositionPicker::create(scheduler, focus, &window);
    }

    // The getter reads the position at the time of the call. The setter just records the index, so
    // the shown position changes when a test sets it and updates again.
    SnapIslandPositionPickerInputs inputs(std::optional<QUuid> request, bool enabled = true)
    {
        return {
            .position = {[this] { return position; }, [this](const int &index) { writes.push_back(index); }},
            .actionsCount = count,
            .accessibilityLabel = QStringLiteral("Position of Maximize"),
            .focusRequest = request,
            .onFocusRequestHandled = [this](QUuid id) { reported.push_back(id); },
            .enabled = enabled,
        };
    }

    void update(std::optional<QUuid> request, bool enabled = true)
    {
        SnapIslandPositionPicker::update(*button, inputs(request, enabled));
    }

    QStringList titles() const
    {
        QStringList all;
        for (int i = 0; i < button->count(); ++i)
            all << button->itemText(i);
        return all;
    }

    VirtualScheduler scheduler;
    QWidget window;
    PositionPopUpButton *button = nullptr;
    // Runs on across deliveries unless a test sets it back, and grantOnTry is compared with this
    // total.
    int tries = 0;
    int grantOnTry = 1;
    // Zero-based, so 2 is the item "3 of 5".
    int position = 2;
    int count = 5;
    std::vector<int> writes;
    std::vector<QUuid> reported;
};

TEST_F(PositionPickerFixture, FocusIsDeliveredOnTheTryTheWindowGrantsIt)
{
    // Covers a grant at once, one in the middle and one on the thirtieth try.
    for (const int grant : {1, 7, 30}) {
        SCOPED_TRACE(grant);
        // Without this the tries of the previous round would count towards the new grant.
        tries = 0;
        grantOnTry = grant;
        reported.clear();
        window.show();
        // Each round needs a fresh token, as one already delivered is not delivered again.
        const QUuid request = QUuid::createUuid();
        update(request);
        scheduler.advance(1);
        EXPECT_EQ(tries, grant);
        EXPECT_EQ(reported, std::vector<QUuid>{request});
        EXPECT_EQ(button->deliveredFocusRequest(), request);
        EXPECT_FALSE(button->isDeliveringFocus());
    }
}

TEST_F(PositionPickerFixture, ThirtyRefusalsLeaveTheTokenUnreportedUntilTheNextUpdate)
{
    grantOnTry = 0;
    window.show();
    const QUuid request = QUuid::createUuid();
    update(request);
    scheduler.advance(1);
    EXPECT_EQ(tries, PositionPopUpButton::focusAttempts);
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(button->deliveredFocusRequest());
    EXPECT_FALSE(button->isDeliveringFocus());

    // The count goes on from the thirty refusals, so 32 means the second try of the new delivery.
    // The same token may start again because it was never delivered.
    grantOnTry = 32;
    update(request);
    scheduler.advance(1);
    EXPECT_EQ(tries, 32);
    EXPECT_EQ(reported, std::vector<QUuid>{request});
}

TEST_F(PositionPickerFixture, ANewOrEmptyTokenCancelsTheRunningDelivery)
{
    grantOnTry = 0;
    window.show();
    const QUuid first = QUuid::createUuid();
    update(first);
    // Stops partway, with the delivery still asking for focus.
    scheduler.advance(0.1);
    const int triesBefore = tries;
    // An update without a token has to end the retries: the count must stay where it was however
    // far time moves on.
    update(std::nullopt);
    scheduler.advance(1);
    EXPECT_EQ(tries, triesBefore);
    EXPECT_FALSE(button->isDeliveringFocus());

    update(first);
    scheduler.advance(0.1);
    const QUuid second = QUuid::createUuid();
    // Counted from the tries made so far and set before the new token goes in, so the grant falls
    // on the third try for the second token. The first must never be reported.
    grantOnTry = tries + 3;
    update(second);
    scheduler.advance(1);
    EXPECT_EQ(reported, std::vector<QUuid>{second});
}

TEST_F(PositionPickerFixture, ARepeatedTokenIsDeliveredOnce)
{
    grantOnTry = 4;
    window.show();
    const QUuid request = QUuid::createUuid();
    // Updates with the same token must neither restart the delivery nor run a second one beside
    // it; either could push the total past 4.
    for (int i = 0; i < 5; ++i) {
        update(request);
        scheduler.advance(0.02);
    }
    scheduler.advance(1);
    // Once delivered, the token starts no further tries.
    update(request);
    scheduler.advance(1);
    EXPECT_EQ(tries, 4);
    EXPECT_EQ(reported, std::vector<QUuid>{request});
}

TEST_F(PositionPickerFixture, ATokenBeforeTheWindowIsDeliveredOnceShown)
{
    const QUuid request = QUuid::createUuid();
    // While the window is hidden no tries are used up. Showing it is enough to start the delivery,
    // without another update.
    update(request);
    scheduler.advance(1);
    EXPECT_EQ(tries, 0);
    window.show();
    scheduler.advance(1);
    EXPECT_EQ(reported, std::vector<QUuid>{request});
}

TEST_F(PositionPickerFixture, ADisabledPickerRefusesEverythingUntilEnabled)
{
    window.show();
    const QUuid request = QUuid::createUuid();
    update(request, false);
    scheduler.advance(1);
    EXPECT_EQ(tries, 0);
    EXPECT_FALSE(button->isDeliveringFocus());
    button->setFocus();
    EXPECT_FALSE(button->hasFocus());
    // Sends the signal directly, as if an item had been chosen, so the write itself has to check
    // the enabled state.
    emit button->activated(1);
    EXPECT_TRUE(writes.empty());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // sendEvent hands the key straight to the button, whether or not it has focus.
    QCoreApplication::sendEvent(button, &space);
    EXPECT_FALSE(button->view()->isVisible());

    // The refused token was not marked as delivered, so the same one works after enabling.
    update(request, true);
    scheduler.advance(1);
    EXPECT_EQ(reported, std::vector<QUuid>{request});
}

TEST_F(PositionPickerFixture, ChoosingWritesTheIndexAlsoWhenItIsCurrent)
{
    update(std::nullopt);
    EXPECT_EQ(button->currentIndex(), 2);
    // Index 2 is already current. A combo box sends activated for such a choice too, unlike
    // currentIndexChanged, so the write must still happen.
    emit button->activated(2);
    emit button->activated(4);
    EXPECT_EQ(writes, (std::vector<int>{2, 4}));
}

struct PopUpKeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool opens;
};

TEST_F(PositionPickerFixture, PlainSpaceReturnAndKeypadEnterOpenTheMenu)
{
    // Enter on the keypad arrives with KeypadModifier, which therefore must not count as a held
    // key. Shift, Control, Alt and Meta do count and keep the menu shut.
    const PopUpKeyCase cases[] = {
        {Qt::Key_Space, Qt::NoModifier, true},        {Qt::Key_Return, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true},    {Qt::Key_Space, Qt::ShiftModifier, false},
        {Qt::Key_Return, Qt::ControlModifier, false}, {Qt::Key_Enter, Qt::KeypadModifier | Qt::AltModifier, false},
        {Qt::Key_Return, Qt::MetaModifier, false},    {Qt::Key_A, Qt::NoModifier, false},
    };
    window.show();
    update(std::nullopt);
    for (const PopUpKeyCase &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(button, &press);
        EXPECT_EQ(button->view()->isVisible(), c.opens);
        // Closes the menu for the next row; otherwise a key that should not open it would find it
        // still open.
        button->hidePopup();
    }
}

TEST_F(PositionPickerFixture, ItemsAreRebuiltOnlyWhenTheCountChanges)
{
    update(std::nullopt);
    EXPECT_EQ(titles(), (QStringList{"1 of 5", "2 of 5", "3 of 5", "4 of 5", "5 of 5"}));
    // A mark on the first item that a rebuild would wipe out. It survives the move to position 4,
    // so the items were left alone.
    button->setItemData(0, QStringLiteral("kept"));
    position = 4;
    update(std::nullopt);
    EXPECT_EQ(button->itemData(0).toString(), "kept");
    EXPECT_EQ(button->currentIndex(), 4);

    // Both change before the one update, since index 4 does not exist in a list of four.
    count = 4;
    position = 3;
    update(std::nullopt);
    EXPECT_EQ(titles(), (QStringList{"1 of 4", "2 of 4", "3 of 4", "4 of 4"}));
    EXPECT_EQ(button->currentIndex(), 3);
    EXPECT_EQ(button->accessibleName(), "Position of Maximize");
}

} // namespace
} // namespace Vorazar
