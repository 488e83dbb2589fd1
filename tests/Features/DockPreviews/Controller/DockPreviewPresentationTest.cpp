/*
 * Checks the panel side of the previews: fading, resizing, handing over from one application to
 * the next and remembering how far the strip was scrolled. A test calls present() and hide() and
 * reads the outcome from the panel, its view and the recorded animations. With the recording
 * driver a fade is only noted and ends at completeFades(), so a test can look at the state in
 * mid-fade. The timing fixture passes no driver and lets the fades run on the virtual clock
 * instead.
 */
#include "Features/DockPreviews/Controller/DockPreviewPresentation.h"

#include "Features/DockPreviews/Controller/DockPreviewTestWindows.h"

#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/DockPreviews/DockPreviewAnimationDriving.h"
#include "Features/DockPreviews/Views/DockPreviewView.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Shared/VirtualScheduler.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// The presentation on Sim panels, its fades and resizes recorded (or, where timing matters, run
// on the virtual clock).
class DockPreviewPresentationTest : public ::testing::Test {
protected:
    // With recording off the driver stays null, so tests on that path must not touch it and have
    // to advance the scheduler instead.
    explicit DockPreviewPresentationTest(bool recording = true)
    {
        if (recording)
            driver = std::make_shared<RecordingDockPreviewAnimationDriver>();
        // Reduced motion is asked for through a callback, so a test can switch it on after the
        // presentation has been built.
        presentation = std::make_unique<DockPreviewPresentation>(
            nullptr, DockPreviewPresentation::System{scheduler, 60, [this] { return reduceMotion; }},
            [this] {
                // Counts each panel before handing over to the default factory; the counter is how
                // tests tell a reused panel from a new one.
                ++panelsMade;
                return DockPreviewPresentation::defaultPanelFactory(overlays)();
            },
            driver);
        presentation->didHide = [this] { ++hides; };
    }
    // The presentation goes first because its callbacks change members of this fixture.
    ~DockPreviewPresentationTest() override { presentation.reset(); }

    void present(const QList<WindowDescriptor> &windows, int pid, Rect frame = {100, 100, 450, 220},
                 bool animate = false)
    {
        presentation->present(windows, pid, frame, {}, animate);
    }

    // Scrolls the current panel's strip as the user would.
    void scrollTo(int x)
    {
        // A scroll bar clamps its value to its range, and the range is known only after layout.
        // The view is therefore sized, shown and settled before the value is set; otherwise the
        // 200 could be cut down to 0.
        DockPreviewView *view = presentation->view();
        ASSERT_NE(view, nullptr);
        view->resize(int(presentation->frame().width()), int(presentation->frame().height()));
        view->show();
        settle();
        view->strip()->horizontalScrollBar()->setValue(x);
        settle();
    }

    // Triggers the card's accessibility action that carries its close label, so no click position
    // is needed. If no action matches, nothing happens, so a test that expects silence also needs
    // a case that does get through.
    static void closeCard(DockPreviewCard &card)
    {
        for (const auto &action : card.accessibilityActions())
            if (action.name == card.closeLabel())
                action.perform();
    }

    // Handling one event can post another, as layout does, so a single pass may stop too early.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }

    VirtualScheduler scheduler{1.0};
    SimDesktop desktop{&scheduler};
    SimOverlayWindows overlays{desktop, scheduler};
    std::shared_ptr<RecordingDockPreviewAnimationDriver> driver;
    bool reduceMotion = false;
    int panelsMade = 0;
    int hides = 0;
    std::unique_ptr<DockPreviewPresentation> presentation;
};

TEST_F(DockPreviewPresentationTest, AFirstShowFadesInOnTheLevel101Panel)
{
    present(dockPreviewTestWindows(1, 1, 2), 1);
    EXPECT_TRUE(presentation->isVisible());
    EXPECT_EQ(presentation->panel().level(), 101);
    EXPECT_FALSE(presentation->panel().ignoresMouseEvents());
    EXPECT_TRUE(presentation->acceptsPointerInput());
    // The recorder has noted the fade but not run it, so the alpha is still at its starting value
    // while the target is 1.
    EXPECT_EQ(presentation->panel().alphaValue(), 0);
    ASSERT_EQ(driver->fades.size(), 1);
    EXPECT_EQ(driver->fades[0].alpha, 1);
    EXPECT_DOUBLE_EQ(driver->fades[0].duration, 0.14);
    EXPECT_EQ(presentation->model().windows.value().size(), 2);
    EXPECT_EQ(panelsMade, 1);
}

TEST_F(DockPreviewPresentationTest, TheFadeStartsFromAPanelWithEveryCardAndItsCachedThumbnail)
{
    const auto windows = dockPreviewTestWindows(1, 1, 3);
    QImage cached(416, 256, QImage::Format_ARGB32_Premultiplied);
    cached.fill(Qt::magenta);
    const QHash<QString, QImage> thumbnails{{windows[0].id, cached}, {windows[2].id, cached}};
    // The middle window has no entry on purpose: an empty thumbnail on the second card shows that
    // images are matched by window id and not by position.
    presentation->present(windows, 1, {100, 100, 700, 220}, thumbnails, false);
    // Nothing has turned since: this is what the first frame draws.
    ASSERT_EQ(driver->fades.size(), 1);
    EXPECT_EQ(presentation->panel().alphaValue(), 0);
    const QList<DockPreviewCard *> cards = presentation->view()->cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_FALSE(cards[0]->content().thumbnail.isNull());
    EXPECT_TRUE(cards[1]->content().thumbnail.isNull());
    EXPECT_FALSE(cards[2]->content().thumbnail.isNull());
}

TEST_F(DockPreviewPresentationTest, TheShownApplicationResizesOver018sWhenAnimatedElseJumps)
{
    const auto windows = dockPreviewTestWindows(1, 1, 2);
    present(windows, 1);
    const Rect wider{100, 100, 680, 220};
    present(windows, 1, wider, true);
    ASSERT_EQ(driver->resizes.size(), 1);
    EXPECT_DOUBLE_EQ(driver->resizes[0].duration, 0.18);
    EXPECT_EQ(driver->resizes[0].frame, wider);

    const Rect narrower{100, 100, 300, 220};
    // Without animation the frame is set directly, so the number of recorded resizes stays at one,
    // even though the earlier resize was never completed.
    present(windows, 1, narrower, false);
    EXPECT_EQ(driver->resizes.size(), 1);
    EXPECT_EQ(presentation->frame(), narrower);
    EXPECT_EQ(driver->fades.size(), 1) << "an update does not fade in again";
    EXPECT_EQ(panelsMade, 1);
}

TEST_F(DockPreviewPresentationTest, ReturningWithinTheSwitchAdoptsTheOutgoingPanelWithItsOffset)
{
    present(dockPreviewTestWindows(1, 1, 6), 1);
    // Kept to compare panel identity later, when the same panel is expected to come back.
    OverlayPanel *first = &presentation->panel();
    scrollTo(200);
    ASSERT_EQ(presentation->contentOffset(), 200);

    present(dockPreviewTestWindows(2, 1, 2), 2);
    EXPECT_NE(&presentation->panel(), first);
    EXPECT_EQ(presentation->outgoingPanels(), QList<OverlayPanel *>{first});
    EXPECT_TRUE(first->ignoresMouseEvents());
    // The old panel fades out while the new one fades in, both over 0.18 s.
    ASSERT_EQ(driver->fades.size(), 3);
    // Entry 0 is the fade-in of the first show, entry 1 takes the old panel out and entry 2 brings
    // the new one in.
    EXPECT_EQ(driver->fades[1].alpha, 0);
    EXPECT_DOUBLE_EQ(driver->fades[1].duration, 0.18);
    EXPECT_EQ(driver->fades[2].alpha, 1);
    EXPECT_DOUBLE_EQ(driver->fades[2].duration, 0.18);

    OverlayPanel *second = &presentation->panel();
    const std::uint32_t secondNumber = second->windowNumber();
    // The first panel's fade-out has not ended, so the panel is still there to be taken back,
    // scroll position included. The second panel becomes the outgoing one, and no third panel is
    // made.
    present(dockPreviewTestWindows(1, 1, 6), 1);
    EXPECT_EQ(&presentation->panel(), first) << "adopted";
    EXPECT_EQ(presentation->contentOffset(), 200);
    EXPECT_FALSE(first->ignoresMouseEvents());
    EXPECT_EQ(presentation->outgoingPanels(), QList<OverlayPanel *>{second});
    EXPECT_EQ(driver->fades.last().alpha, 1);
    EXPECT_DOUBLE_EQ(driver->fades.last().duration, 0.18);
    EXPECT_EQ(panelsMade, 2);

    // The first panel's abandoned fade-out finds nothing to do; B's finishes it.
    driver->completeFades();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(overlays.stackingOrder(), QList<std::uint32_t>{first->windowNumber()}) << "B's panel went";
    EXPECT_NE(secondNumber, 0u);
    EXPECT_EQ(presentation->outgoingPanelCount(), 0);
    // Passing from one application to another is not a hide, so the callback stays silent
    // throughout.
    EXPECT_EQ(hides, 0);
}

TEST_F(DockPreviewPresentationTest, ADisjointListResetsTheOffsetAndOneSharedWindowKeepsIt)
{
    present(dockPreviewTestWindows(1, 1, 6), 1);
    scrollTo(200);
    present(dockPreviewTestWindows(1, 3, 6), 1); // shares windows 3 to 6
    EXPECT_EQ(presentation->contentOffset(), 200);
    // The comparison is with the list shown just before, windows 3 to 8, and not with the first
    // one: window 8 was not among windows 1 to 6, yet it is enough to keep the offset.
    present(dockPreviewTestWindows(1, 8, 1) + dockPreviewTestWindows(1, 20, 5), 1); // shares window 8 only
    EXPECT_EQ(presentation->contentOffset(), 200);
    // Windows 30 to 35 share nothing with the list before, so the strip starts at the beginning
    // again.
    present(dockPreviewTestWindows(1, 30, 6), 1);
    EXPECT_EQ(presentation->contentOffset(), 0);
}

TEST_F(DockPreviewPresentationTest, AnOffsetIsRestoredAfterHidingUntilSixteenOthersWereRemembered)
{
    present(dockPreviewTestWindows(1, 1, 6), 1);
    scrollTo(200);
    presentation->hide(false, true);
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(presentation->rememberedOffset(1), 200);

    // The offset was stored under the process when the panel was hidden. It is used again because
    // windows 6 to 8 overlap the remembered 1 to 6 in one window.
    present(dockPreviewTestWindows(1, 6, 3), 1); // window 6 still listed
    EXPECT_EQ(presentation->contentOffset(), 200);
    presentation->hide(false, true);
    present(dockPreviewTestWindows(1, 40, 3), 1); // none of them
    EXPECT_EQ(presentation->contentOffset(), 0);
    presentation->hide(false, true);

    present(dockPreviewTestWindows(1, 1, 6), 1);
    scrollTo(200);
    presentation->hide(false, true);
    // Processes 2 to 16 are fifteen entries, and process 1 makes sixteen, which still fit. Process
    // 17 would be the seventeenth, so the oldest entry, process 1, is dropped.
    for (int pid = 2; pid <= 16; ++pid) {
        present(dockPreviewTestWindows(pid, 1, 1), pid);
        presentation->hide(false, true);
    }
    EXPECT_EQ(presentation->rememberedOffset(1), 200) << "fifteen others";
    present(dockPreviewTestWindows(17, 1, 1), 17);
    presentation->hide(false, true);
    EXPECT_EQ(presentation->rememberedOffset(1), std::nullopt);
    EXPECT_EQ(presentation->rememberedProcesses().size(), 16);
    // The windows are the same as before, so the zero offset comes from the dropped entry alone.
    present(dockPreviewTestWindows(1, 1, 6), 1);
    EXPECT_EQ(presentation->contentOffset(), 0);
}

TEST_F(DockPreviewPresentationTest, ReducedMotionNeitherFadesNorResumes)
{
    reduceMotion = true;
    present(dockPreviewTestWindows(1, 1, 2), 1);
    EXPECT_EQ(presentation->panel().alphaValue(), 1);
    present(dockPreviewTestWindows(2, 1, 2), 2);
    EXPECT_EQ(presentation->outgoingPanelCount(), 0);
    // A resumable fade is requested, but with reduced motion the panel hides at once, which leaves
    // nothing to cancel.
    presentation->hide(true, true);
    EXPECT_FALSE(presentation->isVisible());
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(presentation->cancelDismissal());
    EXPECT_TRUE(driver->fades.isEmpty());
}

TEST_F(DockPreviewPresentationTest, AFinalDismissalIgnoresThePointerAndCannotBeResumed)
{
    present(dockPreviewTestWindows(1, 1, 2), 1);
    presentation->hide(true, true);
    EXPECT_TRUE(presentation->isDismissing());
    presentation->hide(true, false); // made final; the running fade goes on
    EXPECT_TRUE(presentation->panel().ignoresMouseEvents());
    EXPECT_FALSE(presentation->cancelDismissal());
    // One fade-in from the show and one fade-out; making the dismissal final does not start
    // another.
    EXPECT_EQ(driver->fades.size(), 2);
    driver->completeFades();
    EXPECT_FALSE(presentation->isVisible());
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(presentation->panel().ignoresMouseEvents()) << "ready for the next show";
    EXPECT_TRUE(presentation->model().windows.value().isEmpty());
}

TEST_F(DockPreviewPresentationTest, TemporaryUnhidingNeedsAListedWindow)
{
    // Nothing has been presented yet, so taking back a hide must not bring up an empty panel.
    presentation->setTemporarilyHidden(false);
    EXPECT_FALSE(presentation->isVisible());
    present(dockPreviewTestWindows(1, 1, 2), 1);
    // This hide keeps the list, which is why the panel can return without being presented again.
    presentation->setTemporarilyHidden(true);
    EXPECT_FALSE(presentation->isVisible());
    presentation->setTemporarilyHidden(false);
    EXPECT_TRUE(presentation->isVisible());
}

TEST_F(DockPreviewPresentationTest, CardsOfAnOutgoingPanelReachNoCallback)
{
    QStringList closed;
    presentation->close = [&](const WindowDescriptor &w) { closed.append(w.id); };
    const auto windows = dockPreviewTestWindows(1, 1, 2);
    present(windows, 1);
    DockPreviewView *old = presentation->view();
    ASSERT_NE(old, nullptr);
    present(dockPreviewTestWindows(2, 1, 2), 2);
    // The old view can still be used because its fade-out was only recorded and has not been
    // completed.
    ASSERT_NE(old->card(windows[0].id), nullptr);
    closeCard(*old->card(windows[0].id));
    EXPECT_TRUE(closed.isEmpty());
    // The same action on the current panel does arrive, which proves that the silence above comes
    // from the panel being outgoing.
    closeCard(*presentation->view()->card(dockPreviewTestWindow(2, 1).id));
    EXPECT_EQ(closed, QStringList{dockPreviewTestWindow(2, 1).id});
}

// Runs the same fixture without a recording driver, so fades take their real length on the virtual
// clock.
class DockPreviewPresentationTimingTest : public DockPreviewPresentationTest {
protected:
    DockPreviewPresentationTimingTest()
        : DockPreviewPresentationTest(false)
    {
    }
};

TEST_F(DockPreviewPresentationTimingTest, AResumableFadeComesBackWithinItsTimeAndNotAfter)
{
    present(dockPreviewTestWindows(1, 1, 2), 1);
    // The first fade-in lasts 0.14 s, so 0.2 s is enough to finish it.
    scheduler.advance(0.2);
    ASSERT_EQ(presentation->panel().alphaValue(), 1);

    presentation->hide(true, true);
    scheduler.advance(0.1);
    EXPECT_TRUE(presentation->cancelDismissal());
    // Goes well past the moment when the cancelled fade would have ended, to show that its end no
    // longer hides the panel.
    scheduler.advance(0.3);
    EXPECT_TRUE(presentation->isVisible());
    EXPECT_EQ(presentation->panel().alphaValue(), 1);
    EXPECT_EQ(hides, 0);

    presentation->hide(true, true);
    // This time the fade is left to finish, which it does within 0.2 s. The hide is then reported
    // once, and resuming comes too late.
    scheduler.advance(0.2);
    EXPECT_FALSE(presentation->isVisible());
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(presentation->cancelDismissal());
}

} // namespace
} // namespace Vorazar
