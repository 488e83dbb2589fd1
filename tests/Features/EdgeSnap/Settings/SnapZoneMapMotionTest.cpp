/*
 * Checks how the zone map moves: which spring each kind of change runs on, where the motion
 * starts, and that Reduce Motion skips it. A harness hands the map a virtual scheduler as its
 * clock, so a test can stop at an exact moment and compare the shown value with the spring's own
 * formula. Most changes go through one table of cases, each with a setup, a change and a reader of
 * the shown values. Two further tests cover the cells' mouse handling during a fade and the
 * cross-fade between two sets of trigger regions.
 */
#include "Features/EdgeSnap/Settings/SnapZoneMap.h"
#include "Platform/ModifierFlags.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Vorazar;

namespace {

// A wide zone map on a virtual clock, with the desktop's Reduce Motion switch in hand.
struct ZoneMapMotionHarness {
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    // Declared before the map, which keeps a pointer to it, so that the clock outlives the map.
    VirtualScheduler scheduler;
    // The map asks for this through a callback, so a test can flip it at any point. It stands
    // before the map so that it has its value by the time the map is built.
    bool reduceMotion = false;
    SnapZoneMap map{QList<EdgeSnapZone>(edgeSnapZoneSettingsOrder.begin(), edgeSnapZoneSettingsOrder.end()),
                    preferences, 250, SnapZoneMapMotionSource{&scheduler, [this] { return reduceMotion; }}};

    ZoneMapMotionHarness()
    {
        map.show();
        map.resize(900, 600);
    }
    // Two seconds are enough for the springs used here to come to rest, and the assertion catches
    // one that is not. A later change would otherwise start from a moving value.
    void settle()
    {
        scheduler.advance(2);
        ASSERT_FALSE(map.isAnimating());
    }
    // A changed preference reaches the map as a queued event, so nothing moves until the loop has
    // run.
    void storeChanged() { QCoreApplication::processEvents(); }
    // Sends the event straight to the cell, without a real pointer or window position; the local
    // point is reused as the global one.
    void hover(EdgeSnapZone zone, QPointF local)
    {
        const auto cells = map.cells();
        const auto cell = std::ranges::find_if(cells, [zone](auto *c) { return c->values().zone == zone; });
        QMouseEvent move(QEvent::MouseMove, local, local, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(*cell, &move);
    }
};

// Flattens a frame into numbers so that frames and opacities go through the same comparison.
std::vector<double> zoneMapMotionValues(const Rect &r) { return {r.minX(), r.minY(), r.width(), r.height()}; }

// The spring must be the one that the change runs on, since the halfway check computes its
// expected values from it. The reader must return the same number of values each time, in the same
// order.
struct ZoneMapSpringCase {
    const char *name;
    SpringCurve spring;
    std::function<void(ZoneMapMotionHarness &)> setup;
    std::function<void(ZoneMapMotionHarness &)> change;
    std::function<std::vector<double>(const SnapZoneMap &)> shown;
};

} // namespace

// Every change moves along its own spring from where it was shown; under Reduce Motion it shows
// the end at once.
TEST(SnapZoneMapMotion, EachChangeTakesItsSpringAndReduceMotionSkipsIt)
{
    const auto window = [](const SnapZoneMap &m) { return zoneMapMotionValues(m.presentedWindowMapFrame()); };
    const auto nothing = [](ZoneMapMotionHarness &) {};
    const std::vector<ZoneMapSpringCase> cases{
        {"try selected zone moves the window", SnapZoneMapSprings::practiceWindow, nothing,
         [](ZoneMapMotionHarness &h) { h.map.tryButton().click(); }, window},
        {"a drop snaps the window from where it was dropped", SnapZoneMapSprings::practiceWindow,
         [](ZoneMapMotionHarness &h) {
             // The first point lies 40 left of the map, which makes the left edge the target. The
             // drop then uses the same point, so the window starts its motion exactly where it was
             // last dragged.
             h.map.practiceDragChanged({-40, 125}, {200, 100});
         },
         [](ZoneMapMotionHarness &h) {
             h.map.practiceDragEnded({-40, 125}, {200, 100});
         },
         window},
        {"float window", SnapZoneMapSprings::practiceWindow, [](ZoneMapMotionHarness &h) { h.map.tryButton().click(); },
         [](ZoneMapMotionHarness &h) { h.map.floatButton().click(); }, window},
        {"a new gap moves the snapped window", SnapZoneMapSprings::gap,
         [](ZoneMapMotionHarness &h) { h.map.tryButton().click(); },
         [](ZoneMapMotionHarness &h) {
             h.preferences.snapGap = 30;
             h.storeChanged();
         },
         window},
        {"a lost drag puts the window back", SnapZoneMapSprings::section,
         [](ZoneMapMotionHarness &h) {
             // This point is well inside the map, away from the edges, so the window is simply
             // displaced when the drag is cancelled.
             h.map.practiceDragChanged({250, 150}, {150, 100});
         },
         [](ZoneMapMotionHarness &h) { h.map.cancelPracticeDrag(); }, window},
        {"a new corner size moves the cells", SnapZoneMapSprings::cells, nothing,
         [](ZoneMapMotionHarness &h) {
             h.preferences.edgeCornerZoneSize = 40;
             h.storeChanged();
         },
         [](const SnapZoneMap &m) {
             // A new corner size resizes the corner and the edge beside it, so both frames are
             // watched, as eight numbers in a row.
             const auto frames = m.presentedCellFrames();
             auto values = zoneMapMotionValues(frames.at(EdgeSnapZone::topLeft));
             const auto left = zoneMapMotionValues(frames.at(EdgeSnapZone::left));
             values.insert(values.end(), left.begin(), left.end());
             return values;
         }},
        {"a drag fades the cells out and the trigger regions in", SnapZoneMapSprings::section, nothing,
         [](ZoneMapMotionHarness &h) {
             // A short move in the middle of the map is enough to start a drag without pushing
             // against an edge.
             h.map.practiceDragChanged({160, 110}, {150, 100});
         },
         [](const SnapZoneMap &m) {
             // The two opacities run in opposite directions, and both have to follow the same
             // spring.
             return std::vector<double>{m.presentedCellOpacity(), m.presentedTriggerRegionOpacity()};
         }},
        {"the drag's end brings the cells back", SnapZoneMapSprings::section,
         [](ZoneMapMotionHarness &h) {
             h.map.practiceDragChanged({160, 110}, {150, 100});
         },
         [](ZoneMapMotionHarness &h) {
             h.map.practiceDragEnded({160, 110}, {150, 100});
         },
         [](const SnapZoneMap &m) {
             return std::vector<double>{m.presentedCellOpacity(), m.presentedTriggerRegionOpacity()};
         }},
        {"hovering another cell moves the previewed layout", SnapZoneMapSprings::section,
         [](ZoneMapMotionHarness &h) {
             h.hover(EdgeSnapZone::left, {5, 50});
         },
         [](ZoneMapMotionHarness &h) {
             h.hover(EdgeSnapZone::right, {5, 50});
         },
         [](const SnapZoneMap &m) { return zoneMapMotionValues(m.presentedPreview().frame); }},
        {"a choice preview fades in", SnapZoneMapSprings::section,
         [](ZoneMapMotionHarness &h) {
             // The bottom edge is the selected zone at the start and would show its own layout.
             // Turning it off leaves nothing drawn, so the choice preview has to fade in instead
             // of moving from another layout.
             auto assignments = h.preferences.edgeSnapAssignments.value();
             assignments.setAssignment(EdgeSnapZone::bottom, EdgeSnapZoneAssignment::off());
             h.preferences.edgeSnapAssignments = assignments;
             h.storeChanged();
         },
         [](ZoneMapMotionHarness &h) { h.map.setChoicePreview(WindowAction::maximize); },
         [](const SnapZoneMap &m) { return std::vector<double>{m.presentedPreview().opacity}; }},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each half uses a fresh harness, so the reduced run does not start from where the
            // animated one ended.
            ZoneMapMotionHarness h;
            c.setup(h);
            h.settle();
            const auto from = c.shown(h.map);
            c.change(h);
            EXPECT_EQ(c.shown(h.map), from) << "the change starts where the value was shown";
            // A third of the spring's response falls during the motion, where a wrong spring or a
            // wrong starting point would show.
            const double mid = c.spring.response / 3;
            h.scheduler.advance(mid);
            const auto middle = c.shown(h.map);
            h.settle();
            const auto to = c.shown(h.map);
            // Without a real difference the comparison below would pass for a change that did
            // nothing.
            EXPECT_NE(from, to);
            ASSERT_EQ(middle.size(), to.size());
            // The expected value is the start plus the spring's share of the distance. If the
            // spring stands at 0.4, an opacity going from 1 to 0 must show 0.6.
            for (std::size_t i = 0; i < to.size(); ++i) {
                // The shown value reads the clock itself, so it sits exactly on the spring.
                EXPECT_NEAR(middle[i], from[i] + (to[i] - from[i]) * c.spring.value(mid), 1e-6) << i;
            }
        }
        {
            ZoneMapMotionHarness h;
            c.setup(h);
            h.settle();
            const auto from = c.shown(h.map);
            // Switched on after the setup has settled, so just the change under test runs with
            // reduced motion.
            h.reduceMotion = true;
            c.change(h);
            EXPECT_FALSE(h.map.isAnimating());
            const auto at = c.shown(h.map);
            h.settle();
            EXPECT_EQ(at, c.shown(h.map)) << "reduced motion shows the end at once";
            EXPECT_NE(from, at);
        }
    }
}

TEST(SnapZoneMapMotion, CellsAreInertAtOnceAndHiddenOnceFaded)
{
    ZoneMapMotionHarness h;
    h.map.practiceDragChanged({160, 110}, {150, 100});
    SnapZoneCell *cell = h.map.cells().front();
    // The cells let the mouse through as soon as the drag begins, although they are still visible,
    // and they are hidden once the fade has finished.
    EXPECT_TRUE(cell->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(cell->isVisible()); // still fading out
    h.settle();
    EXPECT_TRUE(cell->isHidden());
    EXPECT_EQ(cell->opacity(), 0);
    h.map.practiceDragEnded({160, 110}, {150, 100});
    // When the drag ends the cells are visible and take the mouse again right away, before their
    // opacity has come back.
    EXPECT_FALSE(cell->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(cell->isVisible());
}

// Alt mid-drag brings the display's regions in over the edges' ones along the section's spring;
// under Reduce Motion they replace them at once.
TEST(SnapZoneMapMotion, ANewReachCrossFadesTheTriggerRegions)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        ZoneMapMotionHarness h;
        h.map.practiceDragChanged({160, 110}, {150, 100});
        h.settle();
        const auto edges = h.map.presentedTriggerRegions();
        // A swap of 1 means that no cross-fade is under way and the current regions are fully in.
        EXPECT_EQ(h.map.presentedTriggerRegionSwap(), 1);
        h.reduceMotion = reduce;
        h.map.setHeldModifiers(ModifierFlag::option);
        EXPECT_EQ(h.map.practice().reach(h.map.practiceSettings()), EdgeSnapReach::display);
        const auto frames = [](const auto &regions) {
            std::vector<Rect> all;
            for (const auto &region : regions)
                all.push_back(region.frame);
            return all;
        };
        // The new regions become the current ones at once, and the old ones are kept apart as
        // leaving regions until the fade is over.
        EXPECT_NE(frames(h.map.presentedTriggerRegions()), frames(edges));
        EXPECT_EQ(h.map.presentedLeavingTriggerRegions().size(), edges.size());
        const double mid = SnapZoneMapSprings::section.response / 3;
        h.scheduler.advance(mid);
        // The swap is a share between 0 and 1, so the spring's value is clamped in case it runs
        // past its end.
        EXPECT_NEAR(h.map.presentedTriggerRegionSwap(),
                    reduce ? 1 : std::clamp(SnapZoneMapSprings::section.value(mid), 0.0, 1.0), 1e-9);
        h.settle();
        EXPECT_EQ(h.map.presentedTriggerRegionSwap(), 1);
    }
}
