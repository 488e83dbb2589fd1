/*
 * Drives a dock preview controller through showing, preparing, closing, activating and hiding, and
 * checks what it displays and what it asks of its surroundings. The fixture hands the controller
 * callbacks that read and write the fixture's own members, so a test scripts the window table or a
 * refusal by setting a member and then looks at the recorded lists. Two things move only on
 * request: delays pass when the scheduler is advanced, and fades end when the driver is told to
 * complete them. Each test calls make() before it uses the controller.
 */
#include "Features/DockPreviews/Controller/DockPreviewController.h"

#include "Features/DockPreviews/Controller/DockPreviewTestWindows.h"

#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Previews/WindowFullPreviewController.h"
#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/DockPreviews/Controller/DockPreviewPresentation.h"
#include "Features/DockPreviews/DockPreviewAnimationDriving.h"
#include "Features/DockPreviews/FinderDiskController.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Platform/Sim/SimVolumes.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// The one process that the environment reports as the file manager. It has no entry in the window
// table, so its window list is empty.
constexpr std::int32_t fileManagerPid = 50;

// The controller on Sim panels with a scripted window table, its fades recorded, on the
// virtual clock.
class DockPreviewControllerTest : public ::testing::Test {
protected:
    // The visible frame leaves 80 units free at the bottom and 900 - 875 = 25 at the top, and the
    // dock item at y 10 to 70 lies in the bottom strip. Process 1 starts with two windows and
    // process 2 with one.
    DockPreviewControllerTest()
    {
        screen.displayID = 1;
        screen.frame = Rect(0, 0, 1440, 900);
        screen.visibleFrame = Rect(0, 80, 1440, 795);
        volumes.setFileManager(QStringLiteral("org.example.files"), QStringLiteral("Files"));
        apps.insert(1, {dockPreviewTestWindow(1, 1), dockPreviewTestWindow(1, 2)});
        apps.insert(2, {dockPreviewTestWindow(2, 1)});
    }
    // The controller goes first, while the scheduler, the preferences and the lists that its
    // callbacks reach through this still exist.
    ~DockPreviewControllerTest() override { controller.reset(); }

    // Builds the controller and all it depends on from the fixture's members. Because this is not
    // done in the constructor, a test can set preferences beforehand, and the preparation test can
    // build a new controller for each case.
    void make()
    {
        auto presentation =
            std::make_unique<DockPreviewPresentation>(nullptr, DockPreviewPresentation::System{scheduler, 60, {}},
                                                      DockPreviewPresentation::defaultPanelFactory(overlays), driver);
        DockPreviewController::Environment environment;
        // Logs the time of each read, so tests can check both how often and when the list was
        // fetched. A process missing from the table yields an empty list.
        environment.windowsForProcess = [this](std::int32_t pid) {
            reads.append(scheduler.now());
            return apps.value(pid);
        };
        // Only records the request. The window stays in the table until the test removes it, which
        // is how a close that does not take effect is played out.
        environment.closeWindow = [this](const WindowDescriptor &w) {
            closes.append(w.id);
            return closeSucceeds;
        };
        // The call is recorded before the answer is given, so a refused activation shows up in the
        // list too.
        environment.activate = [this](const WindowDescriptor &w, WindowActivationSpace space,
                                      std::optional<Platform::Screen>) {
            activations.append({w.id, space});
            return activationSucceeds;
        };
        // Waits on the virtual clock, which makes the reads after a close land at exact times.
        environment.refreshDelay = [this](double seconds, std::stop_token token) {
            return scheduler.sleep(seconds, std::move(token));
        };
        environment.uptime = [this] { return scheduler.now(); };
        environment.isFinderProcess = [](std::int32_t pid) { return pid == fileManagerPid; };
        // Counts the attempt and finishes without suspending, so the tests check that loading was
        // started rather than any picture.
        environment.capture = [this](WindowDescriptor) -> QCoro::Task<WindowThumbnailCaptureResult> {
            ++captures;
            co_return WindowThumbnailCaptureResult::unavailable();
        };
        environment.thumbnailRefreshDelay = DockPreviewThumbnailLoader::sleeping(scheduler);
        environment.cachedThumbnails = [](const QList<WindowDescriptor> &) { return QHash<QString, QImage>(); };
        environment.prefetch = [this](QList<WindowDescriptor> windows) -> QCoro::Task<> {
            for (const WindowDescriptor &w : windows)
                prefetched.append(w.id);
            co_return;
        };
        environment.screenAt = [this](Point) { return std::optional<Platform::Screen>(screen); };

        WindowFullPreviewController::Environment previewEnvironment;
        // Neither the cache nor the capture supplies an image, so the tests judge the full preview
        // by its target id.
        previewEnvironment.cachedImage = [](const WindowDescriptor &, Size, double) { return std::optional<QImage>(); };
        previewEnvironment.capture = [](WindowDescriptor, Size, double,
                                        std::stop_token) -> QCoro::Task<std::optional<QImage>> {
            co_return std::nullopt;
        };
        previewEnvironment.placement = [](const WindowDescriptor &w, const std::optional<Platform::Screen> &) {
            return std::optional<Rect>(w.frame);
        };
        previewEnvironment.sleep = [this](double seconds, std::stop_token token) {
            return scheduler.sleep(seconds, std::move(token));
        };
        previewEnvironment.refreshDelay = [this](std::stop_token token) {
            return scheduler.sleep(2, std::move(token));
        };
        auto fullPreview = std::make_unique<WindowFullPreviewController>(
            std::move(previewEnvironment), [this] { return OverlayPanelFactory::make(overlays, false, 100); },
            [this](std::uint32_t) { return std::optional<Platform::Screen>(screen); });

        FinderDiskController::Environment diskEnvironment;
        // The member is read at each call, so a test mounts a disk simply by assigning to it.
        diskEnvironment.mountedDisks = [this] { return mountedDisks; };
        disks = FinderDiskController::create(volumes, scheduler, diskEnvironment);
        // The controller takes over the presentation and the full preview but shares the disk
        // controller, which lets a test ask afterwards whether it is still observing.
        controller = std::make_unique<DockPreviewController>(&preferences, std::move(presentation),
                                                             std::move(environment), disks, std::move(fullPreview));
    }

    void show(std::int32_t pid) { controller->show(pid, dockItem); }
    // Refers to the model behind the panel, so its content follows the next show or close. Tests
    // that need a card after such a change copy it first.
    const QList<WindowDescriptor> &listed() const { return controller->presentation().model().windows.value(); }

    // Declared before the desktop, the overlays and the volumes because they are constructed with
    // it, and members are built in declaration order. The clock starts at 1.0, so the timing tests
    // compare against a saved start time.
    VirtualScheduler scheduler{1.0};
    SimDesktop desktop{&scheduler};
    SimOverlayWindows overlays{desktop, scheduler};
    SimVolumes volumes{&scheduler};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    std::shared_ptr<RecordingDockPreviewAnimationDriver> driver =
        std::make_shared<RecordingDockPreviewAnimationDriver>();
    Platform::Screen screen;
    Rect dockItem{700, 10, 60, 60};
    QHash<std::int32_t, QList<WindowDescriptor>> apps;
    QList<FinderDisk> mountedDisks;
    QList<double> reads;
    QStringList closes;
    QStringList prefetched;
    QList<std::pair<QString, WindowActivationSpace>> activations;
    // These two flags are what the close and activate callbacks answer.
    bool closeSucceeds = true;
    bool activationSucceeds = true;
    int captures = 0;
    std::shared_ptr<FinderDiskController> disks;
    std::unique_ptr<DockPreviewController> controller;
};

TEST_F(DockPreviewControllerTest, AShowListsTheCardsBesideTheItemAndLoadsThumbnails)
{
    make();
    show(1);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(controller->hoveredProcessIdentifier(), 1);
    EXPECT_EQ(dockPreviewTestIDs(listed()), dockPreviewTestIDs(apps.value(1)));
    EXPECT_EQ(controller->presentation().panel().level(), 101);
    const Rect frame = controller->frame();
    // The y axis grows upwards: the item's top edge is at 10 + 60 = 70, and the panel must begin
    // above it.
    EXPECT_GT(frame.minY(), dockItem.maxY()) << "above a bottom Dock";
    // One attempt for each of the two cards, made without advancing the clock.
    EXPECT_EQ(captures, 2);
    EXPECT_TRUE(controller->acceptsPointerInput());
}

TEST_F(DockPreviewControllerTest, TheFileManagerWithoutWindowsOrDisksHidesAtOnceAndOneDiskShowsDisksAlone)
{
    make();
    show(fileManagerPid);
    EXPECT_FALSE(controller->isVisible());
    // The panel is withheld outright; nothing was shown that could fade out.
    EXPECT_TRUE(driver->fades.isEmpty()) << "no fade";

    mountedDisks = {*FinderDisk::make(QStringLiteral("uuid-1"), QUrl::fromLocalFile("/media/me/Stick"), "Stick")};
    show(fileManagerPid);
    EXPECT_TRUE(controller->isVisible());
    // A disk alone is enough to keep the panel up with no window listed. Observing the disks is
    // tied to the panel: it runs while they are shown and ends with the hide.
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(disks->isObserving());
    controller->hide(false, true);
    EXPECT_FALSE(disks->isObserving());

    // Turning the disks off drops them: the next show has nothing to list.
    preferences.dockPreviewFinderDisks = false;
    // The disk is still in mountedDisks, so only the preference can explain the empty result.
    show(fileManagerPid);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(DockPreviewControllerTest, APreparationIsReusedWithin035sForTheSameProcessOnly)
{
    struct Case {
        const char *name;
        std::int32_t shown;
        double wait; // after the preparation; negative: before it ran
        int reads;
    };
    // The count covers both the preparation and the show. At 0.35 s the prepared list is still
    // used, one read; at 0.36 s it has expired and the show reads again. Process 2 cannot use what
    // was prepared for process 1. In the last case the show comes before the queued preparation,
    // which must then add no read of its own.
    const Case cases[] = {
        {"at 0.35 s", 1, 0.35, 1},
        {"at 0.36 s", 1, 0.36, 2},
        {"another process", 2, 0.1, 2},
        {"not run yet", 1, -1, 1},
    };
    for (const Case &c : cases) {
        reads.clear();
        prefetched.clear();
        make();
        controller->prepare(1);
        if (c.wait >= 0) {
            // Runs the queued preparation without moving the clock, so the wait that follows is
            // measured from the moment of the read.
            scheduler.runDue();
            ASSERT_EQ(reads.size(), 1) << c.name;
            EXPECT_EQ(prefetched, QStringList{apps.value(1).first().id}) << c.name << ": only the first window";
            scheduler.advance(c.wait);
        }
        show(c.shown);
        // Gives a preparation that is still queued the chance to run, so that a needless second
        // read would be counted.
        scheduler.runDue();
        EXPECT_EQ(reads.size(), c.reads) << c.name;
        EXPECT_EQ(dockPreviewTestIDs(listed()), dockPreviewTestIDs(apps.value(c.shown))) << c.name;
        controller.reset();
    }
}

TEST_F(DockPreviewControllerTest, ClosingTheOnlyWindowFadesOutForGood)
{
    apps.insert(1, {dockPreviewTestWindow(1, 1)});
    make();
    show(1);
    controller->close(listed().first());
    EXPECT_EQ(closes.size(), 1);
    // With no window left there is nothing to come back to, so this fade cannot be resumed, unlike
    // one started by a resumable hide.
    EXPECT_TRUE(controller->presentation().isDismissing());
    EXPECT_FALSE(controller->cancelDismissal());
    EXPECT_EQ(driver->fades.last().alpha, 0);
    // The panel stays visible during the fade; hiding it and clearing the hovered process happen
    // when the fade ends.
    driver->completeFades();
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(controller->hoveredProcessIdentifier(), std::nullopt);
}

TEST_F(DockPreviewControllerTest, ClosingOneOfTwoShowsOneCardAtOnceAndReadsTheListAt018s)
{
    make();
    show(1);
    reads.clear();
    const double start = scheduler.now();
    const WindowDescriptor closed = listed().first();
    // The table drops the window before the close is requested, so the first read afterwards
    // already confirms it.
    apps.insert(1, {dockPreviewTestWindow(1, 2)});
    controller->close(closed);
    // The card is gone before any time has passed, and so before the list is read again.
    EXPECT_EQ(listed().size(), 1);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_FALSE(controller->isDismissing());
    ASSERT_EQ(driver->resizes.size(), 1) << "the panel narrows";
    // Long enough to reach 0.30 s and 0.42 s as well, so the single read shows that the later ones
    // are skipped once the window is gone.
    scheduler.advance(0.5);
    ASSERT_EQ(reads.size(), 1);
    EXPECT_NEAR(reads[0] - start, 0.18, 1e-6);
    EXPECT_FALSE(controller->pendingClose());
    EXPECT_FALSE(controller->isRefreshingAfterClose());
}

TEST_F(DockPreviewControllerTest, AWindowStillListedIsReadAgainAt030And042sWithoutAFullPreview)
{
    // Turned on so that the missing target below comes from the pending close and not from the
    // preference.
    preferences.dockPreviewFullWindowPreview = true;
    make();
    show(1);
    reads.clear();
    const double start = scheduler.now();
    const WindowDescriptor closed = listed().first();
    controller->close(closed); // the table still lists it
    // 0.2 s lies between the first read at 0.18 s and the second at 0.30 s, so the close is still
    // pending when the pointer enters the card.
    scheduler.advance(0.2);
    controller->windowCardHoverChanged(closed, true);
    EXPECT_EQ(controller->fullPreview()->targetID(), std::nullopt);
    scheduler.advance(0.5);
    ASSERT_EQ(reads.size(), 3);
    EXPECT_NEAR(reads[0] - start, 0.18, 1e-6);
    EXPECT_NEAR(reads[1] - start, 0.30, 1e-6);
    EXPECT_NEAR(reads[2] - start, 0.42, 1e-6);
    EXPECT_EQ(listed().size(), 2) << "the last read is shown";
    // After three reads that still list the window the controller stops waiting, and the card is
    // back.
    EXPECT_FALSE(controller->pendingClose());
}

TEST_F(DockPreviewControllerTest, AResumableFadeComesBackAndAFinalOneDoesNot)
{
    make();
    show(1);
    // The first argument asks for a fade, the second allows that fade to be taken back.
    controller->hide(true, true);
    EXPECT_TRUE(controller->isDismissing());
    EXPECT_TRUE(controller->cancelDismissal());
    EXPECT_FALSE(controller->isDismissing());
    // Loads in flight and loads done are added up, so the check holds however far the restarted
    // loading has come: one for each of the two cards.
    EXPECT_EQ(controller->thumbnailLoader().inFlightCount() + controller->thumbnailLoader().completedIDs().size(), 2)
        << "loading restarted";

    // An accepted activation begins a final fade: it cannot be cancelled, and the panel lets the
    // mouse through while it runs.
    controller->presentation().activateClick(listed().last(), DockPreviewClick::primary);
    ASSERT_EQ(activations.size(), 1);
    EXPECT_FALSE(controller->cancelDismissal());
    EXPECT_TRUE(controller->presentation().panel().ignoresMouseEvents());

    // A refused activation leaves the panel as it was.
    activationSucceeds = false;
    driver->completeFades();
    show(1);
    controller->presentation().activateClick(listed().first(), DockPreviewClick::primary);
    EXPECT_FALSE(controller->isDismissing());
    EXPECT_TRUE(controller->isVisible());
}

TEST_F(DockPreviewControllerTest, MinimizedCardsRestoreWhereTheClickAndTheSwapSay)
{
    struct Case {
        bool minimized;
        DockPreviewClick click;
        bool swap;
        WindowActivationSpace space;
    };
    // A minimized window goes to the current space on a primary click and to its original one on a
    // secondary click; the swap preference exchanges the two. The first row has the swap on and
    // still expects the original space, because the swap does not touch windows that are not
    // minimized.
    const Case cases[] = {
        {false, DockPreviewClick::primary, true, WindowActivationSpace::original},
        {true, DockPreviewClick::primary, false, WindowActivationSpace::current},
        {true, DockPreviewClick::secondary, false, WindowActivationSpace::original},
        {true, DockPreviewClick::primary, true, WindowActivationSpace::original},
        {true, DockPreviewClick::secondary, true, WindowActivationSpace::current},
    };
    apps.insert(3, {dockPreviewTestWindow(3, 1, true), dockPreviewTestWindow(3, 2, false)});
    make();
    for (const Case &c : cases) {
        preferences.dockPreviewSwapsMinimizedWindowClicks = c.swap;
        activations.clear();
        // The activation of the previous case left a final fade running. Completing it lets each
        // show start from a hidden panel.
        driver->completeFades();
        show(3);
        // The index relies on the cards keeping the order of the table, where the minimized window
        // comes first.
        const WindowDescriptor window = listed()[c.minimized ? 0 : 1];
        controller->presentation().activateClick(window, c.click);
        ASSERT_EQ(activations.size(), 1);
        EXPECT_EQ(activations[0].second, c.space) << c.minimized << int(c.click) << c.swap;
    }

    // A window no longer listed is not activated.
    driver->completeFades();
    show(3);
    activations.clear();
    // Process 3 has no window 9, so the click is dropped before it reaches the activate callback.
    controller->presentation().activateClick(dockPreviewTestWindow(3, 9), DockPreviewClick::primary);
    EXPECT_TRUE(activations.isEmpty());
}

TEST_F(DockPreviewControllerTest, TurningTheFullPreviewOffHidesIt)
{
    preferences.dockPreviewFullWindowPreview = true;
    make();
    show(1);
    controller->windowCardHoverChanged(listed().first(), true);
    EXPECT_EQ(controller->fullPreview()->targetID(), listed().first().id);
    // Setting the preference is enough: the target is cleared with no pointer event and no clock
    // step in between. The hover that follows checks that a new one is refused as well.
    preferences.dockPreviewFullWindowPreview = false;
    EXPECT_EQ(controller->fullPreview()->targetID(), std::nullopt);
    controller->windowCardHoverChanged(listed().first(), true);
    EXPECT_EQ(controller->fullPreview()->targetID(), std::nullopt);
}

TEST_F(DockPreviewControllerTest, SwitchingTheFeatureOffHidesAtOnceWithoutResume)
{
    make();
    show(1);
    ProductFeatureAvailability off;
    off.disabledFeatures.insert(ProductFeature::dockPreview);
    controller->setFeatureAvailability(off);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(controller->cancelDismissal());
    // While the feature is off a new show is refused too; handing over an availability with
    // nothing disabled brings it back on the same controller.
    show(1);
    EXPECT_FALSE(controller->isVisible());
    controller->setFeatureAvailability({});
    show(1);
    EXPECT_TRUE(controller->isVisible());
}

} // namespace
} // namespace Vorazar
