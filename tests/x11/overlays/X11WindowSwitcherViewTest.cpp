#include "x11/overlays/X11OverlayFixture.h"

#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/WindowSwitcher/Views/SwitcherCard.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Features/WindowSwitcher/WindowSwitcherLayout.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"

#include <QImage>

#include <cmath>
#include <utility>

namespace Vorazar {
namespace {

// The switcher's view on an interactive panel, driven by the server's pointer.
class X11WindowSwitcherViewTest : public X11OverlayFixture {
protected:
    static WindowDescriptor switcherWindow(int number)
    {
        WindowDescriptor w;
        w.id = WindowDescriptor::identifier(50, std::uint32_t(number));
        w.processIdentifier = 50 + number;
        w.appName = QStringLiteral("Terminal");
        w.title = QStringLiteral("Shell %1").arg(number);
        w.element = Platform::AXElement{std::uint64_t(number)};
        w.windowID = std::uint32_t(number);
        return w;
    }

    void pointerTo(QPoint root)
    {
        xcb_test_fake_input(x().xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), std::int16_t(root.x()),
                            std::int16_t(root.y()), 0);
        x().flush();
    }
    void button(std::uint8_t number, bool press)
    {
        xcb_test_fake_input(x().xcb(), press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, number, XCB_CURRENT_TIME,
                            XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
    }
    // Where Qt has the pointer at a root point (its logical pixels; one screen at the origin).
    static QPoint logical(QPoint root)
    {
        const double ratio = qApp->devicePixelRatio();
        return QPoint(int(std::lround(root.x() / ratio)), int(std::lround(root.y() / ratio)));
    }

    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
};

TEST_F(X11WindowSwitcherViewTest, CardsLieInRootPixelsAndAClickActsOnTheCardUnderIt)
{
    const WindowDescriptor first = switcherWindow(1);
    const WindowDescriptor second = switcherWindow(2);
    QImage red(388, 264, QImage::Format_ARGB32_Premultiplied);
    red.fill(QColor(255, 0, 0));
    QImage blue = red;
    blue.fill(QColor(0, 0, 255));
    WindowListOverlayModel model;
    model.windows = QList<WindowDescriptor>{first, second};
    model.thumbnails = WindowListOverlayModel::Thumbnails{{first.id, red}, {second.id, blue}};
    QStringList events;
    WindowSwitcherView::Callbacks callbacks;
    callbacks.activate = [&](const WindowDescriptor &w) { events.append(w.title + " activated"); };
    const SimKeyboardLayout layout;
    SwitcherCardEnvironment environment{layout};
    environment.rootPixels = true;
    auto *view = new WindowSwitcherView(model, preferences, callbacks, environment);
    // Two cards' width (220 each and 44): the 468-wide row centred, 8 in from the panel's edges.
    const Rect root{100, 100, 484, 256};
    std::unique_ptr<OverlayPanel> panel = OverlayPanelFactory::make(*overlays, true, 101);
    panel->setContentWidget(view);
    panel->setFrame(cocoa(root));
    panel->orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return showing(panel->windowNumber()) && view->isVisible(); }));

    // In root pixels whatever Qt's scale: the row 8 in and 4 down, its padding (18) and each
    // card's outline room and padding (10), 194x132 wells 222 apart, which the thumbnails fill.
    const QRect firstWell(100 + 34, 100 + 30, 194, 132);
    const QRect secondWell = firstWell.translated(222, 0);
    const QRgb opaqueRed = qRgb(255, 0, 0);
    const QRgb opaqueBlue = qRgb(0, 0, 255);
    EXPECT_TRUE(pumpUntil([&] {
        return rootPixel(firstWell.center().x(), firstWell.center().y()) == opaqueRed
            && rootPixel(secondWell.center().x(), secondWell.center().y()) == opaqueBlue;
    }));
    for (const auto &[well, colour] : {std::pair{firstWell, opaqueRed}, std::pair{secondWell, opaqueBlue}}) {
        for (const QPoint inside : {well.topLeft() + QPoint(8, 8), well.bottomRight() - QPoint(8, 8)})
            EXPECT_EQ(rootPixel(inside.x(), inside.y()), colour) << inside.x() << "," << inside.y();
        for (const QPoint outside : {well.topLeft() - QPoint(3, 0), well.topLeft() - QPoint(0, 3),
                                     well.bottomRight() + QPoint(3, 0), well.bottomRight() + QPoint(0, 3)})
            EXPECT_NE(rootPixel(outside.x(), outside.y()), colour) << outside.x() << "," << outside.y();
    }
    ASSERT_EQ(view->cards().size(), 2);
    const double ratio = view->devicePixelRatioF();
    const SwitcherCard &card = *view->cards()[1];
    const QPointF mapped = QPointF(card.mapTo(view, card.thumbnailRect().topLeft() / ratio)) * ratio;
    EXPECT_LE(std::abs(mapped.x() - (secondWell.x() - root.minX())), 1);
    EXPECT_LE(std::abs(mapped.y() - (secondWell.y() - root.minY())), 1);

    // A click in the second well's middle activates the second window.
    const QPoint target = secondWell.center();
    pointerTo(target);
    ASSERT_TRUE(pumpUntil([&] { return QCursor::pos() == logical(target) && card.underMouse(); }));
    button(1, true);
    button(1, false);
    ASSERT_TRUE(pumpUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{second.title + " activated"});
    panel->orderOut();
}

TEST_F(X11WindowSwitcherViewTest, OnA720WideMonitorTheThirdCardScrollsWhollyIntoThePanel)
{
    QList<WindowDescriptor> windows;
    WindowListOverlayModel::Thumbnails thumbnails;
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0)};
    for (int i = 0; i < 3; ++i) {
        windows.append(switcherWindow(i + 1));
        QImage image(388, 264, QImage::Format_ARGB32_Premultiplied);
        image.fill(colours[i]);
        thumbnails.insert(windows.back().id, image);
    }
    WindowListOverlayModel model;
    model.windows = windows;
    model.thumbnails = thumbnails;
    model.selectionIndex = 1;
    const SimKeyboardLayout layout;
    SwitcherCardEnvironment environment{layout};
    environment.rootPixels = true;
    auto *view = new WindowSwitcherView(model, preferences, {}, environment);
    // The panel of a 720-wide monitor at the root's left: 640 wide, too narrow for three cards.
    const Rect root = WindowSwitcherLayout::panelFrame(3, Rect(0, 0, 720, 900));
    ASSERT_EQ(root, Rect(40, 322, 640, 256));
    std::unique_ptr<OverlayPanel> panel = OverlayPanelFactory::make(*overlays, true, 101);
    panel->setContentWidget(view);
    panel->setFrame(cocoa(root));
    panel->orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return showing(panel->windowNumber()) && view->isVisible(); }));

    // Root pixels whatever Qt's scale: the row 4 in, wells 30 in and 30 down, 222 apart, the
    // viewport ending 4 before the panel's right edge. Unscrolled, the third well runs past it.
    const int wellY = 322 + 30 + 66;
    const int viewportEnd = 680 - 4;
    EXPECT_TRUE(pumpUntil([&] {
        return rootPixel(70 + 8, wellY) == colours[0] && rootPixel(292 + 8, wellY) == colours[1]
            && rootPixel(514 + 8, wellY) == colours[2];
    }));
    EXPECT_NE(rootPixel(viewportEnd + 2, wellY), colours[2]);

    // Asked to show the third card, the row scrolls as far as it goes (58): the well lies inside.
    model.selectNumber(3);
    const int third = 514 - 58;
    EXPECT_TRUE(pumpUntil([&] {
        return view->scrollOffset() > 0 && rootPixel(third + 8, wellY) == colours[2]
            && rootPixel(third + 194 - 8, wellY) == colours[2];
    })) << "scrolled "
        << view->scrollOffset();
    EXPECT_LT(third + 194, viewportEnd);
    for (int x = viewportEnd + 1; x < 720; ++x)
        EXPECT_NE(rootPixel(x, wellY), colours[2]) << x;
    panel->orderOut();
}

} // namespace
} // namespace Vorazar
