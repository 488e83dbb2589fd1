/*
 * Builds a real dock preview view over a hand-made window list and checks its header and count
 * texts, scrolling and paging, card clicks, the disk section and the animations. A test fills the
 * model through show(), then changes the model, a preference or the viewport object and runs the
 * event loop with settle(), since the view takes up such changes on later turns. Callbacks write
 * into string lists in the fixture, which the tests compare. The last test drives the scroll
 * observer alone, on a plain scroll area.
 */
#include "Features/DockPreviews/Views/DockPreviewView.h"

#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/DockPreviews/FinderDiskController.h"
#include "Features/DockPreviews/Views/DockPreviewScrollObserver.h"
#include "Features/DockPreviews/Views/DockPreviewViewport.h"
#include "Features/DockPreviews/Views/FinderDiskSection.h"
#include "Platform/Sim/SimVolumes.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// The id comes from the process and the number together, so windows of two applications stay
// distinct although both count from 1.
WindowDescriptor dockWindow(int pid, int number, bool minimized = false)
{
    WindowDescriptor w;
    w.id = WindowDescriptor::identifier(pid, std::uint32_t(number));
    w.processIdentifier = pid;
    w.appName = QStringLiteral("App %1").arg(pid);
    w.title = QStringLiteral("Title %1").arg(number);
    // Gives each window its own element as long as the numbers stay below 100: process 7, window 2
    // becomes 702.
    w.element = Platform::AXElement{std::uint64_t(pid * 100 + number)};
    w.windowID = std::uint32_t(number);
    w.isMinimized = minimized;
    return w;
}

// Numbers run from 1, so a shorter list is the beginning of a longer one: going from 10 windows to
// 9 removes window 10 and leaves the other ids as they were.
QList<WindowDescriptor> dockWindows(int pid, int count)
{
    QList<WindowDescriptor> windows;
    for (int i = 1; i <= count; ++i)
        windows.append(dockWindow(pid, i));
    return windows;
}

// Holds everything the view refers to, so a test can change it while the view is showing. Derived
// values in the tests rest on one geometry: 12 points of inset at both ends, cards 208 wide and
// gaps of 10, which puts card n (from 0) at 12 + n × 218.
class DockPreviewViewTest : public ::testing::Test {
protected:
    // May be called repeatedly in one test. The viewport object is kept from call to call, and
    // with it the remembered offset, unless the test replaces it.
    void show(const QList<WindowDescriptor> &windows, int width, int height = 220,
              std::shared_ptr<FinderDiskController> disks = {}, std::optional<QString> fileManager = std::nullopt)
    {
        model.windows = windows;
        DockPreviewView::Callbacks callbacks;
        callbacks.activate = [this](const WindowDescriptor &w, DockPreviewClick click) {
            activations.append(w.id + (click == DockPreviewClick::primary ? " primary" : " secondary"));
        };
        callbacks.close = [this](const WindowDescriptor &w) { closed.append(w.id); };
        // Refusal by id comes first, so a test can forbid closing a window that could otherwise be
        // closed.
        callbacks.allowsClose = [this](const WindowDescriptor &w) { return !noClose.contains(w.id) && w.canClose(); };
        callbacks.hoverWindow = [this](const WindowDescriptor &w, bool in) {
            hovers.append(w.id + (in ? " in" : " out"));
        };
        DockPreviewCardEnvironment environment;
        environment.scheduler = scheduler;
        environment.reduceMotion = [this] { return reduceMotion; };
        // The new view is complete before the assignment destroys the old one, so for a moment
        // both have cards in the same viewport object, possibly under the same ids.
        view = std::make_unique<DockPreviewView>(model, &preferences, callbacks, viewport, std::move(disks),
                                                 std::move(fileManager), environment);
        view->resize(width, height);
        view->show();
        settle();
    }

    // One turn is not enough: handling a change can queue more work, such as restoring an offset
    // after the cards are rebuilt. Tests that need the state in between call processEvents() once
    // instead.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }

    void scrollTo(int x)
    {
        view->strip()->horizontalScrollBar()->setValue(x);
        settle();
    }

    // Sends the event straight to the widget without hit testing, so the point, in the widget's
    // own coordinates, may lie outside it.
    static void mouse(QWidget &widget, QEvent::Type type, QPointF point, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt reports the buttons still held after the event: the pressed one during a press, none
        // once it is released.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, point, widget.mapToGlobal(point), button, buttons, modifiers);
        QApplication::sendEvent(&widget, &event);
    }

    static void click(QWidget &widget, QPointF point, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(widget, QEvent::MouseButtonPress, point, button, modifiers);
        mouse(widget, QEvent::MouseButtonRelease, point, button, modifiers);
    }

    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    WindowListOverlayModel model;
    std::shared_ptr<DockPreviewViewport> viewport = std::make_shared<DockPreviewViewport>();
    Scheduler *scheduler = nullptr; // none: every change at once
    bool reduceMotion = false;
    // Declared after the model, preferences and viewport, so it is destroyed before them.
    std::unique_ptr<DockPreviewView> view;
    QStringList activations, closed, hovers;
    QSet<QString> noClose;
};

TEST_F(DockPreviewViewTest, CountButtonsAndFades)
{
    using D = DockPreviewScrollDirection;
    // 232 is exactly one card with its insets, 12 + 208 + 12, so there is nothing to scroll.
    show(dockWindows(7, 1), 232);
    EXPECT_EQ(view->countLabel(), QStringLiteral("1 window"));
    EXPECT_EQ(view->headerTitle(), QStringLiteral("App 7"));
    EXPECT_FALSE(view->scrollButton(D::backward)->isVisible());
    EXPECT_FALSE(view->scrollButton(D::forward)->isVisible());
    EXPECT_FALSE(view->edgeFadeShown(D::backward));
    EXPECT_FALSE(view->edgeFadeShown(D::forward));

    // Nine cards in 660 points, scrolled so that the third to the fifth show.
    model.windows = dockWindows(7, 9);
    view->resize(660, 220);
    settle();
    // 436 is 2 × 218. The strip then shows 436 to 1096: the third card starts at 448 and the fifth
    // ends at 1092. The second card still reaches in by 2 points, up to 438, but is not counted.
    scrollTo(436);
    EXPECT_EQ(view->contentOffset(), 436);
    EXPECT_EQ(view->countLabel(), QStringLiteral("3\u20135 of 9 windows"));
    for (D direction : allDockPreviewScrollDirections) {
        SCOPED_TRACE(toString(direction).toStdString());
        EXPECT_TRUE(view->scrollButton(direction)->isVisible());
        EXPECT_TRUE(view->scrollButton(direction)->isEnabled());
        EXPECT_TRUE(view->edgeFadeShown(direction));
    }
    EXPECT_EQ(view->scrollButton(D::forward)->toolTip(),
              QStringLiteral("Show more windows · You can also scroll horizontally"));
    EXPECT_EQ(view->scrollButton(D::backward)->accessibleName(), QStringLiteral("Show previous windows"));
    EXPECT_LT(view->scrollButton(D::backward)->x(), view->scrollButton(D::forward)->x());

    struct End {
        const char *what;
        int offset;
        D disabled;
    };
    // 5000 lies far past the end and the scroll bar clamps it, here to 1976 − 660 = 1316. At
    // either end the useless button is disabled but stays visible, while its fade goes away.
    for (const End &end : {End{"start", 0, D::backward}, End{"end", 5000, D::forward}}) {
        SCOPED_TRACE(end.what);
        scrollTo(end.offset);
        const D other = end.disabled == D::backward ? D::forward : D::backward;
        EXPECT_TRUE(view->scrollButton(end.disabled)->isVisible());
        EXPECT_FALSE(view->scrollButton(end.disabled)->isEnabled());
        EXPECT_FALSE(view->edgeFadeShown(end.disabled));
        EXPECT_TRUE(view->scrollButton(other)->isEnabled());
        EXPECT_TRUE(view->edgeFadeShown(other));
    }
}

TEST_F(DockPreviewViewTest, PagingGoesByWholeCardsAndTheEndsAlignToTheContentEdges)
{
    using D = DockPreviewScrollDirection;
    show(dockWindows(7, 10), 700);
    // The largest possible offset: ten cards, nine gaps and two insets make 2194, less the 700
    // that show.
    const int end = view->strip()->widget()->width() - view->strip()->viewport()->width();
    EXPECT_EQ(end, 1494);
    struct Step {
        D direction;
        int offset;
    };
    // 0 → card 3 at the leading edge → card 6 → card 9, the last, to the trailing edge; and back.
    const Step steps[] = {{D::forward, 12 + 3 * 218},
                          {D::forward, 12 + 6 * 218},
                          {D::forward, 1494},
                          {D::backward, 12 + 3 * 218},
                          {D::backward, 0}};
    // The steps build on each other, each starting where the last one stopped. At 0 the third card
    // ends at 656 and the fourth, at 666, is cut off, so it becomes the next leading card. From
    // 1320 the next would be the last card at 1974, beyond the end, so the offset stops at 1494.
    for (const Step &step : steps) {
        view->page(step.direction);
        settle();
        EXPECT_EQ(view->strip()->horizontalScrollBar()->value(), step.offset);
        EXPECT_EQ(view->contentOffset(), step.offset);
    }
    view->page(D::backward);
    settle();
    EXPECT_EQ(view->contentOffset(), 0) << "nothing before the start";
}

TEST_F(DockPreviewViewTest, FileManagerDisksShareTheHeight)
{
    // Hides the fixture's scheduler of the same name, which stays null, so the view still changes
    // at once while the volumes run on virtual time. The view outlives these locals; the last
    // show() in this test, without disks, replaces the view that was given the controller before
    // they go.
    VirtualScheduler scheduler;
    SimVolumes volumes{&scheduler};
    auto disks = FinderDiskController::create(volumes, scheduler);
    for (int i = 1; i <= 4; ++i) {
        const QString name = QStringLiteral("Disk %1").arg(i);
        volumes.mount(SimVolumes::removableVolume(QStringLiteral("/media/me/") + name, name, name + "-uuid"));
    }
    disks->refresh(false);

    // Without windows the strip is hidden and the window area shrinks to its 34-point header. The
    // disks get the remaining 211 of the 245 points.
    show({}, 320, 245, disks);
    EXPECT_EQ(view->headerTitle(), QStringLiteral("File Manager"));
    EXPECT_EQ(view->countLabel(), QStringLiteral("0 windows"));
    EXPECT_FALSE(view->strip()->isVisible());
    ASSERT_NE(view->diskSection(), nullptr);
    EXPECT_EQ(view->windowAreaHeight(), 34);
    EXPECT_EQ(view->diskSection()->geometry(), QRect(0, 34, 320, 211));

    show({}, 320, 245, disks, QStringLiteral("Files"));
    EXPECT_EQ(view->headerTitle(), QStringLiteral("Files"));

    struct Split {
        int height;
        double windowArea;
        int section;
    };
    // With both parts present, neither gets all it wants. At 400 the windows take 220 and the
    // section, which would fill 211, gets 180. At 200 the section keeps 91, the height of a
    // section with one disk, and the windows give way to 109.
    for (const Split &split : {Split{400, 220, 180}, Split{200, 109, 91}}) {
        SCOPED_TRACE(split.height);
        show(dockWindows(9, 2), 450, split.height, disks);
        EXPECT_EQ(view->windowAreaHeight(), split.windowArea);
        EXPECT_EQ(view->diskSection()->sectionHeight(), split.section);
        EXPECT_EQ(view->diskSection()->y(), int(split.windowArea));
    }

    // No disk section without the controller, whatever the height.
    show(dockWindows(9, 2), 450, 220);
    EXPECT_EQ(view->diskSection(), nullptr);
    EXPECT_EQ(view->headerTitle(), QStringLiteral("App 9"));
    // With no window to name the application and no disks, the title falls back to a general word.
    model.windows = QList<WindowDescriptor>();
    settle();
    EXPECT_EQ(view->headerTitle(), QStringLiteral("Windows"));
}

TEST_F(DockPreviewViewTest, CardTextsActionsAndClicks)
{
    WindowDescriptor minimized = dockWindow(7, 1, true);
    WindowDescriptor plain = dockWindow(7, 2);
    plain.title.clear();
    WindowDescriptor away = dockWindow(7, 3);
    away.isOnOtherSpace = true;
    away.element.reset();
    // 668 fits three cards exactly, 12 + 3 × 208 + 2 × 10 + 12, so none is hidden by scrolling.
    show({minimized, plain, away}, 668);
    // These references are used to the end of the test, which works because setting the list again
    // with the same ids keeps the cards.
    DockPreviewCard &first = *view->card(minimized.id);
    DockPreviewCard &second = *view->card(plain.id);
    DockPreviewCard &third = *view->card(away.id);

    EXPECT_EQ(first.badgeText(), QStringLiteral("Minimized"));
    EXPECT_EQ(second.badgeText(), QString());
    EXPECT_EQ(third.badgeText(), QStringLiteral("Other workspace"));
    EXPECT_EQ(
        first.activationHelp(),
        QStringLiteral("Left-click to restore in this workspace. Right-click to restore in its original workspace."));
    EXPECT_EQ(second.activationHelp(), QStringLiteral("App 7 · Untitled Window"));
    EXPECT_EQ(second.buttonAccessibleName(), QStringLiteral("Open Untitled Window"));
    EXPECT_EQ(second.closeLabel(), QStringLiteral("Close Untitled Window"));

    const auto names = [](const DockPreviewCard &card) {
        QStringList list;
        for (const auto &action : card.accessibilityActions())
            list.append(action.name);
        return list;
    };
    // The restore actions exist for the minimized card alone. The third card has neither these nor
    // a close action, so its list is empty.
    EXPECT_EQ(names(first),
              (QStringList{"Restore in current workspace", "Restore in original workspace", "Close Title 1"}));
    EXPECT_EQ(names(third), QStringList()) << "no element: nothing to close";
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&first);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), minimized.accessibilityLabel());
    accessible->actionInterface()->doAction(QStringLiteral("Restore in original workspace"));
    EXPECT_EQ(activations, QStringList{minimized.id + " secondary"});
    activations.clear();

    // Swapped clicks: the help and the actions follow.
    preferences.dockPreviewSwapsMinimizedWindowClicks = true;
    // The swap changes what a click means, not how it is reported. The second action still
    // restores in the original workspace, but now has to report a primary click, because that is
    // what the left button does after the swap.
    settle();
    EXPECT_EQ(
        first.activationHelp(),
        QStringLiteral("Left-click to restore in its original workspace. Right-click to restore in this workspace."));
    first.accessibilityActions().at(1).perform();
    EXPECT_EQ(activations, QStringList{minimized.id + " primary"});
    activations.clear();

    // Half of the 208-point width, away from the edges.
    const QPointF middle(104, 60);
    click(first, middle, Qt::LeftButton);
    click(first, middle, Qt::RightButton);
    // Control with the left button counts as a secondary click. The right click on the second
    // card, which is not minimized, reports nothing, so five clicks give four entries.
    click(first, middle, Qt::LeftButton, Qt::ControlModifier);
    click(second, middle, Qt::RightButton);
    click(second, middle, Qt::LeftButton);
    EXPECT_EQ(activations,
              (QStringList{minimized.id + " primary", minimized.id + " secondary", minimized.id + " secondary",
                           plain.id + " primary"}));
    activations.clear();

    // The secondary click acts on release, and only inside the card.
    mouse(first, QEvent::MouseButtonPress, middle, Qt::RightButton);
    EXPECT_TRUE(activations.isEmpty());
    // x 300 is beyond the card's 208 points, so this release cancels the click.
    mouse(first, QEvent::MouseButtonRelease, QPointF(300, 60), Qt::RightButton);
    EXPECT_TRUE(activations.isEmpty());

    // Hover shows the close button only where closing is offered.
    QEnterEvent enter(middle, first.mapToGlobal(middle), first.mapToGlobal(middle));
    // The same event object serves the other cards below; its global position remains that of the
    // first card.
    QApplication::sendEvent(&first, &enter);
    EXPECT_TRUE(first.closeButtonShown());
    click(first, first.closeButtonRect().center(), Qt::LeftButton);
    EXPECT_EQ(closed, QStringList{minimized.id});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&first, &leave);
    QApplication::sendEvent(&third, &enter);
    EXPECT_FALSE(third.closeButtonShown());
    EXPECT_EQ(hovers, (QStringList{minimized.id + " in", minimized.id + " out", away.id + " in"}));

    // Nothing observes this set, so the list is assigned again to give the view an occasion to ask
    // about closing.
    noClose.insert(plain.id);
    model.windows = {minimized, plain, away};
    settle();
    QApplication::sendEvent(&second, &enter);
    EXPECT_FALSE(second.closeButtonShown()) << "the owner refuses closing";
}

TEST_F(DockPreviewViewTest, AnotherApplicationResetsTheOffsetThenRestoresItsOwn)
{
    show(dockWindows(7, 10), 700);
    scrollTo(800);
    EXPECT_EQ(view->contentOffset(), 800);
    EXPECT_EQ(viewport->contentOffset, 800);

    // The presentation remembers 300 for the next application.
    viewport->contentOffset = 300;
    // A different process means a different application, even though the window numbers repeat.
    model.windows = dockWindows(8, 10);
    // Exactly one turn, to catch the strip at 0 before the remembered offset is applied. The reset
    // must not overwrite the 300 in the viewport object, or nothing would be left to restore.
    QApplication::processEvents();
    EXPECT_EQ(view->contentOffset(), 0) << "reset at once";
    // The fourth card starts at 666, so 34 of its points show within 700, and that is enough to
    // count it.
    EXPECT_EQ(view->countLabel(), QStringLiteral("1\u20134 of 10 windows"));
    settle();
    EXPECT_EQ(view->strip()->horizontalScrollBar()->value(), 300);
    EXPECT_EQ(view->contentOffset(), 300);

    // More windows of the same application keep the strip and its offset.
    model.windows = dockWindows(8, 11);
    settle();
    EXPECT_EQ(view->contentOffset(), 300);
}

TEST_F(DockPreviewViewTest, ViewportFindsCardsOnlyWhereTheyShow)
{
    show(dockWindows(7, 10), 700);
    scrollTo(109); // the first card half scrolled out
    DockPreviewCard &first = *view->cards().at(0);
    // Takes x within the card and asks with a screen position, which can be computed for hidden
    // parts as well.
    const auto at = [&](DockPreviewCard &card, int x) { return viewport->windowID(card.mapToGlobal(QPoint(x, 60))); };
    // At offset 109 the card, placed at 12, is visible from its own x 97 on. So 150 is a hit and
    // 60 is not, and 212 is past its width of 208 but before the next card at 218.
    EXPECT_EQ(at(first, 150), first.windowID());
    EXPECT_EQ(at(first, 60), std::nullopt) << "hidden by scrolling";
    EXPECT_EQ(at(first, 212), std::nullopt) << "the gap between cards";
    EXPECT_EQ(viewport->windowID(view->mapToGlobal(QPoint(350, 10))), std::nullopt) << "the header";

    // Registrations belong to their widgets.
    DockPreviewViewport registry;
    // Two widgets under one id is what happens when a new view replaces an old one. The late
    // unregistration of the older widget must not remove the entry that the newer one has taken
    // over.
    QWidget older, newer;
    registry.registerCard(&older, QStringLiteral("a"));
    registry.registerCard(&newer, QStringLiteral("a"));
    registry.unregisterCard(&older, QStringLiteral("a"));
    EXPECT_EQ(registry.registeredCount(), 1);
    registry.unregisterCard(&newer, QStringLiteral("a"));
    EXPECT_EQ(registry.registeredCount(), 0);

    // A card leaving the list leaves the registry; a view gone first leaves it alone.
    const qsizetype before = viewport->registeredCount();
    model.windows = dockWindows(7, 9);
    settle();
    settle();
    EXPECT_EQ(viewport->registeredCount(), before - 1);
    // The test lets go first, so the view holds the last reference while its cards are destroyed.
    // Expiry afterwards shows that nothing keeps the object alive.
    std::weak_ptr<DockPreviewViewport> weak = viewport;
    viewport.reset();
    view.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(DockPreviewViewTest, MotionPagesListChangesAndHoverUnlessReduced)
{
    VirtualScheduler clock;
    // Giving the view a clock turns animation on; time then moves only through advance().
    scheduler = &clock;
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "animated");
        reduceMotion = reduced;
        // Otherwise the second round would start at the offset left by the first.
        viewport = std::make_shared<DockPreviewViewport>(); // nothing remembered
        show(dockWindows(7, 10), 700);

        view->page(DockPreviewScrollDirection::forward);
        settle();
        // With reduced motion the clock is not moved at all, so the target must be reached without
        // it. Otherwise the offset is under way at 0.1 s and has arrived by 0.25 s.
        if (!reduced) {
            clock.advance(0.1);
            settle();
            EXPECT_GT(view->contentOffset(), 0);
            EXPECT_LT(view->contentOffset(), 666);
            clock.advance(0.15);
            settle();
        }
        EXPECT_EQ(view->contentOffset(), 666);

        // The first window leaves: its card fades out, the others glide left.
        QList<WindowDescriptor> fewer = dockWindows(7, 10);
        fewer.removeFirst();
        model.windows = fewer;
        settle();
        // Already the second window's card: cards() leaves out the one that is fading, though it
        // is still a child of the strip.
        DockPreviewCard &moved = *view->cards().at(0);
        const auto cardWidgets = [&] {
            // processEvents() called outside a running event loop does not carry out deferred
            // deletions, so without this a removed card could still be counted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return view->strip()->widget()->findChildren<DockPreviewCard *>().size();
        };
        if (!reduced) {
            // The card is between its old place, 12 + 218 = 230, and its new one, 12. At 0.24 s it
            // has arrived and the faded card is gone.
            clock.advance(0.09);
            settle();
            EXPECT_GT(moved.x(), 12);
            EXPECT_LT(moved.x(), 230);
            EXPECT_EQ(cardWidgets(), 10) << "the leaving card still fades";
            clock.advance(0.15);
            settle();
        }
        EXPECT_EQ(moved.x(), 12);
        EXPECT_EQ(cardWidgets(), 9);

        QEnterEvent enter(QPointF(50, 50), moved.mapToGlobal(QPointF(50, 50)), moved.mapToGlobal(QPointF(50, 50)));
        QApplication::sendEvent(&moved, &enter);
        // Animated hover starts from 0 and needs clock time; reduced hover is complete inside the
        // event itself.
        EXPECT_EQ(moved.hoverProgress(), reduced ? 1.0 : 0.0);
        clock.advance(0.2);
        EXPECT_EQ(moved.hoverProgress(), 1.0);
        // The view uses the clock, a local of this test, so it has to go first.
        view.reset();
    }
}

// The observer must hold a remembered offset until there is something to scroll, apply it once
// within the valid range, and then report real movements only.
TEST(DockPreviewScrollObserverTest, RestoresOnceBothWidthsExistAndReportsOnlyChanges)
{
    struct Case {
        const char *what;
        double remembered;
        int restored;
    };
    // The content will be 1000 wide in a viewport of 400, so the largest offset is 600: 300 is
    // kept, 5000 is cut to 600 and −40 becomes 0.
    for (const Case &c :
         {Case{"within the content", 300, 300}, Case{"beyond the end", 5000, 600}, Case{"negative", -40, 0}}) {
        SCOPED_TRACE(c.what);
        QScrollArea area;
        // Without scroll bars and frame the viewport is exactly 400 × 100, as the expected
        // rectangles require.
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        // With no width yet, any restored offset would be clamped to 0 and lost.
        content->resize(0, 100);
        area.setWidget(content);
        area.resize(400, 100);
        area.show();
        QList<double> offsets;
        QList<QRectF> rectangles;
        DockPreviewScrollObserver observer(
            c.remembered, [&](double offset) { offsets.append(offset); },
            [&](const QRectF &bounds) { rectangles.append(bounds); });
        observer.observe(&area);
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        // Zero or less is where the strip starts anyway, so nothing is left pending for it.
        EXPECT_EQ(observer.pendingRestorationOffset().has_value(), c.remembered > 0) << "waits for the content";
        EXPECT_EQ(offsets, QList<double>{0});

        content->setFixedWidth(1000);
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        EXPECT_FALSE(observer.pendingRestorationOffset());
        EXPECT_EQ(area.horizontalScrollBar()->value(), c.restored);
        EXPECT_EQ(offsets.last(), c.restored);
        ASSERT_FALSE(rectangles.isEmpty());
        // The rectangle is the visible part in content coordinates: its left edge is the offset,
        // its size that of the viewport.
        EXPECT_EQ(rectangles.last(), QRectF(c.restored, 0, 400, 100));

        // The same position again reports nothing; a new one once.
        const qsizetype reports = rectangles.size();
        area.horizontalScrollBar()->setValue(c.restored);
        QApplication::processEvents();
        EXPECT_EQ(rectangles.size(), reports);
        // Picks a position that surely differs from the current one: 10 when the strip is at 0,
        // otherwise 0.
        area.horizontalScrollBar()->setValue(c.restored == 0 ? 10 : 0);
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        EXPECT_EQ(rectangles.size(), reports + 1);
    }
}

} // namespace
} // namespace Vorazar
