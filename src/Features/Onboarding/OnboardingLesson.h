#pragma once

#include "Features/Analytics/ProductFeatureAvailability.h"
#include "Features/EdgeSnap/EdgeSnapAssignments.h"
#include "Features/EdgeSnap/EdgeSnapTarget.h"
#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/Layouts/WindowTilingArrangement.h"
#include "Features/Onboarding/OnboardingDragTargeting.h"
#include "Features/Onboarding/OnboardingSampleApp.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

enum class OnboardingStep;

// The six practice chapters, in chapter order.
enum class OnboardingLesson {
    keyboard,
    switcher,
    edgeSnap,
    snapIsland,
    tiling,
    displays,
};

inline constexpr std::array<OnboardingLesson, 6> allOnboardingLessons{
    OnboardingLesson::keyboard,   OnboardingLesson::switcher, OnboardingLesson::edgeSnap,
    OnboardingLesson::snapIsland, OnboardingLesson::tiling,   OnboardingLesson::displays};

std::optional<OnboardingLesson> onboardingLessonFromStep(OnboardingStep step);
OnboardingStep step(OnboardingLesson lesson);
QString toString(OnboardingLesson lesson);
QString title(OnboardingLesson lesson);
// The sample apps' stacking at the start, front-most first.
QList<OnboardingSampleApp> initialStacking(OnboardingLesson lesson);
void PrintTo(OnboardingLesson lesson, std::ostream *os);

// What the user just did on the practice desktop.
struct OnboardingEvent {
    enum class Kind : std::uint8_t {
        applied, // a layout, tiling or display action by its shortcut
        switchedTo, // the practice switcher (or a click) made an app current
        snappedToEdge, // a drop on an Edge Snap zone, with the target's reach
        droppedOnIsland, // a drop on a Snap Island tile
        movedToDisplay, // a window ended on this display
    };

    Kind kind = Kind::applied;
    WindowAction action = WindowAction::leftHalf; // applied, droppedOnIsland
    OnboardingSampleApp app = OnboardingSampleApp::browser; // switchedTo
    EdgeSnapZone zone = EdgeSnapZone::left; // snappedToEdge
    EdgeSnapReach reach = EdgeSnapReach::edges; // snappedToEdge
    int display = 0; // movedToDisplay

    static OnboardingEvent applied(WindowAction action) { return {.kind = Kind::applied, .action = action}; }
    static OnboardingEvent switchedTo(OnboardingSampleApp app) { return {.kind = Kind::switchedTo, .app = app}; }
    static OnboardingEvent snappedToEdge(EdgeSnapZone zone, EdgeSnapReach reach)
    {
        return {.kind = Kind::snappedToEdge, .zone = zone, .reach = reach};
    }
    static OnboardingEvent droppedOnIsland(WindowAction action)
    {
        return {.kind = Kind::droppedOnIsland, .action = action};
    }
    static OnboardingEvent movedToDisplay(int display) { return {.kind = Kind::movedToDisplay, .display = display}; }

    bool operator==(const OnboardingEvent &) const = default;
};

QString toString(const OnboardingEvent &event);
void PrintTo(const OnboardingEvent &event, std::ostream *os);

struct OnboardingPracticeTargets;

// One thing a lesson asks for, with every text the coach card shows for it.
struct OnboardingTask {
    enum class Kind : std::uint8_t {
        layout,
        switchTo,
        edgeSide,
        edgeCorner,
        edgeAnywhere,
        island,
        islandThird,
        tile,
        displayShortcut,
        dragAcrossDisplays,
    };

    Kind kind = Kind::layout;
    WindowAction layoutAction = WindowAction::leftHalf; // layout
    OnboardingSampleApp app = OnboardingSampleApp::browser; // switchTo
    WindowTilingArrangement arrangement = WindowTilingArrangement::columns; // tile

    static OnboardingTask layout(WindowAction action) { return {.kind = Kind::layout, .layoutAction = action}; }
    static OnboardingTask switchTo(OnboardingSampleApp app) { return {.kind = Kind::switchTo, .app = app}; }
    static OnboardingTask tile(WindowTilingArrangement arrangement)
    {
        return {.kind = Kind::tile, .arrangement = arrangement};
    }
    static OnboardingTask of(Kind kind) { return {.kind = kind}; }

    // The thirds and two-thirds layouts, the side zones and the corner zones.
    static const QSet<WindowAction> &thirds();
    static const QSet<EdgeSnapZone> &sides();
    static const QSet<EdgeSnapZone> &corners();

    QString title() const;
    std::optional<QString> gestureSymbol() const;
    std::optional<QString> gestureInstruction() const;
    std::optional<OnboardingSampleApp> suggestedApp() const;
    std::optional<WindowAction> shortcutAction() const;

    bool isSatisfied(const OnboardingEvent &event, std::optional<int> displayDragDestination) const;

    bool operator==(const OnboardingTask &) const = default;
};

QString toString(const OnboardingTask &task);
void PrintTo(const OnboardingTask &task, std::ostream *os);

// The full task list of a lesson, and that list thinned by what may be practised now.
QList<OnboardingTask> tasks(OnboardingLesson lesson);
QList<OnboardingTask> tasks(OnboardingLesson lesson, const OnboardingPracticeTargets &targets);

// What the practice may ask for under the current settings and remote switches.
struct OnboardingPracticeTargets {
    bool masterEnabled = true;
    QList<EdgeSnapZone> sideZones; // usable, in the order right, left, bottom, top
    QList<EdgeSnapZone> cornerZones; // usable, in the order bottomRight, bottomLeft, topRight, topLeft
    QList<EdgeSnapZone> anywhereZones; // usable with the whole-display reach
    QList<WindowAction> islandThirds; // thirds and two-thirds present on the island
    bool islandEnabled = false;
    bool switcherEnabled = false;
    bool layoutsEnabled = false;
    bool tilingEnabled = false;

    OnboardingPracticeTargets() = default;
    OnboardingPracticeTargets(const EdgeSnapAssignments &edgeSnap, const SnapIslandConfiguration &island,
                              bool edgeSnapEnabled, bool snapIslandEnabled, bool switcherEnabled, bool masterEnabled,
                              const ProductFeatureAvailability &availability, bool edgeSnapAnywhereWithOption);

    // "Drag to an edge, a corner, or the top center", with what may be dragged to; none when nothing.
    std::optional<QString> dragSummary() const;

    bool operator==(const OnboardingPracticeTargets &) const = default;
};

// Progress through the lesson being practised. Skipped tasks are not counted as practised.
struct OnboardingLessonProgress {
    OnboardingLesson lesson = OnboardingLesson::keyboard;
    QList<OnboardingTask> tasks; // thinned when the lesson was entered
    int index = 0;
    QSet<int> practiced;

    OnboardingLessonProgress(OnboardingLesson lesson, const OnboardingPracticeTargets &targets);

    std::optional<OnboardingTask> task() const;
    bool isComplete() const { return !task().has_value(); }
    bool wasPracticedInFull() const { return practiced.size() == tasks.size(); }
    void skip();
    // Completes the current task when the event satisfies it.
    bool record(const OnboardingEvent &event, std::optional<int> displayDragDestination);

    bool operator==(const OnboardingLessonProgress &) const = default;
};

// The practice window switcher while it is open.
struct OnboardingSwitcherSession {
    QList<OnboardingSampleApp> order; // front-most first
    std::uint64_t holdingModifier = 0; // releasing it commits; 0 when the launcher has none
    int selection = 0;

    // None with fewer than two apps. Starts behind the front-most app, or on the last when reversed.
    static std::optional<OnboardingSwitcherSession> make(const QList<OnboardingSampleApp> &order,
                                                         const ShortcutDefinition &launcher, bool reverse);

    OnboardingSampleApp selectedApp() const { return order.at(selection); }
    void advance();
    void retreat();
    void select(OnboardingSampleApp app); // unchanged for an app not listed
    bool commitsOnRelease(std::uint64_t flags) const;

    bool operator==(const OnboardingSwitcherSession &) const = default;
};

// Why a drop in the Snap Island lesson did not count.
struct OnboardingIslandMiss {
    enum class Kind : std::uint8_t {
        wrongLayout, // snapped to a layout that is no third
        releasedAway, // let go before reaching a tile
    };
    Kind kind = Kind::releasedAway;
    WindowAction layout = WindowAction::leftHalf; // wrongLayout

    static OnboardingIslandMiss wrongLayout(WindowAction action) { return {Kind::wrongLayout, action}; }
    static OnboardingIslandMiss releasedAway() { return {Kind::releasedAway, WindowAction::leftHalf}; }

    // None for tasks other than the island ones, and for a drop that counts.
    static std::optional<OnboardingIslandMiss> make(const OnboardingTask &task,
                                                    const std::optional<OnboardingDropTarget> &target);

    bool operator==(const OnboardingIslandMiss &) const = default;
};

// The coaching stage of the Snap Island lesson.
struct OnboardingIslandCoaching {
    enum class Kind : std::uint8_t {
        grab, // before the drag: which window to grab
        reachTrigger, // dragging, not over the island yet
        islandOpen, // the island is open, no tile under the pointer
        hovering, // a tile is under the pointer
        missed, // the last drop did not count
    };
    Kind kind = Kind::grab;
    OnboardingSampleApp app = OnboardingSampleApp::music; // grab
    WindowAction layout = WindowAction::leftHalf; // hovering
    OnboardingIslandMiss miss; // missed

    // None for tasks other than the island ones.
    static std::optional<OnboardingIslandCoaching> make(const OnboardingTask &task, bool isDragging,
                                                        const std::optional<OnboardingDropTarget> &target,
                                                        const std::optional<OnboardingIslandMiss> &miss);

    int stage() const; // 1 grab and missed, 2 reaching, 3 over the island
    QString instruction(const OnboardingTask &task) const;

    bool operator==(const OnboardingIslandCoaching &) const = default;
};

// Guidance for dragging a window to another display; display 0 is the main display.
struct OnboardingDisplayGuidance {
    OnboardingSampleApp app = OnboardingSampleApp::browser;
    int from = 0;
    int to = 0;
    std::optional<QString> direction; // where the destination lies, as words

    QString title() const;
    QString instruction() const;
    // Where `to` lies from `from`, on stage frames (y down); an exact diagonal reads left or right.
    static QString directionBetween(const Rect &from, const Rect &to);

    bool operator==(const OnboardingDisplayGuidance &) const = default;
};

} // namespace Vorazar
