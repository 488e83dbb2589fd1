/*
 * Checks when a live tiling's on-screen stage may be kept after windows leave the group, by
 * running the real window service against a simulated desktop. The fixture opens three windows,
 * starts a live tiling through the probe and fills a scripted stage so that it agrees with the
 * desktop. The tests then disturb the windows, the stage, the preferences or the arguments and ask
 * the probe either to verify the survivors or to say whether the stage can be carried.
 * Verification is a coroutine, so its result is read after the scheduler runs idle, along with the
 * diagnostic events it recorded; the carry question is answered directly.
 */
#include "Core/Windows/WindowManagerServiceProbe.h"
#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Platform/Sim/SimDisplay.h"
#include "support/AwaitTask.h"

#include <cmath>

using namespace Vorazar;
using Binding = WindowTilingPreparationRetry::DisplayBinding;
using Item = WindowTilingAnimationController::Item;
using Details = QMap<QString, QString>;

namespace {

// A live stage that answers what the test sets; only its checks run.
class ScriptedStage final : public WindowTilingStage {
public:
    bool isRevealRetired() const override { return retired; }
    std::optional<std::uint32_t> displayID() const override { return display; }
    Rect screenFrame() const override { return screen; }
    Rect visibleFrame() const override { return visible; }
    Owners owners() const override { return stageOwners; }
    QList<Rect> otherDisplayFrames() const override { return others; }
    bool isPresented() const override { return presented; }
    QUuid diagnosticIdentifier() const override { return m_id; }
    QSet<std::uint32_t> windowIDs() const override { return ids; }
    // Built from the same two fields the tests change, so a stage can report itself presented and
    // still be almost transparent.
    std::pair<bool, float> retargetPresentation() const override { return {presented, opacity}; }
    QHash<std::uint32_t, Rect> visibleAccessibilityFrames() const override { return {}; }
    void show() override {}
    void startAnimation(double) override {}
    // Completes at once, as does waitForMotion, so a caller awaiting the stage never depends on
    // real animation time.
    QCoro::Task<bool> waitForPresentation(std::function<bool()>, std::stop_token) override { co_return true; }
    QCoro::Task<bool> waitForMotion() override { co_return true; }
    bool retarget(QList<Item>, double, std::optional<QList<Rect>>, bool, std::optional<Owners>, Diagnose) override
    {
        return true;
    }
    void freezeForRetarget() override {}
    bool retainVerifiedSurvivors(const QSet<std::uint32_t> &, const Owners &) override { return false; }
    void trackTargetRender(std::uint32_t, Rect, std::function<bool()>, Diagnose) override {}
    void invalidateTargetRender(std::uint32_t) override {}
    void includeObservedFrame(Rect, std::uint32_t) override {}
    void includeCommitCoverage(Rect, Rect, std::uint32_t) override {}
    QCoro::Task<> reveal() override { co_return; }
    void close() override {}

    // The defaults describe a stage that is shown, opaque and not retired. The frames, owners and
    // window IDs start empty until the fixture fills them.
    bool retired = false;
    bool presented = true;
    float opacity = 1;
    std::optional<std::uint32_t> display;
    Rect screen;
    Rect visible;
    Owners stageOwners;
    QList<Rect> others;
    QSet<std::uint32_t> ids;

private:
    QUuid m_id = QUuid::createUuid();
};

// Three windows of their own applications on the first of two displays, the participants of a
// live tiling whose stage shows them.
class WindowTilingSurvivorCarryTest : public Testing::WindowTransitionFixture {
protected:
    WindowTilingSurvivorCarryTest()
    {
        WindowManagerService::Collaborators collaborators;
        // The callbacks read the recording flag and the desktop's motion setting when they are
        // called, so a test can flip either one after the service exists.
        collaborators.interactionBackend = WindowInteractionBackend::live(
            desktop.accessibility(), [this] { return recording; }, [this] { return desktop.reduceMotion(); });
        service(std::move(collaborators));
        desktop.addDisplay({.frame = {0, 0, 1440, 900}});
        desktop.addDisplay({.frame = {1440, 0, 1280, 800}});
        // Lets work queued by the display changes finish before the first window appears.
        scheduler.runUntilIdle();
        // The left edges are 440 points apart and the windows 400 wide, so they stand 40 apart
        // without overlapping. The last one ends at 1320, inside the first display's 1440.
        const QList<Rect> frames{{40, 60, 400, 300}, {480, 80, 400, 300}, {920, 100, 400, 300}};
        // Counts down and prepends, so windows[0] is W0 although it is created last. app0 is also
        // the last application to be activated.
        for (int i = 2; i >= 0; --i) {
            SimApplication &application = addApplication(QStringLiteral("app%1").arg(i));
            windows.prepend(&application.addWindow({.title = QStringLiteral("W%1").arg(i), .frame = frames[i]}));
            desktop.activate(application);
        }
        const ScreenGeometry geometry(desktop.displays());
        screen = geometry.screens().value(0);
        participants = service().tiling().tileableWindows(screen);
        // The probe wraps the service, so it is made only once the service has its collaborators;
        // that is why the member is optional.
        probe.emplace(service());
        identifier = probe->startLiveTiling(*screen.displayID, participants);
        // Copies the stage's geometry from the same ScreenGeometry readings the desktop gives now.
        // From this matching state, one changed value is enough to explain a refusal.
        stage->display = screen.displayID;
        stage->screen = screen.frame;
        stage->visible = geometry.placementFrame(screen);
        stage->others = geometry.accessibilityFramesOfDisplaysOtherThan(*screen.displayID);
        for (const WindowDescriptor &w : participants) {
            stage->ids.insert(*w.windowID);
            stage->stageOwners.insert(*w.windowID, w.processIdentifier);
        }
    }

    std::uint32_t idOf(int i) const { return windows[i]->windowNumber(); }
    // Looks the window up by its number, because the order of participants is the service's and
    // need not follow windows. The window must be among the participants, as the search result is
    // dereferenced directly. The descriptor is the one read at setup, so it stays available after
    // the window closes.
    const WindowDescriptor &participant(int i) const
    {
        return *std::find_if(participants.cbegin(), participants.cend(),
                             [&](const WindowDescriptor &w) { return w.windowID == idOf(i); });
    }
    // Gives both frames of an item the descriptor's frame, so nothing is left to move. These are
    // the frames read at setup, not live ones: a window moved later no longer agrees with its
    // item.
    static QList<Item> settled(const QList<WindowDescriptor> &group)
    {
        QList<Item> items;
        for (const WindowDescriptor &w : group)
            items << Item{*w.windowID, w.processIdentifier, w.frame, w.frame};
        return items;
    }
    // Wraps the frames in optionals so that a case can blank one and stand for a source that was
    // not read.
    static QList<std::optional<Rect>> framesOf(const QList<WindowDescriptor> &group)
    {
        QList<std::optional<Rect>> frames;
        for (const WindowDescriptor &w : group)
            frames << w.frame;
        return frames;
    }

    bool recording = true;
    QList<SimWindow *> windows;
    Platform::Screen screen;
    QList<WindowDescriptor> participants;
    std::optional<Testing::WindowManagerServiceProbe> probe;
    QUuid identifier;
    std::shared_ptr<ScriptedStage> stage = std::make_shared<ScriptedStage>();
};

TEST_F(WindowTilingSurvivorCarryTest, SurvivorVerificationComparesTheStageOrderAndFrames)
{
    windows[1]->close();
    const QList<WindowDescriptor> survivors{participant(0), participant(2)};
    // Moves the live window while the source frames keep the old position, which creates the
    // mismatch being measured.
    const auto nudge = [&](double by) { windows[2]->setFrame(windows[2]->frame().offsetBy(by, 0)); };
    struct Case {
        const char *name;
        // Receives the loop's own copies of the group, sources and screen, so changes to these
        // need no undoing.
        std::function<void(QList<WindowDescriptor> &, QList<std::optional<Rect>> &, Platform::Screen &)> change;
        // Expected reasons in the order of the events. An accepted verification records two,
        // before and after publication, while each refusal in the table stops at the first.
        QStringList reasons;
        // An index into windows, not a window ID; empty when no single window is to blame.
        std::optional<int> failedWindow;
    };
    // The first two cases bracket the frame tolerance: a shift of 3 points passes and one of 5
    // does not. The Dock case shortens the stage's remembered visible frame by 60 rather than
    // changing the desktop, since the check compares the two.
    const Case cases[] = {
        {"moved by 3 points: accepted", [&](auto &, auto &, auto &) { nudge(3); }, {"eligible", "eligible"}, {}},
        {"moved by 5 points", [&](auto &, auto &, auto &) { nudge(5); }, {"source_frame_mismatch"}, 2},
        {"sources one short",
         [](auto &, auto &sources, auto &) { sources.removeLast(); },
         {"source_count_mismatch"},
         {}},
        {"a source not read",
         [](auto &, auto &sources, auto &) { sources[0].reset(); },
         {"expected_source_missing"},
         0},
        {"Dock shown",
         [&](auto &, auto &, auto &) { stage->visible.size.height -= 60; },
         {"stage_visible_frame_changed"},
         {}},
        {"survivors in another order",
         [](auto &group, auto &sources, auto &) {
             // Both lists are swapped together, so each frame still belongs to its window and only
             // the order differs from the stage's.
             std::swap(group[0], group[1]);
             std::swap(sources[0], sources[1]);
         },
         {"survivor_order_changed"},
         {}},
        {"no display ID", [](auto &, auto &, auto &s) { s.displayID.reset(); }, {"display_id_unavailable"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The window frame and the stage's visible frame outlive a case, so they are saved here
        // and put back at the end. Otherwise the 5 point move would add to the earlier 3.
        const Rect frame2 = windows[2]->frame();
        const Rect visible = stage->visible;
        QList<WindowDescriptor> group = survivors;
        QList<std::optional<Rect>> sources = framesOf(survivors);
        Platform::Screen on = screen;
        c.change(group, sources, on);
        events.clear();
        std::optional<bool> verified;
        // The result stays empty until the task finishes, so the comparison below also fails for a
        // verification that never completes.
        auto verifying = into(probe->verifySurvivors(stage, participants, group, sources, on, identifier), &verified);
        scheduler.runUntilIdle();
        const bool accepted = c.reasons == QStringList{"eligible", "eligible"};
        EXPECT_EQ(verified, std::optional(accepted));
        const auto recorded = eventsNamed("tiling_survivor_validation");
        QStringList reasons;
        for (const IssueDemoEvent &event : recorded)
            reasons << event.details.value("reason");
        EXPECT_EQ(reasons, c.reasons);
        ASSERT_FALSE(recorded.isEmpty());
        EXPECT_EQ(recorded[0].details.value("phase"), "before_publication");
        EXPECT_EQ(recorded[0].details.value("stage_id"),
                  stage->diagnosticIdentifier().toString(QUuid::WithoutBraces).toUpper());
        // Tests whether an index is present, not its value, so window 0 still counts as a failed
        // window. With no index, the detail must be absent or empty.
        EXPECT_EQ(recorded.last().details.value("failed_source_window_id"),
                  c.failedWindow ? QString::number(idOf(*c.failedWindow)) : QString());
        if (accepted) {
            EXPECT_EQ(recorded[1].details.value("published"), "true");
        }
        windows[2]->setFrame(frame2);
        stage->visible = visible;
    }
}

TEST_F(WindowTilingSurvivorCarryTest, SwitchedOffBeforePublicationEndsTheVerification)
{
    windows[1]->close();
    const QList<WindowDescriptor> survivors{participant(0), participant(2)};
    // Turns the master switch off from inside the first event, which places the change exactly
    // between the two checks. The event is stored first, so the list keeps the order in which
    // things happened.
    service().setDiagnosticEventHandler([this](const IssueDemoEvent &event) {
        events << event;
        if (event.name == "tiling_survivor_validation" && event.details.value("phase") == "before_publication")
            preferences.masterEnabled.set(false);
    });
    std::optional<bool> verified;
    auto verifying = into(
        probe->verifySurvivors(stage, participants, survivors, framesOf(survivors), screen, identifier), &verified);
    scheduler.runUntilIdle();
    EXPECT_EQ(verified, std::optional(false));
    const auto recorded = eventsNamed("tiling_survivor_validation");
    // Two events show that the first check passed, since a refusal there would have left one. The
    // second check then refuses and reports the result as not published.
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(recorded[1].details.value("phase"), "after_publication");
    EXPECT_EQ(recorded[1].details.value("reason"), "master_disabled");
    EXPECT_EQ(recorded[1].details.value("published"), "false");
    EXPECT_EQ(recorded[1].details.value("master_enabled"), "false");
}

TEST_F(WindowTilingSurvivorCarryTest, AStageIsCarriedOnlyWhenNothingChangedBehindIt)
{
    struct Case {
        const char *name;
        std::function<void()> change;
        // Only the kind matters here: the loop rebuilds an original binding with the ID of the
        // fixture's screen and passes an unavailable one through unchanged.
        Binding binding = Binding::original(0);
        int participantCount = 3;
    };
    // Apart from the first, every case breaks one condition. The faded stage still says it is
    // presented, so its opacity alone must refuse it. The display cases alter what the stage
    // remembers, not the desktop.
    const Case cases[] = {
        {"nothing changed: carried", [] {}},
        {"faded", [&] { stage->opacity = 0.001f; }},
        {"hidden", [&] { stage->presented = false; }},
        {"reduce motion", [&] { desktop.setReduceMotion(true); }},
        {"animations off", [&] { preferences.windowAnimationsEnabled.set(false); }},
        {"no screen recording", [&] { recording = false; }},
        {"binding unavailable", [] {}, Binding::unavailable()},
        {"one participant", [] {}, Binding::original(0), 1},
        {"display resized", [&] { stage->screen.size.width -= 10; }},
        {"another display removed",
         [&] {
             // A frame directly above the first display, from y -900 to 0. The stage now remembers
             // a display the desktop does not have, as it would after a removal.
             stage->others << Rect{0, -900, 1440, 900};
         }},
        {"tiles under 80 x 50", [&] { preferences.snapGap.set(430); }},
        {"a window moved since read", [&] { windows[0]->setFrame(windows[0]->frame().offsetBy(10, 0)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Rect frame0 = windows[0]->frame();
        const double gap = preferences.snapGap.value();
        c.change();
        const Binding binding =
            c.binding.kind == Binding::Kind::original ? Binding::original(*screen.displayID) : c.binding;
        const QList<WindowDescriptor> group = participants.mid(0, c.participantCount);
        // The expected answer comes from the name: a case is expected to be carried exactly when
        // its name ends in "carried", so a new case must be named accordingly.
        EXPECT_EQ(probe->canCarryStage(stage, group, settled(group), WindowAction::tileColumns, false, {}, binding),
                  QString(c.name).endsWith("carried"));
        // restore
        stage->opacity = 1;
        stage->presented = true;
        desktop.setReduceMotion(false);
        preferences.windowAnimationsEnabled.set(true);
        recording = true;
        stage->screen = screen.frame;
        // Read again from the desktop, which drops the extra frame one case appends.
        stage->others = ScreenGeometry(desktop.displays()).accessibilityFramesOfDisplaysOtherThan(*screen.displayID);
        preferences.snapGap.set(gap);
        windows[0]->setFrame(frame0);
    }
}

TEST_F(WindowTilingSurvivorCarryTest, SurvivorsAreCarriedAsAStrictSmallerGroup)
{
    const Binding binding = Binding::original(*screen.displayID);
    const auto carries = [&](const QList<WindowDescriptor> &group, const QSet<std::uint32_t> &minimized) {
        // Unlike the table test above, this passes true for the flag, asking about survivors of a
        // larger group, together with the windows said to be minimized.
        return probe->canCarryStage(stage, group, settled(group), WindowAction::tileRows, true, minimized, binding);
    };
    const QList<WindowDescriptor> survivors{participant(0), participant(2)};
    EXPECT_FALSE(carries(participants, {})) << "not a smaller group";
    EXPECT_FALSE(carries(survivors, {})) << "the second window is still there";

    // The second window goes through open, minimized, open again and closed, in that order.
    // Closing comes last because nothing here reopens it.
    windows[1]->setMinimized(true);
    EXPECT_TRUE(carries(survivors, {idOf(1)}));
    // A valid result lists the remaining windows in their participant order; the refusals below
    // give an empty result, not an empty list.
    EXPECT_EQ(probe->minimizedSurvivorOrder(participants, survivors, {idOf(1)}),
              (QList<std::uint32_t>{idOf(0), idOf(2)}));
    EXPECT_FALSE(carries(survivors, {})) << "a minimized window is still listed: not closed";
    EXPECT_FALSE(probe->minimizedSurvivorOrder(participants, survivors, {idOf(0)})) << "a survivor is not removed";

    windows[1]->setMinimized(false);
    EXPECT_FALSE(probe->minimizedSurvivorOrder(participants, survivors, {idOf(1)})) << "on screen again";
    windows[1]->close();
    // Closed and minimized are separate ways to leave: a closed window named as minimized is
    // refused here, while the same survivors are carried below with no minimized windows given.
    EXPECT_FALSE(probe->minimizedSurvivorOrder(participants, survivors, {idOf(1)})) << "gone from the list";
    EXPECT_TRUE(carries(survivors, {}));
}

} // namespace
