/*
 * Tests how a live tiling establishes that one of its windows is gone and which windows may go on
 * in its place. The fixture makes three windows the participants of a live run and keeps that
 * run's identifier. The tests then change a window and ask for a proof through the probe; proofs
 * that are coroutines deliver their result while the scheduler runs. A proof counts for the run it
 * was asked for, and the survivors keep the order of the live group.
 */
#include "Core/Windows/WindowManagerServiceProbe.h"
#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Platform/Sim/SimDisplay.h"

using namespace Vorazar;
using Removal = WindowTilingPreparationRetry::Removal;

namespace {

// Not into(): in a unity batch it would hide the shared into() from the files after this one.
template <typename T>
QCoro::Task<> storeInto(QCoro::Task<T> task, T *out)
{
    *out = co_await std::move(task);
}

// Three windows of their own applications on the left of two displays, made the participants of
// a live tiling of that display.
class WindowTilingRemovalTest : public Testing::WindowTransitionFixture {
protected:
    WindowTilingRemovalTest()
    {
        // The displays lie side by side, the left from x 0 to 1440 and the right from 1440 to
        // 2720, so a window's x position decides which one it is on.
        desktop.addDisplay({.frame = {0, 0, 1440, 900}});
        desktop.addDisplay({.frame = {1440, 0, 1280, 800}});
        scheduler.runUntilIdle(); // the display change ends tilings before this one starts
        // Prepending while counting down makes windows[i] the window titled Wi, with app0
        // activated last.
        for (int i = 2; i >= 0; --i) {
            SimApplication &application = addApplication(QStringLiteral("app%1").arg(i));
            windows.prepend(
                &application.addWindow({.title = QStringLiteral("W%1").arg(i), .frame = {100, 100, 600, 400}}));
            desktop.activate(application);
        }
        screen = ScreenGeometry(desktop.displays()).screens().value(0);
        participants = service().tiling().tileableWindows(screen);
        // Identifies this run; a proof is asked for with it, and it stops being valid as soon as
        // another tiling is started.
        identifier = probe.startLiveTiling(*screen.displayID, participants);
    }

    std::uint32_t idOf(int i) const { return windows[i]->windowNumber(); }

    QList<SimWindow *> windows;
    Platform::Screen screen;
    QList<WindowDescriptor> participants;
    // Initialized before the constructor body, so the service is in place when the displays are
    // added.
    Testing::WindowManagerServiceProbe probe{service()};
    QUuid identifier;
};

TEST_F(WindowTilingRemovalTest, SurvivorsOfWhatHappenedToTheSecondWindow)
{
    ASSERT_EQ(participants.size(), 3);
    struct Case {
        const char *name;
        std::function<void(SimWindow &)> change;
        bool proved;
        bool minimized;
    };
    const Case cases[] = {
        {"closed: the others in previous order", [](SimWindow &w) { w.close(); }, true, false},
        {"minimized: confirmed", [](SimWindow &w) { w.setMinimized(true); }, true, true},
        {"moved to the other display: proves nothing",
         [](SimWindow &w) {
             w.setFrame({1600, 100, 600, 400});
         },
         false, false},
        {"still there: proves nothing", [](SimWindow &) {}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SimWindow &victim = *windows[1];
        const bool wasMinimized = victim.isMinimized();
        const Rect frame = victim.frame();
        c.change(victim);

        std::optional<Testing::WindowManagerServiceProbe::RemovalSurvivors> survivors;
        // The coroutine writes through the pointer when it completes, so the result is declared
        // first and outlives the task.
        auto proving = storeInto(probe.removalSurvivors(participants, identifier), &survivors);
        scheduler.runUntilIdle();
        ASSERT_EQ(survivors.has_value(), c.proved);
        if (c.proved) {
            QList<std::uint32_t> ids;
            for (const WindowDescriptor &w : survivors->windows)
                ids << *w.windowID;
            // The removed middle window leaves a gap that is closed without reordering the other
            // two.
            EXPECT_EQ(ids, (QList<std::uint32_t>{idOf(0), idOf(2)}));
            EXPECT_EQ(survivors->minimizedIDs, c.minimized ? QSet<std::uint32_t>{idOf(1)} : QSet<std::uint32_t>{});
        }

        std::optional<WindowTilingPreparationRetry::RemovalProof> proof;
        auto preparing = storeInto(probe.preparationRemovalProof(participants, screen, identifier, 2), &proof);
        scheduler.runUntilIdle();
        ASSERT_EQ(proof.has_value(), c.proved);
        if (proof) {
            // The proof also names the kind of removal, as a minimized window still exists while a
            // closed one does not.
            EXPECT_EQ(proof->removal, c.minimized ? Removal::minimization : Removal::closure);
            EXPECT_EQ(proof->survivorWindowIDs, (QList<std::uint32_t>{idOf(0), idOf(2)}));
        }
        if (victim.isClosed())
            break; // the last case that can run
        victim.setMinimized(wasMinimized);
        victim.setFrame(frame);
    }
}

TEST_F(WindowTilingRemovalTest, NoProofOnceTheRunIsNoLongerCurrent)
{
    windows[1]->close();
    // The new run has the same participants and display, so the outdated identifier is the one
    // thing that can make the proof fail.
    probe.startLiveTiling(*screen.displayID, participants); // a newer animation
    std::optional<Testing::WindowManagerServiceProbe::RemovalSurvivors> survivors;
    auto proving = storeInto(probe.removalSurvivors(participants, identifier), &survivors);
    scheduler.runUntilIdle();
    EXPECT_FALSE(survivors);
}

TEST_F(WindowTilingRemovalTest, TheLiveGroupAndItsSurvivorOrder)
{
    QList<WindowDescriptor> reversed(participants.crbegin(), participants.crend());
    const auto kept = probe.retainedParticipants(screen.displayID, reversed);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->at(0).windowID, participants[0].windowID) << "the live order, not the new one";
    // Two of the three windows are a different group, even though both belong to the live one.
    EXPECT_FALSE(probe.retainedParticipants(screen.displayID, participants.mid(0, 2)));

    windows[1]->close();
    QMap<QString, QString> verdict;
    // Asked for in the order 2, 0: the result comes back as 0, 2, while the verdict records the
    // request as it was made.
    const QList<WindowDescriptor> requested{participants[2], participants[0]};
    EXPECT_EQ(probe.survivorOrder(participants, requested, &verdict), (QList<std::uint32_t>{idOf(0), idOf(2)}));
    EXPECT_EQ(verdict.value("reason"), "eligible") << "a proof records its verdict also when it succeeds";
    EXPECT_EQ(verdict.value("requested_window_ids"), QStringLiteral("%1,%2").arg(idOf(2)).arg(idOf(0)));
}

TEST_F(WindowTilingRemovalTest, SurvivorReservationRecordsEachRefusal)
{
    windows[1]->close();
    const QList<WindowDescriptor> survivors{participants[0], participants[2]};
    const Platform::Screen other = ScreenGeometry(desktop.displays()).screens().value(1);
    // Reads and then clears the events, so each expectation below sees the records of its own
    // attempt alone.
    const auto phasesAndReasons = [&] {
        QStringList found;
        for (const IssueDemoEvent &event : eventsNamed("tiling_survivor_reservation"))
            found << event.details.value("phase") + ":" + event.details.value("reason");
        events.clear();
        return found;
    };

    // The display is compared before a proof is attempted, which is why no proof entry appears.
    EXPECT_FALSE(probe.reserveSurvivors(survivors, other));
    EXPECT_EQ(phasesAndReasons(), QStringList{"reservation:display_changed"});

    // The proof holds, but this build's live tiling has no stage to carry.
    EXPECT_FALSE(probe.reserveSurvivors(survivors, screen));
    EXPECT_EQ(phasesAndReasons(), (QStringList{"reservation_proof:eligible", "stage_reservation:stage_missing"}));

    service().cancelAnimations();
    // With the run cancelled there is nothing to reserve from, and the refusal again comes before
    // the proof.
    EXPECT_FALSE(probe.reserveSurvivors(survivors, screen));
    EXPECT_EQ(phasesAndReasons(), QStringList{"reservation:no_active_batch"});
}

} // namespace
