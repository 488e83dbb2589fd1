/*
 * Plays scripted changes on the practice stage as coroutines that wait between steps. The showcase
 * either cycles arrangements during the welcome step or tiles once at the finale, while a
 * demonstration goes to the keyboard, switcher or drag script according to its task. The drag
 * script calls updateDrag and finishDrag directly, so the pointer it moves meets the same hit
 * testing as a real one. The scripts share the demo state with the rest of the model, and clearing
 * it or stopping the token ends them early.
 */
#include "Features/Onboarding/OnboardingStageModel.h"

#include "Features/SnapIsland/SnapIslandLayout.h"
#include "Preferences/PreferencesStore.h"

#include <algorithm>
#include <cmath>

// The welcome showcase and the "Show Me" demonstrations: timed steps that move the sample windows
// and the demonstration pointer without the user. Every wait goes through the model's sleep; after
// each one a stopped task, or a model that is gone, returns at once and touches nothing.
namespace Vorazar {

namespace {

// Whether a timed step may go on after its wait.
bool demoGoesOn(const QPointer<OnboardingStageModel> &self, const std::stop_token &token)
{
    // The pointer is tested first, so callers may dereference self right after a true result and
    // must ask again after the next wait.
    return self && !token.stop_requested();
}

double demoSeconds(int milliseconds) { return milliseconds / 1000.0; }

// Ease in and out over t in 0...1.
double demoEase(double t) { return t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2; }

// The welcome loop: columns, grid, main-left, then the scattered windows.
constexpr std::array<std::optional<WindowTilingArrangement>, 4> showcaseCycle{
    WindowTilingArrangement::columns, WindowTilingArrangement::grid, WindowTilingArrangement::mainLeft, std::nullopt};

} // namespace

// --- the showcase ---

QCoro::Task<> OnboardingStageModel::runShowcase(std::stop_token token)
{
    // The task holds the model weakly: the stage may outlive it for a turn.
    return showcaseLoop(QPointer<OnboardingStageModel>(this), m_sleep, std::move(token));
}

// Takes its arguments by value, so the pointer, the sleep function and the token live in the
// coroutine frame and stay usable when the model goes away during a wait.
QCoro::Task<> OnboardingStageModel::showcaseLoop(QPointer<OnboardingStageModel> self, Sleep sleep,
                                                 std::stop_token token)
{
    if (!demoGoesOn(self, token))
        co_return;
    const bool reduce = self->systemReducesMotion();
    if (self->step() == OnboardingStep::finale) {
        co_await sleep(0.3, token);
        // The step is compared again because the user may have moved on during the 0.3 seconds.
        if (!demoGoesOn(self, token) || self->step() != OnboardingStep::finale)
            co_return;
        self->placeWindows([](OnboardingWorkspace &windows) { windows.tile(WindowTilingArrangement::grid); });
        co_return;
    }
    // With reduced motion the windows stay as they are in the welcome step, while the finale above
    // still tiles them once.
    if (reduce || self->step() != OnboardingStep::welcome || self->isConfiguring())
        co_return;
    for (std::size_t counter = 0;; ++counter) {
        co_await sleep(counter == 0 ? 1.8 : 2.6, token);
        if (!demoGoesOn(self, token) || self->step() != OnboardingStep::welcome)
            co_return;
        // The remainder wraps the cycle: counters 0, 1 and 2 give columns, grid and main-left, 3
        // gives the empty entry that scatters, and 4 is columns again.
        const auto arrangement = showcaseCycle[counter % showcaseCycle.size()];
        self->placeWindows([&](OnboardingWorkspace &windows) {
            if (arrangement)
                windows.tile(*arrangement);
            else
                windows.scatter();
        });
    }
}

// --- "Show Me" ---

QCoro::Task<> OnboardingStageModel::runDemo(QPointer<OnboardingStageModel> self, Sleep sleep, OnboardingTask task,
                                            std::stop_token token)
{
    // A task with a shortcut is shown on the keyboard whatever its kind; the kind decides only
    // when shortcutAction has no answer, and what is not a switch is shown as a drag.
    if (!demoGoesOn(self, token))
        co_return;
    if (const auto action = self->shortcutAction(task))
        co_await runKeyboardDemo(self, sleep, *action, token);
    else if (task.kind == OnboardingTask::Kind::switchTo)
        co_await runSwitcherDemo(self, sleep, task.app, token);
    else
        co_await runDragDemo(self, sleep, task, token);
}

namespace {

// The demonstration's keys lit or dark, the rest of it kept.
void lightDemoKeys(OnboardingStageModel &model, bool lit)
{
    // Dereferences the demo without a test, so callers check that it is set, with no wait between
    // the check and this call.
    auto demo = *model.demo.value();
    demo.keysLit = lit;
    model.demo = demo;
}

} // namespace

QCoro::Task<> OnboardingStageModel::runKeyboardDemo(QPointer<OnboardingStageModel> self, Sleep sleep,
                                                    WindowAction action, std::stop_token token)
{
    // Counted from the start, the keys light at 0.25 s, the windows move at 0.6 s, the keys go
    // dark at 1.9 s and the task ends at 2.2 s.
    co_await sleep(demoSeconds(250), token);
    if (!demoGoesOn(self, token) || !self->demo.value())
        co_return;
    lightDemoKeys(*self, true);
    co_await sleep(demoSeconds(350), token);
    if (!demoGoesOn(self, token) || !self->demo.value())
        co_return;
    // Applies to the workspace directly instead of through applyPracticeAction, so in
    // configuration mode the activity text stays unchanged.
    self->placeWindows([action](OnboardingWorkspace &windows) { windows.apply(action); });
    co_await sleep(demoSeconds(1300), token);
    if (!demoGoesOn(self, token) || !self->demo.value())
        co_return;
    lightDemoKeys(*self, false);
    co_await sleep(demoSeconds(300), token);
}

QCoro::Task<> OnboardingStageModel::runSwitcherDemo(QPointer<OnboardingStageModel> self, Sleep sleep,
                                                    OnboardingSampleApp app, std::stop_token token)
{
    co_await sleep(demoSeconds(250), token);
    if (!demoGoesOn(self, token) || !self->demo.value())
        co_return;
    lightDemoKeys(*self, true);
    const auto &commands = self->m_preferences.commandShortcuts.value();
    const auto launcher = commands.find(ShortcutCommand::switchWindows);
    if (launcher == commands.end())
        co_return;
    // Opened as a forward switch key opens it; the observer re-syncs the list.
    self->switcher = OnboardingSwitcherSession::make(self->workspace.value().stackingOrder(), launcher->second, false);
    // Steps the selection forward once per 0.65 s until it rests on the requested app. If that app
    // is selected from the start, the loop is skipped and just the 0.8 s pause follows.
    while (self->switcher.value() && self->switcher.value()->selectedApp() != app) {
        co_await sleep(0.65, token);
        // Escape closes the switcher before it stops a demonstration, so the session can vanish
        // during the wait and has to be tested before it is dereferenced.
        if (!demoGoesOn(self, token) || !self->switcher.value())
            co_return;
        auto stepped = *self->switcher.value();
        stepped.advance();
        self->switcher = stepped;
    }
    co_await sleep(demoSeconds(800), token);
    if (!demoGoesOn(self, token) || !self->demo.value())
        co_return;
    lightDemoKeys(*self, false);
    self->switcher = std::nullopt;
    auto focused = self->workspace.value();
    focused.focus(app);
    self->workspace = std::move(focused);
    co_await sleep(demoSeconds(1100), token);
}

QCoro::Task<> OnboardingStageModel::runDragDemo(QPointer<OnboardingStageModel> self, Sleep sleep, OnboardingTask task,
                                                std::stop_token token)
{
    const auto app = task.suggestedApp();
    const auto window = app ? self->workspace.value().window(*app) : std::nullopt;
    if (!window || !self->demo.value())
        co_return;
    const bool anywhere = task.kind == OnboardingTask::Kind::edgeAnywhere;
    // Changes a copy of the demo and stores it back; once the demo has been cleared it does
    // nothing, so a late step cannot bring it back.
    auto setDemo = [&self](auto change) {
        if (!self->demo.value())
            return;
        auto changed = *self->demo.value();
        change(changed);
        self->demo = changed;
    };

    // The grab point is the middle of the window's top edge, 19 lower: a window spanning x 100 to
    // 500 with its top at 50 is held at (300, 69). It is worked out once, before the window starts
    // to move.
    const Point grab{window->frame.midX(), window->frame.minY() + 19};
    setDemo([&](Demo &d) { d.pointer = grab; });
    co_await sleep(demoSeconds(600), token);
    if (!demoGoesOn(self, token))
        co_return;
    // practiceReach reads this flag instead of the real keyboard during a demonstration, so it
    // must be set before the first updateDrag for the whole-display zones to count.
    if (anywhere) {
        setDemo([](Demo &d) { d.holdsOption = true; });
        co_await sleep(demoSeconds(400), token);
        if (!demoGoesOn(self, token))
            co_return;
    }

    const auto waypoints = self->demoWaypoints(task);
    if (waypoints.isEmpty()) {
        self->finishDrag(*app, grab);
    } else {
        Point from = grab;
        for (const auto &waypoint : waypoints) {
            const double distance = std::hypot(waypoint.point.x - from.x, waypoint.point.y - from.y);
            // One step for each 14 units of distance, but at least 12: a path of 420 takes 30
            // steps, and one of 70 would take 5 and is raised to 12. Long paths therefore take
            // longer, while short ones still look smooth.
            const int steps = std::max(12, int(distance / 14));
            for (int k = 1; k <= steps; ++k) {
                // The first half speeds up and the second slows down: a quarter of the way in time
                // is 0.125 of the distance, three quarters is 0.875. The last step gives 1, which
                // lands on the waypoint.
                const double e = demoEase(double(k) / steps);
                const Point at{from.x + e * (waypoint.point.x - from.x), from.y + e * (waypoint.point.y - from.y)};
                setDemo([&](Demo &d) { d.pointer = at; });
                // Goes around dragChanged, which refuses input while a demo is set. The grab point
                // matters on the first call, where the drag begins and its offset is fixed.
                self->updateDrag(*app, at, grab);
                co_await sleep(0.016, token);
                if (!demoGoesOn(self, token))
                    co_return;
            }
            co_await sleep(demoSeconds(waypoint.holdMilliseconds), token);
            if (!demoGoesOn(self, token))
                co_return;
            from = waypoint.point;
        }
        // The drop is tested again at this point, so Option must still be shown as held here and
        // is released afterwards.
        self->finishDrag(*app, from);
    }
    if (anywhere)
        setDemo([](Demo &d) { d.holdsOption = false; });
    co_await sleep(demoSeconds(1200), token);
    if (!demoGoesOn(self, token))
        co_return;
    setDemo([](Demo &d) { d.pointer = std::nullopt; });
}

// Gives the stops of the pointer after the grab, with the rest at each in milliseconds. An empty
// list means the current targeting offers no place to show the task.
QList<OnboardingStageModel::DemoWaypoint> OnboardingStageModel::demoWaypoints(const OnboardingTask &task) const
{
    const auto &current = targeting.value();
    const auto targets = practiceTargets();
    const OnboardingDisplay primary = current.primary();
    const auto islandPoints = [&](WindowAction action) {
        const qsizetype display = current.islandLessonDisplay().value_or(0);
        const Rect trigger = current.islandTriggerFrame(display);
        // When the island has no tile for the action, the second stop falls back to the bottom
        // middle of the trigger area.
        const Point tile = islandTileCenter(action).value_or(Point{trigger.midX(), trigger.maxY()});
        // The pointer rests on the glowing spot until the island opens.
        return QList<DemoWaypoint>{{{trigger.midX(), trigger.maxY() - 8}, 900}, {tile, 900}};
    };

    switch (task.kind) {
    case OnboardingTask::Kind::edgeSide:
        if (targets.sideZones.isEmpty())
            return {};
        return {{OnboardingDragTargeting::demoPoint(targets.sideZones.first(), primary), 700}};
    case OnboardingTask::Kind::edgeCorner:
        if (targets.cornerZones.isEmpty())
            return {};
        return {{OnboardingDragTargeting::demoPoint(targets.cornerZones.first(), primary), 700}};
    case OnboardingTask::Kind::edgeAnywhere:
        if (targets.anywhereZones.isEmpty())
            return {};
        return {{OnboardingDragTargeting::demoPointReachingFromInside(targets.anywhereZones.first(), primary), 900}};
    case OnboardingTask::Kind::island: {
        const auto actions = current.island.actions();
        if (actions.isEmpty())
            return {};
        return islandPoints(actions.first());
    }
    case OnboardingTask::Kind::islandThird:
        if (targets.islandThirds.isEmpty())
            return {};
        return islandPoints(targets.islandThirds.first());
    case OnboardingTask::Kind::dragAcrossDisplays: {
        const auto browser = workspace.value().window(OnboardingSampleApp::browser);
        // Follows the same rule as dragDestination: a browser on another display goes back to
        // display 0, and one on display 0 goes to the next in the cycle.
        const qsizetype destination = browser && browser->display != 0 ? 0 : cycleNeighbor(0, 1);
        if (destination < 0 || destination >= current.displays.size())
            return {};
        // Aims at the middle of the desktop, 30% down: with a top of 25 and a height of 1000, y is
        // 325.
        const Rect desktop = current.displays.at(destination).desktop();
        return {{{desktop.midX(), desktop.minY() + 0.3 * desktop.height()}, 700}};
    }
    default:
        return {};
    }
}

// Searches the rows for the action and takes the first match. The cell is laid out inside the
// island's panel with the presentation of the display that shows it, then converted by stageRect
// to the coordinates the pointer moves in.
std::optional<Point> OnboardingStageModel::islandTileCenter(WindowAction action) const
{
    const auto &current = targeting.value();
    const auto rows = current.island.actionRows();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const qsizetype column = rows[row].indexOf(action);
        if (column < 0)
            continue;
        const qsizetype display = current.islandLessonDisplay().value_or(0);
        const Rect panel = current.islandPanelFrame(display);
        const OnboardingDisplay shown =
            display < current.displays.size() ? current.displays.at(display) : current.primary();
        const Rect cell = SnapIslandLayout::cellFrame(row, column, panel, shown.islandPresentation, current.island);
        return current.stageRect(cell).center();
    }
    return std::nullopt;
}

} // namespace Vorazar
