/*
 * Turns pointer movement on a sample title bar into a moved window, a live drop target and finally
 * a placed window. The user's drags enter through dragChanged and dragEnded, which hold the
 * guards, while demonstrations call updateDrag and finishDrag directly. The first update creates
 * the drag and fixes its offset; later ones move the window and retarget. The end clears the
 * shared drag state before it applies the action and records what the lesson should count.
 */
#include "Features/Onboarding/OnboardingStageModel.h"

#include "Features/Layouts/LayoutCalculator.h"
#include "Platform/Haptics.h"
#include "Platform/ModifierFlags.h"
#include "Preferences/PreferencesStore.h"

#include <algorithm>

// Title-bar drags of the sample windows: moving, targeting and dropping.
namespace Vorazar {

namespace {

// How far back the release velocity looks, in seconds.
constexpr double practiceDragSampleWindow = 0.2;
// The most a restored window's grab point lies below its top.
constexpr double practiceRestoredGrabDepth = 19;

} // namespace

// Whole-display reach needs Option with no other modifier from the shortcut mask, and the setting
// must allow it. During a demonstration the shown Option key replaces the keys really held.
EdgeSnapReach OnboardingStageModel::practiceReach() const
{
    std::uint64_t held = heldModifiers.value();
    if (demo.value())
        held = demo.value()->holdsOption ? ModifierFlag::option : 0;
    const bool optionAlone = (held & ModifierFlag::shortcutMask) == ModifierFlag::option;
    return optionAlone && targeting.value().edgeSnapAnywhereWithOption ? EdgeSnapReach::display : EdgeSnapReach::edges;
}

void OnboardingStageModel::dragChanged(OnboardingSampleApp app, Point location, Point start)
{
    if (!m_masterEnabled.value() || isPaused.value() || !desktopIsInteractive() || demo.value() || introducing.value()
        || completedLesson.value())
        return;
    updateDrag(app, location, start);
}

void OnboardingStageModel::dragEnded(OnboardingSampleApp app, Point location)
{
    if (!m_masterEnabled.value() || demo.value() || isPaused.value() || introducing.value())
        return;
    finishDrag(app, location);
}

void OnboardingStageModel::updateDrag(OnboardingSampleApp app, Point location, Point start)
{
    if (!drag.value()) {
        const auto window = workspace.value().window(app);
        if (!window)
            return;
        // Measured from where the press began, not from the current location, so the window does
        // not jump by the distance already travelled.
        Size grabOffset{start.x - window->frame.minX(), start.y - window->frame.minY()};
        auto grabbed = workspace.value();
        if (window->layout && m_preferences.edgeSnapRestoresSizeOnDragAway.value()) {
            const auto restored = OnboardingWorkspace::scatteredFrame(app, grabbed.bounds(app));
            // The grab point keeps its relative place across the restored width: held 500 into a
            // window 1000 wide that shrinks to 600, the offset becomes 300. A depth of 40 is cut
            // to 19. The lower bound of 1 keeps a zero width from dividing.
            grabOffset.height = std::min(grabOffset.height, practiceRestoredGrabDepth);
            grabOffset.width *= restored.width() / std::max(window->frame.width(), 1.0);
            grabbed.move(app, {location.x - grabOffset.width, location.y - grabOffset.height}, restored.size,
                         std::nullopt);
        }
        grabbed.focus(app);
        workspace = std::move(grabbed);
        // Asked once at the start and stored with the drag, because the answer follows the
        // browser's current display and would point elsewhere after the window has crossed over.
        const auto guidance = displayDragGuidance();
        drag = Drag{.app = app,
                    .grabOffset = grabOffset,
                    .startDisplay = int(window->display),
                    .guidedDisplayDestination = guidance ? std::optional(guidance->to) : std::nullopt,
                    .location = std::nullopt};
        m_dragSamples.clear();
        islandMiss = std::nullopt;
    }
    auto moving = drag.value();
    if (!moving)
        return;
    const Point origin{location.x - moving->grabOffset.width, location.y - moving->grabOffset.height};
    auto moved = workspace.value();
    // The pointer decides which display the window belongs to, not the window's own frame.
    moved.move(moving->app, origin, std::nullopt, targeting.value().display(location));
    workspace = std::move(moved);
    moving->location = location;
    drag = moving;

    const double now = m_scheduler.now();
    m_dragSamples.append({location, now});
    // Old samples go at each update, so the release velocity reflects the last 0.2 s and not the
    // whole drag.
    m_dragSamples.removeIf([now](const auto &sample) { return now - sample.time > practiceDragSampleWindow; });
    retargetDrag(location);
}

void OnboardingStageModel::retargetDrag(Point point)
{
    const auto &current = targeting.value();
    // Both results are worked out from the island display and drop target as they were before this
    // point; the changes follow below. The previous target is passed in along with the point.
    const auto target = current.target(point, islandDisplay(), dropTarget.value(), practiceReach());
    const auto open = current.islandOpenDisplay(point, islandDisplay());
    if (open != islandDisplay()) {
        // The presentation is set before the island is marked open, so it opens in the form of the
        // display under the pointer.
        if (open && *open < current.displays.size()) {
            const auto &presentation = current.displays.at(*open).islandPresentation;
            if (!(island.presentation() == presentation))
                island.setPresentation(presentation);
        }
        islandOpenDisplay = open ? std::optional<int>(int(*open)) : std::nullopt;
    }
    const auto previous = dropTarget.value();
    if (target == previous)
        return;
    const auto previousAction = previous ? previous->action() : std::nullopt;
    // The tap marks a change of action, so moving between two targets with the same action, or off
    // a target, stays silent.
    if (target && target->action() && target->action() != previousAction && m_haptics)
        m_haptics->alignmentTap();
    island.setSelectedAction(target && target->isIsland() ? target->action() : std::nullopt);

    if (!target || !target->action() || systemReducesMotion()) {
        withMotion(std::nullopt, [&] { dropTarget = target; });
        return;
    }
    // A preview that is already showing slides to its new place, while the first one appears.
    // Losing the target, or reduced motion, took the unanimated path above.
    withMotion(previousAction ? OnboardingPreviewMotion::retarget() : OnboardingPreviewMotion::appear(),
               [&] { dropTarget = target; });
}

void OnboardingStageModel::finishDrag(OnboardingSampleApp app, Point location)
{
    const auto ended = drag.value();
    if (!ended || ended->app != app)
        return;
    // Must come before the resets below, since the test depends on the open island and the
    // previous target.
    const auto target = targeting.value().target(location, islandDisplay(), dropTarget.value(), practiceReach());
    drag = std::nullopt;
    dropTarget = std::nullopt;
    islandOpenDisplay = std::nullopt;
    island.setSelectedAction(std::nullopt);

    const auto action = target ? target->action() : std::nullopt;
    if (action) {
        const auto window = workspace.value().window(app);
        const auto &displays = workspace.value().displays;
        const auto frame = window && target->display < displays.size()
            ? LayoutCalculator::frame(*action, displays.at(target->display), workspace.value().gap)
            : std::nullopt;
        if (frame) {
            // Uses the samples before they are cleared, so a fast release can carry its speed into
            // the drop motion.
            const auto velocity = WindowDragMomentumPolicy::releaseVelocity(m_dragSamples, location, m_scheduler.now());
            const auto motion = OnboardingWindowMotion::drop(
                window->frame, *frame, velocity, m_preferences.windowAnimationDuration.value(),
                m_preferences.windowAnimationsEnabled.value(), systemReducesMotion());
            withMotion(motion, [&] {
                auto placed = workspace.value();
                placed.apply(*action, app, target->display);
                workspace = std::move(placed);
            });
            if (isConfiguring())
                configurationActivity = title(app) + QStringLiteral(": ") + title(*action);
        }
    }
    m_dragSamples.clear();

    // Taken before anything is recorded, since a recorded event can change the progress, and the
    // miss below is judged against the task this drag was made for.
    const auto task = progress.value() ? progress.value()->task() : std::nullopt;
    if (target && target->isEdge())
        record(OnboardingEvent::snappedToEdge(target->zone, target->reach), std::nullopt);
    else if (target && action)
        record(OnboardingEvent::droppedOnIsland(*action), std::nullopt);
    // The window is looked up again because the drop may have put it on a display other than the
    // one it started on.
    if (const auto window = workspace.value().window(app); window && window->display != ended->startDisplay)
        record(OnboardingEvent::movedToDisplay(int(window->display)), ended->guidedDisplayDestination);
    if (!demo.value() && task)
        islandMiss = OnboardingIslandMiss::make(*task, target);
}

} // namespace Vorazar
