#include "x11/overlays/X11OverlayFixture.h"

#include "Core/Overlays/LayerHost.h"
#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/DockPreviews/DockPreviewAnimationDriving.h"
#include "Features/DockPreviews/FinderDiskController.h"
#include "Features/DockPreviews/Views/DockPreviewView.h"
#include "Features/DockPreviews/Views/FinderDiskSection.h"
#include "Platform/DisplayLink.h"
#include "Platform/Sim/SimVolumes.h"
#include "Shared/VirtualScheduler.h"

#include <QImage>

#include <cmath>
#include <utility>

namespace Vorazar {
namespace {

// The Dock preview's view on an interactive level-101 panel, driven by the server's pointer.
class X11DockPreviewTest : public X11OverlayFixture {
protected:
    // The desktop is shared: the next test finds it without a compositor, as it began.
    void TearDown() override
    {
        (void)desktop().stopCompositor();
        X11OverlayFixture::TearDown();
    }

    static WindowDescriptor previewWindow(int number, bool minimized)
    {
        WindowDescriptor w;
        w.id = WindowDescriptor::identifier(40, std::uint32_t(number));
        w.processIdentifier = 40;
        w.appName = QStringLiteral("Terminal");
        w.title = QStringLiteral("Shell %1").arg(number);
        w.element = Platform::AXElement{std::uint64_t(number)};
        w.windowID = std::uint32_t(number);
        w.isMinimized = minimized;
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
    // Waits until Qt has seen the pointer there, so the next button lands where it should.
    bool pointerReaches(QWidget &widget, QPoint root)
    {
        pointerTo(root);
        return pumpUntil([&] { return QCursor::pos() == logical(root) && widget.underMouse(); });
    }
    void clickAt(QWidget &widget, QPoint root, std::uint8_t number)
    {
        ASSERT_TRUE(pointerReaches(widget, root));
        button(number, true);
        button(number, false);
    }
};

TEST_F(X11DockPreviewTest, SecondaryClicksHoverAndTheFadeIn)
{
    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));

    const WindowDescriptor minimized = previewWindow(1, true);
    const WindowDescriptor normal = previewWindow(2, false);
    QImage red(416, 252, QImage::Format_ARGB32_Premultiplied);
    red.fill(QColor(255, 0, 0));
    WindowListOverlayModel model;
    model.windows = QList<WindowDescriptor>{minimized, normal};
    model.thumbnails = WindowListOverlayModel::Thumbnails{{minimized.id, red}, {normal.id, red}};
    QStringList events;
    DockPreviewView::Callbacks callbacks;
    callbacks.activate = [&](const WindowDescriptor &w, DockPreviewClick click) {
        events.append(w.title + (click == DockPreviewClick::primary ? " primary" : " secondary"));
    };
    callbacks.hoverWindow = [&](const WindowDescriptor &w, bool in) { events.append(w.title + (in ? " in" : " out")); };
    DockPreviewCardEnvironment environment;
    environment.rootPixels = true;
    auto *view = new DockPreviewView(model, nullptr, callbacks, {}, {}, std::nullopt, environment);
    const Rect root{300, 400, 450, 220};
    std::unique_ptr<OverlayPanel> panel = OverlayPanelFactory::make(*overlays, true, 101);
    panel->setContentWidget(view);
    panel->setFrame(cocoa(root));
    panel->setAlphaValue(0);
    LayerHost host(*panel, scheduler, Platform::DisplayLink::fallbackFramesPerSecond);
    OverlayPanelAnimationDriver driver(scheduler);
    panel->orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return showing(panel->windowNumber()) && view->isVisible(); }));

    // The cards lie in root pixels whatever Qt's scale: the header and a 1-pixel separator (35),
    // the strip's padding (12 across, 10 down), the card's own (4 down), 208x126 wells 10 apart,
    // which the 416x252 thumbnails fill. Qt's logical pixels can put an edge one device pixel off.
    DockPreviewCard &first = *view->card(minimized.id);
    DockPreviewCard &second = *view->card(normal.id);
    const QRect firstWell(312, 449, 208, 126);
    const QRect secondWell = firstWell.translated(218, 0);
    const QPoint firstCentre(416, 512);
    const QPoint secondCentre(634, 512);
    const double ratio = view->devicePixelRatioF();
    for (const auto &[card, well] : {std::pair{&first, firstWell}, std::pair{&second, secondWell}}) {
        const QRectF mapped(QPointF(card->mapTo(view, card->previewRect().topLeft() / ratio)) * ratio,
                            card->previewRect().size());
        const QRectF expected = well.translated(-300, -400); // from the panel's top left
        EXPECT_LE(std::abs(mapped.left() - expected.left()), 1) << card->displayTitle().toStdString();
        EXPECT_LE(std::abs(mapped.top() - expected.top()), 1) << card->displayTitle().toStdString();
    }
    const QRgb opaqueRed = qRgb(255, 0, 0);
    EXPECT_NE(rootPixel(firstCentre.x(), firstCentre.y()), opaqueRed) << "alpha 0 shows nothing yet";
    bool faded = false;
    driver.fade(host, 1, 0.14, [&] { faded = true; });
    ASSERT_TRUE(pumpUntil([&] { return faded; }));
    EXPECT_TRUE(pumpUntil([&] {
        return rootPixel(firstCentre.x(), firstCentre.y()) == opaqueRed
            && rootPixel(secondCentre.x(), secondCentre.y()) == opaqueRed;
    }));
    for (const QRect &well : {firstWell, secondWell}) {
        for (const QPoint inside : {well.topLeft() + QPoint(8, 8), well.bottomRight() - QPoint(8, 8)})
            EXPECT_EQ(rootPixel(inside.x(), inside.y()), opaqueRed) << inside.x() << "," << inside.y();
        for (const QPoint outside : {well.topLeft() - QPoint(3, 0), well.topLeft() - QPoint(0, 3),
                                     well.bottomRight() + QPoint(3, 0), well.bottomRight() + QPoint(0, 3)})
            EXPECT_NE(rootPixel(outside.x(), outside.y()), opaqueRed) << outside.x() << "," << outside.y();
    }

    // Hover reports entering and leaving.
    ASSERT_TRUE(pointerReaches(first, firstCentre));
    ASSERT_TRUE(pumpUntil([&] { return events.contains(minimized.title + " in"); }));
    pointerTo(QPoint(100, 100));
    ASSERT_TRUE(pumpUntil([&] { return events.contains(minimized.title + " out"); }));
    events.clear();

    // The right press on the minimized card acts once, on release.
    ASSERT_TRUE(pointerReaches(first, firstCentre));
    events.clear(); // the hover in
    button(3, true);
    ASSERT_TRUE(pumpUntil([&] { return first.isPressed(); }));
    EXPECT_TRUE(events.isEmpty()) << "nothing on the press";
    button(3, false);
    ASSERT_TRUE(pumpUntil([&] { return events.contains(minimized.title + " secondary"); }));

    // Pressed on one card, released on the other: nothing. Then a left click on the normal card,
    // and a right-click on it, which does nothing either; a last left click marks the end.
    button(3, true);
    pointerTo(secondCentre);
    ASSERT_TRUE(pumpUntil([&] { return QCursor::pos() == logical(secondCentre); }));
    button(3, false);
    clickAt(second, secondCentre, 1);
    ASSERT_TRUE(pumpUntil([&] { return events.contains(normal.title + " primary"); }));
    clickAt(second, secondCentre, 3);
    clickAt(first, firstCentre, 1);
    ASSERT_TRUE(pumpUntil([&] { return events.contains(minimized.title + " primary"); }));
    QStringList clicks;
    for (const QString &event : std::as_const(events))
        if (event.endsWith(QStringLiteral("primary")) || event.endsWith(QStringLiteral("secondary")))
            clicks.append(event);
    EXPECT_EQ(clicks,
              (QStringList{minimized.title + " secondary", normal.title + " primary", minimized.title + " primary"}));
    host.close();
}

TEST_F(X11DockPreviewTest, TheFileManagersDiskRowsLieInRootPixelsAndTakeClicksThere)
{
    VirtualScheduler clock;
    SimVolumes volumes{&clock};
    for (const QString &name : {QStringLiteral("Alpha"), QStringLiteral("Beta")})
        volumes.mount(SimVolumes::removableVolume(QStringLiteral("/media/me/") + name, name, name + "-uuid"));
    auto disks = FinderDiskController::create(volumes, clock);
    disks->refresh(false);
    ASSERT_EQ(disks->disks().size(), 2);

    WindowListOverlayModel model;
    QStringList events;
    DockPreviewView::Callbacks callbacks;
    callbacks.ejectDisk = [&](const FinderDisk &disk) { events.append(disk.name + " eject"); };
    callbacks.openDisk = [&](const FinderDisk &disk) { events.append(disk.name + " open"); };
    DockPreviewCardEnvironment environment;
    environment.rootPixels = true;
    auto *view = new DockPreviewView(model, nullptr, callbacks, {}, disks, QStringLiteral("Files"), environment);
    const Rect root{300, 300, 320, 245};
    std::unique_ptr<OverlayPanel> panel = OverlayPanelFactory::make(*overlays, true, 101);
    panel->setContentWidget(view);
    panel->setFrame(cocoa(root));
    panel->orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return showing(panel->windowNumber()) && view->isVisible(); }));
    ASSERT_NE(view->diskSection(), nullptr);
    ASSERT_EQ(view->diskSection()->rows().size(), 2);

    // Without windows the header keeps 34; then the divider (1), the disks' header (30) and 60
    // a row, each row's 30-wide eject button 12 in from the right edge, centred in its row. Qt's
    // logical pixels can put an odd edge one device pixel off at each of the three levels down.
    const double ratio = view->devicePixelRatioF();
    for (qsizetype i = 0; i < 2; ++i) {
        FinderDiskButton &eject = view->diskSection()->rows()[i]->ejectButton();
        const QPointF mapped = QPointF(eject.mapTo(view, QPoint())) * ratio;
        EXPECT_LE(std::abs(mapped.x() - 278), 2) << i;
        EXPECT_LE(std::abs(mapped.y() - (34 + 1 + 30 + 60 * double(i) + 15)), 2) << i;
        EXPECT_LE(std::abs(eject.width() * ratio - 30), 1) << i;
    }

    // The second row's eject button, then its name, at their root positions.
    const QPoint eject(300 + 278 + 15, 300 + 34 + 1 + 30 + 60 + 30);
    clickAt(view->diskSection()->rows()[1]->ejectButton(), eject, 1);
    ASSERT_TRUE(pumpUntil([&] { return !events.isEmpty(); }));
    const QPoint name(300 + 12 + 30 + 10 + 20, 300 + 34 + 1 + 30 + 30);
    clickAt(view->diskSection()->rows()[0]->openButton(), name, 1);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList{QStringLiteral("Beta eject"), QStringLiteral("Alpha open")}));
    panel->orderOut();
}

} // namespace
} // namespace Vorazar
