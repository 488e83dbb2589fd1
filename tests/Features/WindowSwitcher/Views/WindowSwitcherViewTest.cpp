/*
 * Drives a shown switcher view and reads back its cards, recorded callbacks, accessibility tree
 * and painted pixels. Input comes from the model, from mouse events sent straight to a card, and
 * from a virtual clock where motion matters. After a model change the tests run pending events
 * before they read the view. The view's three callbacks append window ids to lists and leave the
 * model as it is, so a hover or click alters no selection unless the test does so itself. Animated
 * tests pass the scheduler to `show` and advance it by hand.
 */
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"

#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/WindowSwitcher/Views/SwitcherIconColor.h"
#include "Features/WindowSwitcher/WindowSwitcherLayout.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <memory>

using namespace Vorazar;

namespace {

QImage solid(QColor colour)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The expected strings in the tests follow from this numbering: window(3) has id "w3", process
// 103, and 4 as both element and window ID.
WindowDescriptor window(int i)
{
    WindowDescriptor w;
    w.id = QStringLiteral("w%1").arg(i);
    w.processIdentifier = 100 + i;
    w.appName = QStringLiteral("App %1").arg(i);
    w.title = QStringLiteral("Title %1").arg(i);
    w.element = Platform::AXElement{std::uint64_t(i + 1)};
    w.windowID = std::uint32_t(i + 1);
    return w;
}

class WindowSwitcherViewTest : public ::testing::Test {
protected:
    // Pure accent, text and window colours keep the pixel checks simple: blue can be read as the
    // accent and red as the icon tint. The fixture is constructed anew for each test, so each
    // starts from this palette.
    WindowSwitcherViewTest()
    {
        QPalette palette;
        palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Window, Qt::white);
        QApplication::setPalette(palette);
    }

    // Shows a view of `count` windows, `allowsClose` as given.
    void show(int count, std::function<bool(const WindowDescriptor &)> allowsClose = {}, Scheduler *scheduler = nullptr)
    {
        QList<WindowDescriptor> windows;
        for (int i = 0; i < count; ++i)
            windows.append(window(i));
        // The model is filled before the view exists, so these windows are part of the view's
        // first evaluation and not a later change.
        setWindows(windows);
        SwitcherCardEnvironment environment{layout};
        environment.iconColors = &colours;
        // Without a scheduler, changes arrive at their end state at once:
        // ScrollsOnlyOnARequestForAListedSelection reads the final scroll offset after a single
        // run of events.
        environment.scheduler = scheduler;
        // Read through the member each time it is called, so a test may set `reduceMotion` before
        // or after showing the view.
        environment.reduceMotion = [this] { return reduceMotion; };
        // The assignment builds the new view before it destroys an old one, so a test that shows
        // several in turn resets `view` in between to keep two from sharing the model.
        view = std::make_unique<WindowSwitcherView>(
            model, preferences,
            WindowSwitcherView::Callbacks{[this](const WindowDescriptor &w) { selected.append(w.id); },
                                          [this](const WindowDescriptor &w) { activated.append(w.id); },
                                          [this](const WindowDescriptor &w) { closed.append(w.id); }},
            environment, std::move(allowsClose));
        // Room for five cards: 5 * 220 + 44 = 1144. Twelve cards overflow this width, and the
        // scrolling tests rely on that.
        view->resize(1144, 256);
        view->show();
        QApplication::processEvents();
    }

    void setWindows(const QList<WindowDescriptor> &windows)
    {
        model.windows = windows;
        QApplication::processEvents();
    }

    // Edits a copy and assigns the whole list, so the change reaches the view the same way as any
    // other new list. The ids stay as they were unless `change` alters them.
    void changeWindow(int index, const std::function<void(WindowDescriptor &)> &change)
    {
        auto windows = model.windows.value();
        change(windows[index]);
        setWindows(windows);
    }

    // Counts the current cards; a card that is fading out has already left this list. The
    // reference is good only until its card is removed and deleted.
    SwitcherCard &card(int index) { return *view->cards().at(index); }

    // Delivers the event synchronously to this widget, with no hit testing, so `point` is in the
    // widget's own coordinates. `button` is what caused the event and `buttons` what is held after
    // it: left and left for a press, left and none for a release, none and none for a move.
    static void send(QWidget &widget, QEvent::Type type, QPointF point)
    {
        const auto button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const auto buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, point, widget.mapToGlobal(point), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
    // Sends no move first, so a click here does not hover the card.
    static void click(QWidget &widget, QPointF point)
    {
        send(widget, QEvent::MouseButtonPress, point);
        send(widget, QEvent::MouseButtonRelease, point);
    }

    // The interface stays owned by QAccessible and must not be deleted by the tests.
    static QAccessibleInterface *accessible(SwitcherCard &card) { return QAccessible::queryAccessibleInterface(&card); }

    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SimKeyboardLayout layout;
    bool reduceMotion = false;
    // Counts how often an icon is really analysed, which shows whether the cache below is used. It
    // is declared first because the cache's function increments it.
    int analyses = 0;
    SwitcherIconColorCache colours{[this](const QImage &icon) {
        ++analyses;
        return SwitcherIconColor::dominantColor(icon);
    }};
    // Declared before `view`, and so destroyed after the view that reads it.
    WindowListOverlayModel model;
    VirtualScheduler scheduler; // outlives the view's tickers
    std::unique_ptr<WindowSwitcherView> view;
    QStringList selected, activated, closed;
};

TEST_F(WindowSwitcherViewTest, HoverSelectsAtEveryMoveAndOnlyTheButtonTakesClicks)
{
    show(3);
    SwitcherCard &second = card(1);
    const QRectF area = second.cardRect();
    send(second, QEvent::MouseMove, area.topLeft() + QPointF(2, 2)); // in the padding ring
    send(second, QEvent::MouseMove, area.center());
    send(second, QEvent::MouseMove, area.center() + QPointF(1, 0));
    // Each move reports, even when the card under the pointer is unchanged. The model's selection
    // stays at 0, which is why card 0 still shows its close button at the end.
    EXPECT_EQ(selected, QStringList({"w1", "w1", "w1"}));
    EXPECT_TRUE(second.isHovered());
    send(second, QEvent::MouseMove, QPointF(0.5, 0.5)); // outside the card, in the outline margin
    EXPECT_FALSE(second.isHovered());
    EXPECT_EQ(selected.size(), 3);

    // Both points lie inside the card but outside its button: 4 in from the left edge and 3 up
    // from the bottom.
    click(second, QPointF(area.left() + 4, area.center().y())); // the ring
    click(second, QPointF(area.center().x(), area.bottom() - 3));
    EXPECT_TRUE(activated.isEmpty());
    // The button covers more than the thumbnail: the label row and the gap between the two also
    // activate.
    click(second, QPointF(second.buttonRect().left() + 40, second.buttonRect().bottom() - 2)); // label row
    click(second, second.thumbnailRect().bottomRight() + QPointF(-20, 4)); // the gap under the thumbnail
    EXPECT_EQ(activated, QStringList({"w1", "w1"}));

    // The selected card shows its close button; a click there closes, never activates.
    click(card(0), card(0).closeButtonRect().center());
    EXPECT_EQ(closed, QStringList({"w0"}));
    EXPECT_EQ(activated.size(), 2);
}

TEST_F(WindowSwitcherViewTest, NumberBadgesAndHintsFollowTheBindings)
{
    CommandShortcuts shortcuts;
    // Binds every number command except the third, so one card within the numbered range has no
    // key.
    for (std::size_t i = 0; i < numberCommands.size(); ++i)
        if (numberCommands[i] != ShortcutCommand::switcher3)
            shortcuts[numberCommands[i]] = defaultShortcut(numberCommands[i]);
    model.switcherShortcuts = shortcuts;
    show(12);
    ASSERT_EQ(view->cards().size(), 12);

    const QString firstKeys = defaultShortcut(ShortcutCommand::switcher1).displayString(&layout);
    struct Case {
        int index;
        bool badge;
        QString hint;
    };
    // Index 2 has a number command but no key, so its description falls back to its position, 2 +
    // 1 = 3. Indexes 9 and 11 lie beyond the number commands and have an empty description.
    const Case cases[] = {
        {0, true, "Select with " + firstKeys},
        {2, false, "Window 3"}, // switcher3 unbound
        {8, true, "Select with " + defaultShortcut(ShortcutCommand::switcher9).displayString(&layout)},
        {9, false, ""},
        {11, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(!card(c.index).numberBadgeRect().isEmpty(), c.badge);
        EXPECT_EQ(card(c.index).shortcutLabel().isEmpty(), !c.badge);
        // Child 0 of a card is its open button; a close button, when offered, follows as child 1.
        QAccessibleInterface *button = accessible(card(c.index))->child(0);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Open App %1, Title %1").arg(c.index));
        EXPECT_EQ(button->text(QAccessible::Description), c.hint);
    }
    const QRectF badge = card(0).numberBadgeRect();
    // The size is a lower bound, since the key text may widen the badge, while the position is
    // exact: 8 points in from the thumbnail's corner on both axes.
    EXPECT_GE(badge.width(), 32);
    EXPECT_GE(badge.height(), 24);
    EXPECT_EQ(badge.topLeft(), card(0).thumbnailRect().topLeft() + QPointF(8, 8));
}

TEST_F(WindowSwitcherViewTest, StateBadgesTitlesAndCloseOffers)
{
    // Closing is refused for w3 alone, so the other cards serve as the closable cases.
    show(4, [](const WindowDescriptor &w) { return w.id != "w3"; });
    changeWindow(0, [](WindowDescriptor &w) {
        w.isMinimized = true;
        w.isOnOtherSpace = true; // both: only the Space badge
    });
    changeWindow(1, [](WindowDescriptor &w) {
        w.isMinimized = true;
        w.title.clear();
    });
    // A known space name takes the place of the general "Other workspace" text.
    changeWindow(2, [](WindowDescriptor &w) {
        w.isOnOtherSpace = true;
        w.spaceName = "Desk 2";
    });
    EXPECT_EQ(card(0).stateBadgeText(), "Other workspace");
    EXPECT_EQ(accessible(card(0))->text(QAccessible::Name), "App 0, Title 0, on another workspace");
    EXPECT_EQ(card(1).stateBadgeText(), "Minimized");
    EXPECT_EQ(card(2).stateBadgeText(), "Desk 2");
    EXPECT_EQ(card(3).stateBadgeText(), "");
    EXPECT_TRUE(card(3).stateBadgeRect().isEmpty());

    // An empty title is "Untitled Window" in the label, the tooltips and the names.
    SwitcherCard &untitled = card(1);
    EXPECT_EQ(accessible(untitled)->text(QAccessible::Name), "App 1, Untitled Window");
    EXPECT_EQ(untitled.toolTipAt(untitled.thumbnailRect().center()), "App 1 · Untitled Window");
    EXPECT_EQ(accessible(untitled)->child(0)->text(QAccessible::Name), "Open App 1, Untitled Window");
    EXPECT_EQ(accessible(untitled)->actionInterface()->actionNames(), QStringList({"Close Untitled Window"}));
    EXPECT_FALSE(untitled.closeButtonShown()); // neither hovered nor selected
    // Hovering is enough to bring out the close button, although the selection is still on card 0.
    send(untitled, QEvent::MouseMove, untitled.cardRect().center());
    ASSERT_TRUE(untitled.closeButtonShown());
    EXPECT_EQ(untitled.toolTipAt(untitled.closeButtonRect().center()), "Close Untitled Window");
    EXPECT_EQ(accessible(untitled)->child(1)->text(QAccessible::Name), "Close Untitled Window");
    // Actions are looked up by name, so the string has to match the listed one, title included.
    accessible(untitled)->actionInterface()->doAction("Close Untitled Window");
    EXPECT_EQ(closed, QStringList({"w1"}));

    // Not closable: no button or action, even selected and hovered; the corner activates.
    model.selectionIndex = 3;
    QApplication::processEvents();
    SwitcherCard &fixed = card(3);
    send(fixed, QEvent::MouseMove, fixed.cardRect().center());
    EXPECT_TRUE(fixed.content().selected);
    EXPECT_FALSE(fixed.closeButtonShown());
    EXPECT_TRUE(accessible(fixed)->actionInterface()->actionNames().isEmpty());
    EXPECT_EQ(accessible(fixed)->childCount(), 1);
    EXPECT_TRUE(accessible(fixed)->state().selected);
    // closeButtonRect() still gives the corner while the button is hidden. The click there falls
    // through to the card's open button, so w3 is activated and the `closed` list does not grow.
    click(fixed, fixed.closeButtonRect().center());
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(activated, QStringList({"w3"}));
}

TEST_F(WindowSwitcherViewTest, TintComesOnlyFromAnIconWithAColour)
{
    show(3);
    changeWindow(0, [](WindowDescriptor &w) { w.icon = solid(QColor(220, 20, 20)); });
    changeWindow(1, [](WindowDescriptor &w) { w.icon = solid(Qt::gray); });
    EXPECT_TRUE(card(0).appTint().has_value());
    EXPECT_FALSE(card(1).appTint().has_value());
    EXPECT_FALSE(card(2).appTint().has_value()); // no icon: never tinted, never analysed
    card(0).grab();
    card(0).grab();
    // One analysis for each of the two icons, despite the reassigned lists, the tint queries and
    // both paints. The gray icon's lack of a colour is remembered as well.
    EXPECT_EQ(analyses, 2);
    // The preference takes effect on the next query, with no new window list and no events run.
    preferences.switcherAppColorTint = false;
    EXPECT_FALSE(card(0).appTint().has_value());
}

TEST_F(WindowSwitcherViewTest, SelectedTintedCardPaintsTheAccentOutlineOverTheTint)
{
    show(2);
    changeWindow(0, [](WindowDescriptor &w) { w.icon = solid(QColor(220, 20, 20)); });
    ASSERT_TRUE(card(0).content().selected);
    // Both grabs carry the tint: `tinted` is the card while selected, `plain` the same card once
    // the selection has moved. ARGB32 stores channels without alpha multiplied in, so red and blue
    // can be compared even where the paint is faint.
    const QImage tinted = card(0).grab().toImage().convertToFormat(QImage::Format_ARGB32);
    model.selectionIndex = 1;
    QApplication::processEvents();
    const QImage plain = card(0).grab().toImage().convertToFormat(QImage::Format_ARGB32);

    const int middle = int(card(0).cardRect().center().x());
    // The pixel row where the outline margin ends and the card's top edge runs. Logical
    // coordinates are used as pixel indexes here, which holds at a device pixel ratio of 1.
    const int edge = int(SwitcherCard::outlineMargin);
    // The 2.5-point accent outline against the 1-point tinted one.
    const QColor outline = tinted.pixelColor(middle, edge);
    EXPECT_GT(outline.blue(), 200);
    EXPECT_LT(outline.red(), 80);
    EXPECT_GT(outline.alpha(), 200);
    EXPECT_GT(tinted.pixelColor(middle, edge + 1).alpha(), 50) << "wider than one point";
    // Unselected, the outline takes its hue from the icon, (220, 20, 20), so red exceeds blue.
    EXPECT_GT(plain.pixelColor(middle, edge).red(), plain.pixelColor(middle, edge).blue());

    // The gradient: stronger at the top-left corner than at the bottom-right, reddish.
    const QRectF ring = card(0).cardRect();
    // Both samples lie in the padding ring, 20 in from the side and 4 from the edge, so neither
    // the thumbnail nor the labels cover the gradient.
    const QColor topLeft = plain.pixelColor(int(ring.left() + 20), int(ring.top() + 4));
    const QColor bottomRight = plain.pixelColor(int(ring.right() - 20), int(ring.bottom() - 4));
    EXPECT_GT(topLeft.alpha(), bottomRight.alpha());
    EXPECT_GT(topLeft.red(), topLeft.blue());
    const QColor selectedRing = tinted.pixelColor(int(ring.left() + 20), int(ring.top() + 4));
    EXPECT_GT(selectedRing.red(), 0) << "the tint shows under the selection fill";
    // Blue comes from the selection fill and red from the tint; finding both proves that neither
    // layer hides the other.
    EXPECT_GT(selectedRing.blue(), 0);
}

TEST_F(WindowSwitcherViewTest, FooterShowsBoundCommandsAndKeepsItsPaddingEmpty)
{
    model.switcherShortcuts = CommandShortcuts{}; // the model starts with the defaults
    show(3);
    EXPECT_TRUE(view->footerHints().isEmpty());
    // Kept for comparison: the footer has to be as tall without hints as with them, so that
    // changing bindings does not shift the panel's layout.
    const int emptyHeight = view->footer()->height();
    EXPECT_GT(emptyHeight, 8);

    const auto keys = [&](ShortcutCommand command) { return defaultShortcut(command).displayString(&layout); };
    // Given as cancel, confirm, quit but expected as confirm, quit, cancel: the footer has its own
    // order and does not follow the order of the bindings.
    model.switcherShortcuts =
        CommandShortcuts{{ShortcutCommand::switcherCancel, defaultShortcut(ShortcutCommand::switcherCancel)},
                         {ShortcutCommand::switcherConfirm, defaultShortcut(ShortcutCommand::switcherConfirm)},
                         {ShortcutCommand::switcherQuit, defaultShortcut(ShortcutCommand::switcherQuit)}};
    QApplication::processEvents();
    EXPECT_EQ(view->footerHints(),
              (QList<WindowSwitcherView::FooterHint>{{keys(ShortcutCommand::switcherConfirm), "Select"},
                                                     {keys(ShortcutCommand::switcherQuit), "Quit"},
                                                     {keys(ShortcutCommand::switcherCancel), "Cancel"}}));
    EXPECT_EQ(view->footer()->height(), emptyHeight);
}

TEST_F(WindowSwitcherViewTest, KeyLabelsFollowTheKeyboardLayout)
{
    // Z on the US layout is Y on the German one.
    const ShortcutDefinition z{6, 0};
    // One key is bound to two commands, so the badge and the footer are checked against the same
    // text.
    model.switcherShortcuts = CommandShortcuts{{ShortcutCommand::switcher1, z}, {ShortcutCommand::switcherQuit, z}};
    show(2);
    const QString us = card(0).shortcutLabel();
    layout.setLayout(SimKeyboardLayout::Layout::german);
    // First shows that the two layouts really name this key differently; otherwise the equality
    // checks below would pass even if the labels had never changed.
    EXPECT_NE(card(0).shortcutLabel(), us);
    EXPECT_EQ(card(0).shortcutLabel(), z.displayString(&layout));
    EXPECT_EQ(view->footerHints().first().keys, z.displayString(&layout));
}

TEST_F(WindowSwitcherViewTest, ScrollsOnlyOnARequestForAListedSelection)
{
    model.selectionIndex = 11;
    show(12);
    EXPECT_EQ(view->scrollOffset(), 0) << "not on the first evaluation";

    model.selectID("w8"); // a hover selection: no request
    QApplication::processEvents();
    EXPECT_TRUE(card(8).content().selected);
    EXPECT_EQ(view->scrollOffset(), 0);

    // Numbers count from 1, so this is index 8, the card already selected. The row scrolls all the
    // same, because the request is what triggers it and not a change of selection.
    model.selectNumber(9);
    QApplication::processEvents();
    const int viewport = view->row()->viewport()->width();
    const SwitcherCard &ninth = card(8);
    // The card's middle is placed at the viewport's middle. For instance, a card at x 1500 and 200
    // wide in a viewport of 1000 gives 1500 + 100 - 500 = 1100. This card is far enough from both
    // ends for the offset not to be clamped.
    EXPECT_EQ(view->scrollOffset(), ninth.x() + ninth.width() / 2 - viewport / 2);

    const int before = view->scrollOffset();
    model.selectionIndex = 40;
    // A request is a changed counter value. Index 40 has no card among the twelve, so the request
    // is passed over and the offset stays put.
    model.selectionScrollRequest = model.selectionScrollRequest.value() + 1;
    QApplication::processEvents();
    EXPECT_EQ(view->scrollOffset(), before);

    model.selectNumber(12); // the last card: as far as the row goes
    QApplication::processEvents();
    EXPECT_EQ(view->scrollOffset(), view->row()->horizontalScrollBar()->maximum());
}

// On the panel a narrow monitor gets, the row stays inside the panel's shape and scrolls: every
// card lies in the row, and a request brings any card wholly into view. With room for its cards
// the row shows them all unscrolled.
TEST_F(WindowSwitcherViewTest, OnNarrowMonitorsTheRowStaysInThePanelAndEveryCardScrollsIntoView)
{
    // With reduced motion a scroll is finished once events have run, so each card's place can be
    // read straight after its request.
    reduceMotion = true;
    for (const double monitorWidth : {640.0, 720.0, 800.0, 1024.0, 2560.0}) {
        for (const int count : {1, 3, 12}) {
            SCOPED_TRACE(testing::Message() << monitorWidth << " wide, " << count << " windows");
            model.selectionIndex = 0;
            show(count);
            const Rect panel = WindowSwitcherLayout::panelFrame(count, Rect(0, 0, monitorWidth, 900));
            view->resize(int(panel.width()), int(panel.height()));
            QApplication::processEvents();
            // Leaves out the 4-point transparent margin around the panel.
            const QRect shape = view->rect().adjusted(4, 4, -4, -4);
            EXPECT_TRUE(shape.contains(view->row()->geometry())) << "the row inside the panel's shape";
            const QWidget &viewport = *view->row()->viewport();
            const QRect content = view->row()->widget()->rect();
            // The width a panel takes when the monitor does not limit it, with at most five cards
            // counted: 264 for one window, 704 for three and 1144 for twelve. Three windows on a
            // 640-wide monitor cannot have their 704, so this is false there.
            const bool roomForAll = panel.width() == double(std::min(count, 5)) * 220 + 44;
            for (int i = 0; i < count; ++i) {
                const SwitcherCard &c = card(i);
                const QRect frame = c.geometry().adjusted(2, 2, -2, -2); // less the outline's room
                EXPECT_TRUE(content.contains(frame)) << "card " << i << " in the row";
                // Twelve cards have to scroll even at full width, so the unscrolled check is left
                // to counts of up to five.
                if (roomForAll && count <= 5) {
                    EXPECT_TRUE(
                        viewport.rect().contains(QRect(c.mapTo(&viewport, frame.topLeft() - c.pos()), frame.size())))
                        << "card " << i << " shown without scrolling";
                }
                // The selection is set before the request is raised, since a request scrolls to
                // whatever is selected when the view handles it.
                model.selectionIndex = i;
                model.selectionScrollRequest = model.selectionScrollRequest.value() + 1;
                QApplication::processEvents();
                // `frame` is in the row's coordinates. Subtracting the card's position makes it
                // card-local, (2, 2) at its top-left, and mapTo then carries it into the viewport
                // with the current scroll included.
                const QRect shown(c.mapTo(&viewport, frame.topLeft() - c.pos()), frame.size());
                EXPECT_TRUE(viewport.rect().contains(shown)) << "card " << i << " scrolled into view";
            }
            // Destroys this view before the next round builds its own on the same model.
            view.reset();
        }
    }
}

TEST_F(WindowSwitcherViewTest, MotionRunsOnTheClockAndLeavingCardsStillPaint)
{
    show(12, {}, &scheduler);
    model.selectNumber(9);
    QApplication::processEvents();
    EXPECT_EQ(view->scrollOffset(), 0) << "the spring has not moved yet";
    EXPECT_LT(card(8).selectionProgress(), 0.5);
    // A short step, meant to catch the spring on its way; the long step after it lets the motion
    // settle.
    scheduler.advance(0.08);
    const int midway = view->scrollOffset();
    EXPECT_GT(midway, 0);
    scheduler.advance(2);
    EXPECT_GT(view->scrollOffset(), midway);
    EXPECT_EQ(card(8).selectionProgress(), 1);

    // A new card fades in; a removed one fades out shrinking, still painted until it is gone.
    auto windows = model.windows.value();
    windows.append(window(12));
    // Index 12 is selected before the list holds a window there. Events run only inside
    // setWindows, so the view sees both changes together and the new card is created already
    // selected.
    model.selectionIndex = 12;
    setWindows(windows);
    EXPECT_LT(card(12).presence(), 0.5);
    EXPECT_EQ(card(12).selectionProgress(), 1) << "a new card starts in its state";
    scheduler.advance(2);
    EXPECT_EQ(card(12).presence(), 1);

    // A QPointer turns null when its card is deleted, so the test can hold on to a card that may
    // go away.
    QPointer<SwitcherCard> leaving = &card(11);
    windows.removeAt(11);
    setWindows(windows);
    ASSERT_TRUE(leaving);
    EXPECT_TRUE(leaving->isLeaving());
    // Thirteen windows less one: the leaving card no longer counts, although it still exists and
    // paints.
    EXPECT_EQ(view->cards().size(), 12);
    scheduler.advance(0.05);
    EXPECT_GT(leaving->presence(), 0);
    EXPECT_LT(leaving->presence(), 1);
    scheduler.advance(2);
    QApplication::processEvents(); // deferred deletion
    // Delivers pending deleteLater calls explicitly, because processEvents outside a running event
    // loop may leave them queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(leaving);
}

TEST_F(WindowSwitcherViewTest, ReducedMotionChangesEverythingAtOnce)
{
    reduceMotion = true;
    // The scheduler is passed in but its clock is not advanced in this test, so any change still
    // waiting on an animation would show up as a failure.
    show(12, {}, &scheduler);
    model.selectNumber(9);
    QApplication::processEvents();
    EXPECT_GT(view->scrollOffset(), 0);
    EXPECT_EQ(card(8).selectionProgress(), 1);
    EXPECT_EQ(card(0).selectionProgress(), 0);
    send(card(3), QEvent::MouseMove, card(3).cardRect().center());
    EXPECT_EQ(card(3).hoverProgress(), 1);

    QPointer<SwitcherCard> leaving = &card(11);
    auto windows = model.windows.value();
    windows.removeLast();
    setWindows(windows);
    // The removed card skips its fade and is already waiting for deletion; this carries the
    // deletion out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(leaving);
}

TEST_F(WindowSwitcherViewTest, PanelMaterialShowsBehindTheRowAndTheFooter)
{
    show(7); // the row fills the panel's width
    // Over a backdrop, as the panel shows over the desktop.
    QImage panel(view->size(), QImage::Format_ARGB32);
    // Rendering paints over what the image already holds, so this colour shows wherever the panel
    // paints nothing and serves as the marker for the comparisons below.
    panel.fill(QColor(90, 90, 110));
    view->render(&panel);
    const QColor behindRow = panel.pixelColor(20, 10); // the row's padding, left of the first card
    const QColor behindFooter = panel.pixelColor(20, panel.height() - 10);
    EXPECT_NE(behindRow, QColor(90, 90, 110));
    // Equal colours mean the row and the footer share one layer of material; a second translucent
    // layer behind either would change its shade.
    EXPECT_EQ(behindRow, behindFooter);
    EXPECT_EQ(panel.pixelColor(1, 1), QColor(90, 90, 110)) << "the transparent margin";
}

} // namespace
