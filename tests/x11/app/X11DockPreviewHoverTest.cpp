/*
 * Drives the Dock preview from real pointer motion to real windows: two X clients get task buttons
 * in tint2, XTest moves the pointer onto a button, and the tests wait until the controller reports
 * the preview of that client's process. SetUp starts the compositor, the clients and the panel,
 * waits for the buttons, and only then starts the pointer service. What happens on the X server
 * arrives later than the call that causes it, so the tests poll with runUntil between steps.
 * hoverClients keeps the xterm at index 0 and the xclock at index 1, and both tests rely on that
 * order.
 */
#include "x11/X11Shown.h"
#include "x11/app/X11AppWindowFixture.h"
#include "x11/overlays/X11TestColours.h"

#include "Core/Input/AppControllerLifecycleService.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Previews/WindowListOverlayModel.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Features/AppExpose/AppExposeController.h"
#include "Features/DockPreviews/Controller/DockPreviewController.h"
#include "Features/DockPreviews/Controller/DockPreviewPresentation.h"
#include "Features/DockPreviews/DockHitTesterInterface.h"
#include "Features/DockPreviews/Views/DockPreviewCard.h"
#include "Features/DockPreviews/Views/DockPreviewView.h"

#include <QColor>
#include <QImage>

#include <xcb/xcb.h>

#include <vector>

using namespace Vorazar;

namespace {

// The Dock preview over tint2's task buttons on the shared desktop: openbox, xcompmgr, a blue
// xterm and an xclock, the pointer moved with XTest and the application's pointer service
// listening.
class X11DockPreviewHoverTest : public X11AppWindowFixture {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, because the cast to DockPreviewController below succeeds only
        // with the real preview.
        withOverlayWindows = true;
        X11AppWindowFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before the desktop and the controller are used.
        if (HasFatalFailure())
            return;
        if (const auto compositor = desktop().startCompositor(); !compositor)
            FAIL() << compositor.error().toStdString();
        // The sleep prints nothing and keeps the xterm open for ten minutes, so its area stays the
        // plain blue that the thumbnail check looks for.
        auto term = desktop().startClient(QStringLiteral("xterm"),
                                          {QStringLiteral("-bg"), QColor(blue).name(), QStringLiteral("-geometry"),
                                           QStringLiteral("50x15+120+120"), QStringLiteral("-e"),
                                           QStringLiteral("sleep"), QStringLiteral("600")});
        ASSERT_TRUE(term) << term.error().toStdString();
        hoverClients.push_back(*term);
        // The input resource tells the window manager that the xclock accepts focus. The first
        // test needs that, as it waits for the xclock to become the active window.
        auto clock = desktop().startClient(QStringLiteral("xclock"),
                                           {QStringLiteral("-geometry"), QStringLiteral("150x150+700+120"),
                                            QStringLiteral("-xrm"), QStringLiteral("XClock.input: true")});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        hoverClients.push_back(*clock);
        ASSERT_TRUE(desktop().startPanel());
        // restOn dereferences taskButton without a check, so no test may begin before both buttons
        // have a geometry.
        ASSERT_TRUE(runUntil([&] { return taskButton(term->window) && taskButton(clock->window); }))
            << "tint2 advertised no button for every client";
        preview = dynamic_cast<DockPreviewController *>(&controller->dockPreview());
        ASSERT_NE(preview, nullptr) << "the real Dock preview where there are overlay windows";
        controller->mouseInteractions().start();
    }

    void TearDown() override
    {
        // The pointer's place outlives a test on the shared desktop. Leaving it on a button would
        // start the next test with a hover nobody asked for.
        pointerTo({700, 400});
        // TearDown also runs after a SetUp that failed early, when there may be no controller.
        // hoverClients likewise holds only the clients that did start.
        if (controller)
            controller->mouseInteractions().stop();
        (void)desktop().stopPanel();
        for (const auto &client : hoverClients)
            (void)desktop().killClient(client);
        (void)desktop().stopCompositor();
        // The base goes last, as the steps above still use the controller and the desktop.
        X11AppWindowFixture::TearDown();
    }

    // The client's task button in root coordinates.
    std::optional<Rect> taskButton(xcb_window_t window)
    {
        // The property holds x, y, width and height. A missing property, another count of values
        // or a zero size all mean that there is no button to point at yet.
        const auto values = x().property32(window, x().ewmh()->_NET_WM_ICON_GEOMETRY, XCB_ATOM_CARDINAL);
        if (!values || values->size() != 4 || (*values)[2] == 0 || (*values)[3] == 0)
            return std::nullopt;
        // Property words are unsigned, but a position may be negative: the word 4294967286 has to
        // be read as -10, which the cast to a signed 32-bit integer does.
        return Rect(double(std::int32_t((*values)[0])), double(std::int32_t((*values)[1])), double((*values)[2]),
                    double((*values)[3]));
    }

    void pointerTo(QPoint root)
    {
        // A detail of 0 makes the motion absolute, so the two coordinates are a place on the root
        // window and not a distance.
        xcb_test_fake_input(x().xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), std::int16_t(root.x()),
                            std::int16_t(root.y()), 0);
        // xcb only queues the request; without the flush the pointer could stay where it is while
        // a test waits for the hover.
        x().flush();
    }
    void restOn(xcb_window_t window)
    {
        // Read anew on each call, so a button that tint2 has moved is still hit. The centre is cut
        // to whole pixels: x 10 and width 25 give 22.5, which becomes 22.
        const Rect button = *taskButton(window);
        pointerTo(QPoint(int(button.midX()), int(button.midY())));
    }

    bool shows(std::int32_t pid)
    {
        // A panel that is fading out may still be visible with the same process, so a dismissal
        // under way does not count as showing.
        return preview->isVisible() && preview->hoveredProcessIdentifier() == pid && !preview->isDismissing();
    }

    std::vector<X11TestClient> hoverClients;
    // Belongs to the controller; null until SetUp has reached the cast.
    DockPreviewController *preview = nullptr;
};

TEST_F(X11DockPreviewHoverTest, RestingOnAButtonShowsItsCardsAndAClickActivatesTheWindow)
{
    const X11TestClient term = hoverClients[0];
    const X11TestClient clock = hoverClients[1];
    // The xclock is made active first, so that the xterm becoming active later can only be the
    // result of the click on its card.
    ASSERT_TRUE(
        desktop().run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(clock.window)}));
    ASSERT_TRUE(runUntil([&] { return activeWindow() == clock.window; }));

    // The xterm's panel: level 101 above its button, one card, a blue thumbnail.
    restOn(term.window);
    ASSERT_TRUE(runUntil([&] { return shows(term.pid); }, std::chrono::seconds(60)));
    DockPreviewPresentation &presentation = preview->presentation();
    EXPECT_EQ(presentation.panel().level(), 101);
    // The button is converted from root coordinates, where y grows downwards, to the panel's,
    // where y grows upwards. Above the button therefore means a lower edge at or over the button's
    // maxY.
    const Rect button = controller->windowManager().screenGeometry().cocoaRect(*taskButton(term.window));
    EXPECT_GE(preview->frame().minY(), button.maxY()) << "above the bottom panel";
    ASSERT_EQ(presentation.model().windows.value().size(), 1);
    // Kept for later: the same id finds the card again after the panel has gone and come back.
    const QString cardID = presentation.model().windows.value().first().id;
    ASSERT_TRUE(runUntil(
        [&] {
            // The lookup gives a null image until the capture has arrived. Asking for more than
            // half blue leaves room for the parts of the window that are not background.
            const QImage thumbnail = presentation.model().thumbnails.value().value(cardID);
            return !thumbnail.isNull() && colourShare(thumbnail, blue) > 0.5;
        },
        std::chrono::seconds(60)))
        << "a blue thumbnail";
    ASSERT_TRUE(runUntil([&] { return x11WindowShows(x(), presentation.panel().windowNumber()); }));

    // Away: the panel goes.
    pointerTo({700, 420});
    ASSERT_TRUE(runUntil([&] { return !preview->isVisible(); }, std::chrono::seconds(60)));

    // Back, onto the card and a click: the xterm comes forward and the panel fades.
    restOn(term.window);
    ASSERT_TRUE(runUntil([&] { return shows(term.pid); }, std::chrono::seconds(60)));
    DockPreviewView *view = presentation.view();
    ASSERT_NE(view, nullptr);
    // The view can be there before its card, so the null check has to come before the visibility
    // check.
    ASSERT_TRUE(runUntil([&] { return view->card(cardID) && view->card(cardID)->isVisible(); }));
    DockPreviewCard *card = view->card(cardID);
    // The card's parts are in root points; Qt's global points go to root pixels.
    const QPoint centre = rootPoint(card->mapToGlobal(card->previewRect().center() / card->rootScale()).toPoint());
    pointerTo(centre);
    // The click waits until Qt has seen the pointer enter the card; sent earlier, it could
    // overtake the hover.
    ASSERT_TRUE(runUntil([&] { return card->underMouse(); }, std::chrono::seconds(30)));
    click(centre);
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term.window; }, std::chrono::seconds(30)));
    ASSERT_TRUE(runUntil([&] { return !preview->isVisible(); }, std::chrono::seconds(30)));

    // Onto the xclock's button while the xterm's panel shows: the xclock's panel replaces it.
    pointerTo({700, 420});
    restOn(term.window);
    ASSERT_TRUE(runUntil([&] { return shows(term.pid); }, std::chrono::seconds(60)));
    // Taken while the xterm's panel is still the current one; after the switch the presentation
    // answers with the xclock's panel.
    const std::uint32_t termPanel = presentation.panel().windowNumber();
    restOn(clock.window);
    ASSERT_TRUE(runUntil([&] { return shows(clock.pid); }, std::chrono::seconds(60)));
    EXPECT_NE(presentation.panel().windowNumber(), termPanel) << "a new panel for the xclock";
    // The old window is asked for at the X server by its number, since the presentation no longer
    // refers to it.
    ASSERT_TRUE(runUntil([&] { return !x11WindowShows(x(), termPanel); }, std::chrono::seconds(30)))
        << "the xterm's panel faded out";
}

// X11 has no App Exposé: the companion starts but watches nothing, the Dock hit tester's flag
// stays down, and the Dock preview works as before.
TEST_F(X11DockPreviewHoverTest, TheAppExposeCompanionWatchesNothingAndThePreviewStillShows)
{
    auto *companion = dynamic_cast<AppExposeController *>(&controller->appExpose());
    ASSERT_NE(companion, nullptr) << "the real companion where there are overlay windows";
    companion->start();
    EXPECT_FALSE(companion->isMonitoring()) << "no polling timer";
    // Tells a feature switched off in the settings, which would also explain the missing
    // monitoring, from one the system does not offer.
    EXPECT_TRUE(companion->featureEnabled()) << "its settings are on; only the system lacks App Exposé";

    const X11TestClient term = hoverClients[0];
    restOn(term.window);
    ASSERT_TRUE(runUntil([&] { return shows(term.pid); }, std::chrono::seconds(60)));
    // Checked again after a preview has shown, as the hover could have raised the flag or started
    // the companion.
    EXPECT_FALSE(controller->dockHitTester().isApplicationExposeActive());
    EXPECT_FALSE(companion->isMonitoring());
    EXPECT_FALSE(companion->isPanelVisible());
    companion->stop();
}

} // namespace
