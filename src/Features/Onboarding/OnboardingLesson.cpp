/*
 * Holds the content and rules of the practice lessons: which tasks a lesson has, how they are
 * worded, which event completes one and what coaching appears on the way.
 * OnboardingPracticeTargets boils the settings down to what can be practised, tasks() keeps the
 * tasks those targets allow, and OnboardingLessonProgress walks the resulting list, testing each
 * recorded event against the current task. The switcher session, the island miss and coaching, and
 * the display guidance are small values computed from what the caller passes in. Nothing here
 * listens to input or moves a window: events, drop targets and modifier flags come in as
 * arguments.
 */
#include "Features/Onboarding/OnboardingLesson.h"

#include "Features/Onboarding/OnboardingFlow.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Platform/ModifierFlags.h"

#include <QStringList>

#include <cmath>
#include <ostream>

namespace Vorazar {

using TaskKind = OnboardingTask::Kind;

// Inverse of step() below. The welcome, permissions and finale steps teach nothing, so they give
// nullopt. Every step is named instead of using a default, which lets a compiler with switch
// warnings point out a newly added one.
std::optional<OnboardingLesson> onboardingLessonFromStep(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::keyboard:
        return OnboardingLesson::keyboard;
    case OnboardingStep::switcher:
        return OnboardingLesson::switcher;
    case OnboardingStep::edgeSnap:
        return OnboardingLesson::edgeSnap;
    case OnboardingStep::snapIsland:
        return OnboardingLesson::snapIsland;
    case OnboardingStep::tiling:
        return OnboardingLesson::tiling;
    case OnboardingStep::displays:
        return OnboardingLesson::displays;
    case OnboardingStep::welcome:
    case OnboardingStep::permissions:
    case OnboardingStep::finale:
        break;
    }
    return std::nullopt;
}

OnboardingStep step(OnboardingLesson lesson)
{
    // Plain arithmetic on the enum values: it holds only while the lessons count up from 0 and the
    // steps from keyboard onwards follow the same order without gaps. Reordering either enum, or
    // putting a step between two lessons, breaks it silently.
    return static_cast<OnboardingStep>(static_cast<int>(OnboardingStep::keyboard) + static_cast<int>(lesson));
}

// A lesson has no name of its own; it shares its step's storage name, so renaming that changes
// this text too.
QString toString(OnboardingLesson lesson) { return storageName(step(lesson)); }

QString title(OnboardingLesson lesson)
{
    switch (lesson) {
    case OnboardingLesson::keyboard:
        return QStringLiteral("Move windows with the arrow keys.");
    case OnboardingLesson::switcher:
        return QStringLiteral("Switch windows with the keyboard.");
    case OnboardingLesson::edgeSnap:
        return QStringLiteral("Drag a window to the screen edge.");
    case OnboardingLesson::snapIsland:
        return QStringLiteral("Drag up. Pick a layout.");
    case OnboardingLesson::tiling:
        return QStringLiteral("Arrange all windows at once.");
    case OnboardingLesson::displays:
        break;
    }
    // Reached by the displays case, which breaks out of the switch so that the function ends in a
    // return on every path.
    return QStringLiteral("Move windows between displays.");
}

// The orders go with the drag tasks: edgeSnap begins with Notes, Mail and Browser, the apps its
// three tasks suggest in turn, and snapIsland with Music and Browser for its two. Change
// suggestedApp() and the order here together.
QList<OnboardingSampleApp> initialStacking(OnboardingLesson lesson)
{
    using App = OnboardingSampleApp;
    switch (lesson) {
    case OnboardingLesson::edgeSnap:
        return {App::notes, App::mail, App::browser, App::music};
    case OnboardingLesson::snapIsland:
        return {App::music, App::browser, App::notes, App::mail};
    default:
        return {App::browser, App::notes, App::music, App::mail};
    }
}

// The signature GoogleTest looks for when it prints a value in a failed assertion. It is found
// through the argument's namespace, so it has to stay in the same one as the type.
void PrintTo(OnboardingLesson lesson, std::ostream *os) { *os << toString(lesson).toStdString(); }

// Reads only the fields that belong to the event's kind; the others carry no meaning for it.
QString toString(const OnboardingEvent &event)
{
    using Kind = OnboardingEvent::Kind;
    switch (event.kind) {
    case Kind::applied:
        return QStringLiteral("applied(%1)").arg(rawValue(event.action));
    case Kind::switchedTo:
        return QStringLiteral("switchedTo(%1)").arg(rawValue(event.app));
    case Kind::snappedToEdge:
        // Both values go in through one arg() call, so a percent sign in the first could not be
        // taken for the second placeholder.
        return QStringLiteral("snappedToEdge(%1, %2)").arg(rawValue(event.zone), rawValue(event.reach));
    case Kind::droppedOnIsland:
        return QStringLiteral("droppedOnIsland(%1)").arg(rawValue(event.action));
    case Kind::movedToDisplay:
        break;
    }
    return QStringLiteral("movedToDisplay(%1)").arg(event.display);
}

void PrintTo(const OnboardingEvent &event, std::ostream *os) { *os << toString(event).toStdString(); }

// Two-thirds layouts count as thirds as well, so any of the six completes the islandThird task.
// The set is built on the first call and lives until the program ends, which is why a reference
// can be returned.
const QSet<WindowAction> &OnboardingTask::thirds()
{
    static const QSet<WindowAction> set{WindowAction::leftThird,       WindowAction::centerThird,
                                        WindowAction::rightThird,      WindowAction::leftTwoThirds,
                                        WindowAction::centerTwoThirds, WindowAction::rightTwoThirds};
    return set;
}

// Together with corners() this splits the eight zones named here into two groups without overlap,
// so one snap can't complete both the edge task and the corner task.
const QSet<EdgeSnapZone> &OnboardingTask::sides()
{
    static const QSet<EdgeSnapZone> set{EdgeSnapZone::left, EdgeSnapZone::right, EdgeSnapZone::top,
                                        EdgeSnapZone::bottom};
    return set;
}

const QSet<EdgeSnapZone> &OnboardingTask::corners()
{
    static const QSet<EdgeSnapZone> set{EdgeSnapZone::topLeft, EdgeSnapZone::topRight, EdgeSnapZone::bottomLeft,
                                        EdgeSnapZone::bottomRight};
    return set;
}

// The short phrases exist only for the actions and arrangements the lessons use; others fall back
// to the general title of the action. "Now to the right" and "Now drag it back" read as
// follow-ups, so they depend on the order set in tasks().
QString OnboardingTask::title() const
{
    switch (kind) {
    case TaskKind::layout:
        if (layoutAction == WindowAction::leftHalf)
            return QStringLiteral("Send it left");
        if (layoutAction == WindowAction::rightHalf)
            return QStringLiteral("Now to the right");
        if (layoutAction == WindowAction::maximize)
            return QStringLiteral("Fill the screen");
        // The qualification is needed: inside the class, the member title() hides the free
        // functions of that name.
        return Vorazar::title(layoutAction);
    case TaskKind::switchTo:
        return QStringLiteral("Switch to ") + Vorazar::title(app);
    case TaskKind::edgeSide:
        return QStringLiteral("Drag to an edge");
    case TaskKind::edgeCorner:
        return QStringLiteral("Now try a corner");
    case TaskKind::edgeAnywhere:
        return QStringLiteral("Snap from anywhere");
    case TaskKind::island:
        return QStringLiteral("Drop it on the island");
    case TaskKind::islandThird:
        return QStringLiteral("Pick a third");
    case TaskKind::tile:
        if (arrangement == WindowTilingArrangement::columns)
            return QStringLiteral("Tile everything");
        if (arrangement == WindowTilingArrangement::grid)
            return QStringLiteral("Make it a grid");
        return Vorazar::title(action(arrangement));
    case TaskKind::displayShortcut:
        return QStringLiteral("Send it to your other display");
    case TaskKind::dragAcrossDisplays:
        break;
    }
    return QStringLiteral("Now drag it back");
}

// Answers for the same kinds as gestureInstruction(), the tasks done with the mouse. The rest are
// practised with a shortcut or the switcher and give nullopt.
std::optional<QString> OnboardingTask::gestureSymbol() const
{
    switch (kind) {
    case TaskKind::edgeSide:
        return QStringLiteral("arrow.left.and.right");
    case TaskKind::edgeCorner:
        return QStringLiteral("arrow.down.right");
    case TaskKind::edgeAnywhere:
        return QStringLiteral("option");
    case TaskKind::island:
    case TaskKind::islandThird:
        return QStringLiteral("arrow.up");
    case TaskKind::dragAcrossDisplays:
        return QStringLiteral("display.2");
    default:
        return std::nullopt;
    }
}

// The app names are written into the sentences, so they must agree with suggestedApp(): Notes for
// edgeSide, Mail for edgeCorner, Music for island, Browser for the other three.
std::optional<QString> OnboardingTask::gestureInstruction() const
{
    switch (kind) {
    case TaskKind::edgeSide:
        return QStringLiteral("Grab Notes by its title bar and drag it into an edge of the screen.");
    case TaskKind::edgeCorner:
        return QStringLiteral("Drag Mail into a corner. Corners make quarters.");
    case TaskKind::edgeAnywhere:
        return QStringLiteral("Start dragging Browser, then hold Alt and let go on either half of the screen "
                              "without reaching the edge.");
    case TaskKind::island:
        return QStringLiteral("Drag Music up to the top center of the screen, then let go on a layout.");
    case TaskKind::islandThird:
        return QStringLiteral("Drag Browser up again, and let go on one of the thirds.");
    case TaskKind::dragAcrossDisplays:
        return QStringLiteral("Grab Browser by its title bar and drag it across to your main display.");
    default:
        return std::nullopt;
    }
}

// Layout, tile and displayShortcut tasks name no window and give nullopt.
std::optional<OnboardingSampleApp> OnboardingTask::suggestedApp() const
{
    switch (kind) {
    case TaskKind::switchTo:
        return app;
    case TaskKind::edgeSide:
        return OnboardingSampleApp::notes;
    case TaskKind::edgeCorner:
        return OnboardingSampleApp::mail;
    case TaskKind::island:
        return OnboardingSampleApp::music;
    case TaskKind::edgeAnywhere:
    case TaskKind::islandThird:
    case TaskKind::dragAcrossDisplays:
        return OnboardingSampleApp::browser;
    default:
        return std::nullopt;
    }
}

// The action whose shortcut is to be shown for the task. For displayShortcut that is nextDisplay,
// though isSatisfied() takes previousDisplay too.
std::optional<WindowAction> OnboardingTask::shortcutAction() const
{
    switch (kind) {
    case TaskKind::layout:
        return layoutAction;
    case TaskKind::tile:
        return action(arrangement);
    case TaskKind::displayShortcut:
        return WindowAction::nextDisplay;
    default:
        return std::nullopt;
    }
}

// The event's kind is compared before its payload, because a payload field means something only
// for its own kind. displayDragDestination matters to dragAcrossDisplays alone.
bool OnboardingTask::isSatisfied(const OnboardingEvent &event, std::optional<int> displayDragDestination) const
{
    using EventKind = OnboardingEvent::Kind;
    switch (kind) {
    case TaskKind::layout:
        return event.kind == EventKind::applied && event.action == layoutAction;
    case TaskKind::switchTo:
        return event.kind == EventKind::switchedTo && event.app == app;
    case TaskKind::tile:
        return event.kind == EventKind::applied && event.action == action(arrangement);
    case TaskKind::edgeSide:
        // The reach isn't looked at, so a snap to the left side counts however far from the edge
        // it was made.
        return event.kind == EventKind::snappedToEdge && sides().contains(event.zone);
    case TaskKind::edgeCorner:
        return event.kind == EventKind::snappedToEdge && corners().contains(event.zone);
    case TaskKind::edgeAnywhere:
        // The reverse of the two cases above: the reach decides and the zone is free.
        return event.kind == EventKind::snappedToEdge && event.reach == EdgeSnapReach::display;
    case TaskKind::island:
        // Any layout on the island will do here; the next task narrows it to the thirds.
        return event.kind == EventKind::droppedOnIsland;
    case TaskKind::islandThird:
        return event.kind == EventKind::droppedOnIsland && thirds().contains(event.action);
    case TaskKind::displayShortcut:
        // With two displays, next and previous lead to the same place, so either shortcut shows
        // that the user has got it.
        return event.kind == EventKind::applied
            && (event.action == WindowAction::nextDisplay || event.action == WindowAction::previousDisplay);
    case TaskKind::dragAcrossDisplays:
        // An empty optional never equals a number, so without a known destination no drag
        // completes the task.
        return event.kind == EventKind::movedToDisplay && displayDragDestination == event.display;
    }
    // Every kind returns above; this line is for a value outside the enum.
    return false;
}

QString toString(const OnboardingTask &task)
{
    switch (task.kind) {
    case TaskKind::layout:
        return QStringLiteral("layout(%1)").arg(rawValue(task.layoutAction));
    case TaskKind::switchTo:
        return QStringLiteral("switchTo(%1)").arg(rawValue(task.app));
    case TaskKind::edgeSide:
        return QStringLiteral("edgeSide");
    case TaskKind::edgeCorner:
        return QStringLiteral("edgeCorner");
    case TaskKind::edgeAnywhere:
        return QStringLiteral("edgeAnywhere");
    case TaskKind::island:
        return QStringLiteral("island");
    case TaskKind::islandThird:
        return QStringLiteral("islandThird");
    case TaskKind::tile:
        return QStringLiteral("tile(%1)").arg(rawValue(task.arrangement));
    case TaskKind::displayShortcut:
        return QStringLiteral("displayShortcut");
    case TaskKind::dragAcrossDisplays:
        break;
    }
    return QStringLiteral("dragAcrossDisplays");
}

void PrintTo(const OnboardingTask &task, std::ostream *os) { *os << toString(task).toStdString(); }

// The full course of a lesson, whatever the settings. The order matters, since progress goes
// through the list by index and some titles refer to the task before.
QList<OnboardingTask> tasks(OnboardingLesson lesson)
{
    using Task = OnboardingTask;
    switch (lesson) {
    case OnboardingLesson::keyboard:
        return {Task::layout(WindowAction::leftHalf), Task::layout(WindowAction::rightHalf),
                Task::layout(WindowAction::maximize)};
    case OnboardingLesson::switcher:
        return {Task::switchTo(OnboardingSampleApp::music), Task::switchTo(OnboardingSampleApp::browser)};
    case OnboardingLesson::edgeSnap:
        return {Task::of(TaskKind::edgeSide), Task::of(TaskKind::edgeCorner), Task::of(TaskKind::edgeAnywhere)};
    case OnboardingLesson::snapIsland:
        return {Task::of(TaskKind::island), Task::of(TaskKind::islandThird)};
    case OnboardingLesson::tiling:
        return {Task::tile(WindowTilingArrangement::columns), Task::tile(WindowTilingArrangement::grid)};
    case OnboardingLesson::displays:
        break;
    }
    // The shortcut comes first because it takes the window to the other display, from where the
    // second task has it dragged back.
    return {Task::of(TaskKind::displayShortcut), Task::of(TaskKind::dragAcrossDisplays)};
}

namespace {

bool onboardingTaskAvailable(const OnboardingTask &task, const OnboardingPracticeTargets &targets)
{
    switch (task.kind) {
    case TaskKind::layout:
    case TaskKind::displayShortcut:
        // Sending a window to another display is a layout command, so it goes by the same flag as
        // the halves and maximize.
        return targets.layoutsEnabled;
    case TaskKind::switchTo:
        return targets.switcherEnabled;
    case TaskKind::tile:
        return targets.tilingEnabled;
    case TaskKind::edgeSide:
        return !targets.sideZones.isEmpty();
    case TaskKind::edgeCorner:
        return !targets.cornerZones.isEmpty();
    case TaskKind::edgeAnywhere:
        return !targets.anywhereZones.isEmpty();
    case TaskKind::island:
        return targets.islandEnabled;
    case TaskKind::islandThird:
        // Both checks are needed: islandThirds is filled from the island's configuration even when
        // the island is switched off.
        return targets.islandEnabled && !targets.islandThirds.isEmpty();
    case TaskKind::dragAcrossDisplays:
        // Dragging a window across needs none of the features, so with layouts off the displays
        // lesson still keeps this one task.
        return true;
    }
    return false;
}

} // namespace

// May return fewer tasks than the lesson has, or none; the ones left keep their order. With the
// master switch off the list is empty, which also drops dragAcrossDisplays, available otherwise.
QList<OnboardingTask> tasks(OnboardingLesson lesson, const OnboardingPracticeTargets &targets)
{
    QList<OnboardingTask> result;
    if (!targets.masterEnabled)
        return result;
    for (const OnboardingTask &task : tasks(lesson)) {
        if (onboardingTaskAvailable(task, targets))
            result.append(task);
    }
    return result;
}

OnboardingPracticeTargets::OnboardingPracticeTargets(const EdgeSnapAssignments &edgeSnap,
                                                     const SnapIslandConfiguration &island, bool edgeSnapEnabled,
                                                     bool snapIslandEnabled, bool switcherEnabled_, bool masterEnabled_,
                                                     const ProductFeatureAvailability &availability,
                                                     bool edgeSnapAnywhereWithOption)
    : masterEnabled(masterEnabled_)
{
    // masterEnabled is already set by the initializer list, so the body can build on it.
    const bool edgeSnapLive = masterEnabled && edgeSnapEnabled && availability.isAvailable(ProductFeature::edgeSnap);
    // A zone may give different actions along its length, so it is probed at its start, middle and
    // end. One action among the three makes it usable: a zone with an action only at 1.0 still
    // counts.
    const auto usable = [&](EdgeSnapZone zone) {
        for (double position : {0.0, 0.5, 1.0}) {
            if (edgeSnap.action(zone, position))
                return true;
        }
        return false;
    };
    if (edgeSnapLive) {
        // The order in the braces becomes the order of sideZones, and of anywhereZones below.
        for (EdgeSnapZone zone : {EdgeSnapZone::right, EdgeSnapZone::left, EdgeSnapZone::bottom, EdgeSnapZone::top}) {
            if (usable(zone))
                sideZones.append(zone);
        }
        for (EdgeSnapZone zone :
             {EdgeSnapZone::bottomRight, EdgeSnapZone::bottomLeft, EdgeSnapZone::topRight, EdgeSnapZone::topLeft}) {
            if (usable(zone))
                cornerZones.append(zone);
        }
    }
    // Must come after the loops above, since it draws on their results; with edge snapping off
    // both lists are empty and so is this one. Top and bottom are left out. With every zone usable
    // the list is right, left and the four corners, six in all.
    if (edgeSnapAnywhereWithOption) {
        for (EdgeSnapZone zone : sideZones) {
            if (zone == EdgeSnapZone::left || zone == EdgeSnapZone::right)
                anywhereZones.append(zone);
        }
        anywhereZones.append(cornerZones);
    }
    islandEnabled = masterEnabled && snapIslandEnabled && availability.isAvailable(ProductFeature::snapIsland);
    switcherEnabled = masterEnabled && switcherEnabled_ && availability.isAvailable(ProductFeature::commandTab);
    layoutsEnabled = masterEnabled && availability.isAvailable(ProductFeature::layouts);
    // Layouts and tiling have no switch of their own among the arguments, only the master switch
    // and the feature's availability.
    tilingEnabled = masterEnabled && availability.isAvailable(ProductFeature::tiling);

    // Walking the fixed candidates rather than the configuration gives a steady order, centerThird
    // first, and lists a layout once even if the island holds it twice.
    const QList<WindowAction> configured = island.actions();
    for (WindowAction candidate :
         {WindowAction::centerThird, WindowAction::leftThird, WindowAction::rightThird, WindowAction::leftTwoThirds,
          WindowAction::centerTwoThirds, WindowAction::rightTwoThirds}) {
        if (configured.contains(candidate))
            islandThirds.append(candidate);
    }
}

// With sides and the island but no corners, the items are "an edge" and "the top center", which
// gives "Drag to an edge or the top center". Nothing to drag to gives nullopt.
std::optional<QString> OnboardingPracticeTargets::dragSummary() const
{
    QStringList items;
    if (!sideZones.isEmpty())
        items.append(QStringLiteral("an edge"));
    if (!cornerZones.isEmpty())
        items.append(QStringLiteral("a corner"));
    if (islandEnabled)
        items.append(QStringLiteral("the top center"));
    switch (items.size()) {
    case 0:
        return std::nullopt;
    case 1:
        return QStringLiteral("Drag to ") + items[0];
    case 2:
        return QStringLiteral("Drag to %1 or %2").arg(items[0], items[1]);
    // At most three items are appended above, so this is exactly three and items[2] exists.
    default:
        return QStringLiteral("Drag to %1, %2, or %3").arg(items[0], items[1], items[2]);
    }
}

OnboardingLessonProgress::OnboardingLessonProgress(OnboardingLesson lesson_, const OnboardingPracticeTargets &targets)
    : lesson(lesson_)
    , tasks(Vorazar::tasks(lesson_, targets))
{
}

std::optional<OnboardingTask> OnboardingLessonProgress::task() const
{
    // Once the last task is done, index equals the size of the list and there is no current task.
    // The same holds from the start for a lesson whose list is empty.
    if (index < 0 || index >= tasks.size())
        return std::nullopt;
    return tasks.at(index);
}

// Moves on without adding to practiced, so that set holds only the tasks really carried out.
void OnboardingLessonProgress::skip()
{
    if (!isComplete())
        ++index;
}

// Only the current task is tested: an event that would complete a later one returns false and
// isn't remembered. False leaves the progress untouched.
bool OnboardingLessonProgress::record(const OnboardingEvent &event, std::optional<int> displayDragDestination)
{
    const std::optional<OnboardingTask> current = task();
    if (!current || !current->isSatisfied(event, displayDragDestination))
        return false;
    // Has to come before the increment, as the set takes the index of the task just done:
    // finishing the first task stores 0 and moves index to 1.
    practiced.insert(index);
    ++index;
    return true;
}

// Starts a practice session, or gives nullopt with fewer than two apps, when there is nothing to
// switch to. That check also keeps the order from being empty, which advance() and retreat() rely
// on.
std::optional<OnboardingSwitcherSession> OnboardingSwitcherSession::make(const QList<OnboardingSampleApp> &order,
                                                                         const ShortcutDefinition &launcher,
                                                                         bool reverse)
{
    if (order.size() < 2)
        return std::nullopt;
    OnboardingSwitcherSession session;
    session.order = order;
    session.holdingModifier = Vorazar::holdingModifier(launcher);
    // Forward starts on the second entry, reverse on the last: with four apps, 1 or 3. With two
    // apps both are 1.
    session.selection = reverse ? int(order.size()) - 1 : 1;
    return session;
}

// Wraps from the last entry to the first. The order must not be empty, or this divides by zero.
void OnboardingSwitcherSession::advance() { selection = (selection + 1) % int(order.size()); }

// Adds size - 1 instead of subtracting 1, because in C++ the remainder of a negative number is
// negative. With four apps and selection 0: (0 + 3) % 4 = 3, the last entry.
void OnboardingSwitcherSession::retreat() { selection = (selection + int(order.size()) - 1) % int(order.size()); }

void OnboardingSwitcherSession::select(OnboardingSampleApp app)
{
    // An app that isn't in the order leaves the selection where it was.
    if (const qsizetype found = order.indexOf(app); found >= 0)
        selection = int(found);
}

bool OnboardingSwitcherSession::commitsOnRelease(std::uint64_t flags) const
{
    // Without a modifier to hold there is no release to wait for. The comparison below would then
    // be 0 != 0, and the session would never commit.
    if (holdingModifier == 0)
        return true;
    // Commits as soon as any part of the holding modifier is up, and ignores the other keys. If
    // holding takes bits 110, flags 111 keep the session open and flags 011 commit it.
    return (flags & ModifierFlag::shortcutMask & holdingModifier) != holdingModifier;
}

namespace {

bool isIslandTask(const OnboardingTask &task)
{
    return task.kind == TaskKind::island || task.kind == TaskKind::islandThird;
}

} // namespace

// Judges a finished drag. Nullopt means there is nothing to correct: the drop was good, or the
// task isn't about the island.
std::optional<OnboardingIslandMiss> OnboardingIslandMiss::make(const OnboardingTask &task,
                                                               const std::optional<OnboardingDropTarget> &target)
{
    if (!isIslandTask(task))
        return std::nullopt;
    // Being over the open island but not on a layout counts as letting go too early, the same as
    // being elsewhere. This check also makes sure that islandAction can be read below.
    if (!target || !target->isIsland() || !target->islandAction)
        return releasedAway();
    // Uses the same set as isSatisfied(), so a drop is never both accepted and reported as the
    // wrong layout.
    if (task.kind == TaskKind::islandThird && !OnboardingTask::thirds().contains(*target->islandAction))
        return wrongLayout(*target->islandAction);
    return std::nullopt;
}

// Picks what to tell the user at this moment. A drag in progress outranks an earlier miss, so the
// correction gives way to live guidance as soon as the window is grabbed again.
std::optional<OnboardingIslandCoaching>
OnboardingIslandCoaching::make(const OnboardingTask &task, bool isDragging,
                               const std::optional<OnboardingDropTarget> &target,
                               const std::optional<OnboardingIslandMiss> &miss)
{
    if (!isIslandTask(task))
        return std::nullopt;
    OnboardingIslandCoaching coaching;
    if (isDragging) {
        // The narrower case goes first: a target with a layout is also an island target and would
        // otherwise stop at islandOpen.
        if (target && target->isIsland() && target->islandAction) {
            coaching.kind = Kind::hovering;
            coaching.layout = *target->islandAction;
        } else if (target && target->isIsland()) {
            coaching.kind = Kind::islandOpen;
        } else {
            coaching.kind = Kind::reachTrigger;
        }
    } else if (miss) {
        coaching.kind = Kind::missed;
        coaching.miss = *miss;
    } else {
        coaching.kind = Kind::grab;
        // Both island tasks suggest an app, Music or Browser, so the fallback only keeps the
        // optional from being read empty.
        coaching.app = task.suggestedApp().value_or(OnboardingSampleApp::music);
    }
    return coaching;
}

// The steps shown are grab, reach the top, choose a layout. A miss goes back to 1, since the
// window has been let go and must be grabbed anew.
int OnboardingIslandCoaching::stage() const
{
    switch (kind) {
    case Kind::grab:
    case Kind::missed:
        return 1;
    case Kind::reachTrigger:
        return 2;
    case Kind::islandOpen:
    case Kind::hovering:
        break;
    }
    return 3;
}

// The task must be the one the coaching was made for, as it decides between the wording for any
// layout and the one for thirds. The fields app, layout and miss are each read only in the state
// that set them.
QString OnboardingIslandCoaching::instruction(const OnboardingTask &task) const
{
    const bool forThird = task.kind == TaskKind::islandThird;
    switch (kind) {
    case Kind::grab:
        return QStringLiteral("Grab %1 by its title bar, the strip along the top of the window, and hold the mouse "
                              "button down.")
            .arg(title(app));
    case Kind::reachTrigger:
        return QStringLiteral("Keep holding and drag up to the glowing spot at the top center of the screen.");
    case Kind::islandOpen:
        return forThird ? QStringLiteral("This is Snap Island. The thirds are outlined. Slide onto one of them.")
                        : QStringLiteral("This is Snap Island. Each tile is a layout. Slide onto any tile.");
    case Kind::hovering:
        // Warns before the button is released: letting go here would snap the window but leave the
        // task open.
        if (forThird && !OnboardingTask::thirds().contains(layout))
            return QStringLiteral("That\u2019s %1. Slide onto one of the outlined thirds.").arg(title(layout));
        return QStringLiteral("Let go to snap the window to %1.").arg(title(layout));
    case Kind::missed:
        break;
    }
    // Only the missed state gets this far, so miss is filled in. Whatever isn't releasedAway is a
    // wrong layout and has one to name.
    if (miss.kind == OnboardingIslandMiss::Kind::releasedAway)
        return QStringLiteral("The island closes if you let go before reaching a tile. Drag up to the glowing spot "
                              "again and let go on a tile.");
    return QStringLiteral("That snapped to %1. For a third, let go on one of the outlined tiles.")
        .arg(title(miss.layout));
}

QString OnboardingDisplayGuidance::title() const
{
    // Display 0 is the main one, so any other number means the way out and 0 the way back.
    return to != 0 ? QStringLiteral("Drag it across") : QStringLiteral("Now drag it back");
}

QString OnboardingDisplayGuidance::instruction() const
{
    const QString destination =
        to != 0 ? QStringLiteral("across to your other display") : QStringLiteral("back to your main display");
    // The commas travel with the direction so that the sentence works either way: "across to your
    // other display, to the right, then let go" or "across to your other display, then let go".
    const QString middle = direction ? QStringLiteral(", ") + *direction + QStringLiteral(",") : QStringLiteral(",");
    return QStringLiteral("Grab %1 by its title bar and drag it %2%3 then let go.")
        .arg(Vorazar::title(app), destination, middle);
}

// Compares the centres of the two displays and names the axis on which they lie further apart. A
// display 1920 to the right and 200 lower is "to the right"; one straight up by 1080 is "above".
QString OnboardingDisplayGuidance::directionBetween(const Rect &from, const Rect &to)
{
    const double dx = to.midX() - from.midX();
    const double dy = to.midY() - from.midY();
    // A tie goes to the horizontal axis. Two rectangles with the same centre end up here as well
    // and give "to the left".
    if (std::abs(dx) >= std::abs(dy))
        return dx > 0 ? QStringLiteral("to the right") : QStringLiteral("to the left");
    // y grows downwards, so a positive difference means the target lies lower.
    return dy > 0 ? QStringLiteral("below") : QStringLiteral("above");
}

} // namespace Vorazar
