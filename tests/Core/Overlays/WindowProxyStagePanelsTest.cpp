/*
 * Checks how WindowProxyStagePanels creates, configures, lends and takes back overlay panels,
 * using a simulated desktop and its window records. Panels go out through panel() and come back
 * through recycle(); prefill() and reserve() make them ahead of need, the first with pooling on
 * and the second with it off. Time moves only when a test advances the scheduler, so each step of
 * a prefill can be looked at separately. A record's invisibleOrders count tells a panel mapped
 * ahead of time, at 1, from one made on demand, at 0.
 */
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Overlays/OverlayTestFixture.h"
#include "Core/Overlays/WindowProxyStagePanels.h"

using namespace Vorazar;

namespace {

using Role = WindowProxyStageRole;
using Key = WindowProxyStagePanels::Pool::Key;

class WindowProxyStagePanelsTest : public OverlayTestFixture {
protected:
    // Display 2 is added before display 1, so a fill in ascending id order cannot be mistaken for
    // one in the order of adding. The stage member is built before this runs and so has to see
    // displays that are added later.
    void SetUp() override
    {
        desktop.addDisplay({.frame = {0, 0, 1440, 900}, .id = 2});
        desktop.addDisplay({.frame = {1440, 0, 1280, 800}, .id = 1});
    }

    // The last argument turns pooling on; the reservation test builds its own stage with false.
    WindowProxyStagePanels stage{overlays, desktop.displays(), scheduler, true};
};

// Both roles share every setting checked here except level, mouse handling and window kind, which
// the table supplies. The visual panel lets clicks through, while the shield takes them.
TEST_F(WindowProxyStagePanelsTest, HandsOutPanelsConfiguredForTheirRole)
{
    struct Case {
        Role role;
        int level;
        bool ignoresMouse;
        Platform::OverlayWindowKind kind;
    };
    const Case cases[] = {
        {Role::visual, OverlayWindowLevel::screenSaver, true, Platform::OverlayWindowKind::panel},
        {Role::inputShield, OverlayWindowLevel::modalPanel, false, Platform::OverlayWindowKind::shield},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.role).toStdString());
        const auto panel = stage.panel(1, c.role, {0, 0, 400, 300}, QColorSpace(QColorSpace::DisplayP3));
        EXPECT_EQ(panel->role(), c.role);
        EXPECT_EQ(panel->kind(), c.kind);
        EXPECT_EQ(panel->level(), c.level);
        EXPECT_EQ(panel->ignoresMouseEvents(), c.ignoresMouse);
        EXPECT_EQ(panel->alphaValue(), 1);
        EXPECT_FALSE(panel->isOpaque());
        EXPECT_FALSE(panel->hasShadow());
        EXPECT_FALSE(panel->hidesOnDeactivate());
        EXPECT_FALSE(panel->isReleasedWhenClosed());
        EXPECT_TRUE(panel->isExcludedFromWindowsMenu());
        EXPECT_EQ(panel->animationBehavior(), OverlayAnimationBehavior::none);
        EXPECT_EQ(panel->collectionBehavior(), 329u);
        EXPECT_EQ(panel->sharingType(), OverlaySharingType::none);
        EXPECT_EQ(panel->colorSpace(), QColorSpace(QColorSpace::DisplayP3));
        EXPECT_FALSE(panel->isDeferred());
        EXPECT_NE(panel->windowNumber(), 0u) << "made at once";
        EXPECT_FALSE(panel->canBecomeKey());
        EXPECT_FALSE(panel->canBecomeMain());
        // The new window must also be registered in the fixture's exclusions under its number,
        // which is why the number has to exist as soon as the panel is handed out.
        EXPECT_TRUE(exclusions.contains(panel->windowNumber()));
    }
}

TEST_F(WindowProxyStagePanelsTest, PoolsOnlyWhileEnabledAndWithADisplay)
{
    // No display: always new, nothing recorded, nothing kept.
    auto loose = stage.panel(std::nullopt, Role::visual, {0, 0, 10, 10});
    EXPECT_FALSE(stage.hasOpenStage());
    stage.recycle(loose, std::nullopt, Role::visual);
    EXPECT_EQ(stage.pool().idleCount({1, Role::visual}), 0u);

    // A display: the same panel comes back, moved to the new frame and configured again.
    auto first = stage.panel(1, Role::visual, {0, 0, 10, 10});
    EXPECT_TRUE(stage.hasOpenStage());
    // Leaves a changed value on the panel, so that the alpha of 1 seen after reuse proves it was
    // configured again and not just returned.
    first->setAlphaValue(0);
    stage.recycle(first, 1, Role::visual);
    EXPECT_FALSE(stage.hasOpenStage());
    auto again = stage.panel(1, Role::visual, {5, 5, 20, 20});
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->frame(), Rect(5, 5, 20, 20));
    EXPECT_EQ(again->alphaValue(), 1);

    // Offered under another role than it was made for: not kept.
    stage.recycle(again, 1, Role::inputShield);
    EXPECT_EQ(stage.pool().idleCount({1, Role::inputShield}), 0u);

    // Disabled: never reused, never kept; lent records survive.
    auto shield = stage.panel(1, Role::inputShield, {0, 0, 10, 10});
    // first and again are the same panel. Returning it under its own role gives the pool an idle
    // panel for setEnabled(false) to drop, while the shield stays out on loan.
    stage.recycle(first, 1, Role::visual);
    stage.setEnabled(false);
    EXPECT_EQ(stage.pool().idleCount({1, Role::visual}), 0u);
    EXPECT_TRUE(stage.hasOpenStage()) << "the shield is still lent";
    auto fresh = stage.panel(1, Role::visual, {0, 0, 10, 10});
    // The test still holds first, so its address cannot be reused and the comparison really shows
    // a new panel.
    EXPECT_NE(fresh, first);
    stage.recycle(fresh, 1, Role::visual);
    EXPECT_EQ(stage.pool().idleCount({1, Role::visual}), 0u);
}

// Two displays with two roles each make four panels: one at the call, one after 1 ms, and all four
// well within the next 10 ms.
TEST_F(WindowProxyStagePanelsTest, PrefillFillsDisplaysInAscendingOrderOnePanelPerMillisecond)
{
    stage.prefill([] { return true; });
    EXPECT_TRUE(stage.isPrefilling());
    QList<Key> filled;
    // Lists keys by display and then role, whatever order they were filled in. The fill order is
    // therefore proved by looking at successive moments, not by the order of this list.
    auto idleKeys = [&] {
        QList<Key> keys;
        for (std::uint32_t display : {1u, 2u})
            for (Role role : allWindowProxyStageRoles)
                if (stage.pool().idleCount({display, role}) > 0)
                    keys << Key{display, role};
        return keys;
    };
    EXPECT_EQ(idleKeys(), (QList<Key>{{1, Role::visual}})) << "the first panel at once";
    scheduler.advance(0.001);
    EXPECT_EQ(idleKeys(), (QList<Key>{{1, Role::visual}, {1, Role::inputShield}}));
    scheduler.advance(0.01);
    EXPECT_EQ(idleKeys().size(), 4);
    EXPECT_FALSE(stage.isPrefilling());

    // Each was shown and hidden once, transparent and click-through, and covers its screen.
    for (const auto &r : overlays.records()) {
        EXPECT_EQ(r.invisibleOrders, 1);
        EXPECT_EQ(r.alpha, 0);
        EXPECT_FALSE(r.visible);
        EXPECT_EQ(r.ignoresMouseEvents, r.kind == Platform::OverlayWindowKind::panel) << "mouse setting restored";
    }
    const auto visual = stage.panel(1, Role::visual, {1440, 0, 1280, 800});
    // Still 1 because the panel was mapped during the prefill; a panel made by this call would
    // show 0.
    EXPECT_EQ(record(visual->windowNumber()).invisibleOrders, 1) << "a prefilled panel is handed out";
    EXPECT_EQ(visual->alphaValue(), 1);
}

// Goes through the ways a prefill ends early: the idle check turns false, a stage is open, pooling
// is switched off, or the panels are removed. Each part builds on the panels left by the one
// before.
TEST_F(WindowProxyStagePanelsTest, PrefillStopsWhenBusyOrCancelledAndDoesNotRunTwice)
{
    bool idle = true;
    stage.prefill([&] { return idle; });
    // The first prefill is asleep after its first panel, so this call must return without even
    // asking its own idle check.
    stage.prefill([] {
        ADD_FAILURE() << "a second prefill must not start";
        return true;
    });
    // The check is asked again after the sleep, so the panel already made stays and no second one
    // follows.
    idle = false;
    scheduler.advance(0.01);
    EXPECT_EQ(overlays.records().size(), 1) << "stopped once not idle";
    EXPECT_FALSE(stage.isPrefilling());

    idle = true;
    auto lent = stage.panel(2, Role::visual, {0, 0, 10, 10});
    stage.prefill([&] { return idle; });
    EXPECT_FALSE(stage.isPrefilling()) << "an open stage stops it";

    stage.recycle(lent, 2, Role::visual);
    // Drops the test's own reference, leaving the pool as the panel's only owner. Otherwise its
    // window would outlive setEnabled(false) and the record count could not reach 0.
    lent.reset();
    stage.prefill([&] { return idle; });
    // Three by now: the visual panel of display 1 from the first prefill, the recycled one of
    // display 2, and the one this prefill makes at once.
    const auto made = overlays.records().size();
    stage.setEnabled(false); // cancelled mid-sleep
    scheduler.advance(0.01);
    EXPECT_EQ(overlays.records().size(), 0) << "the idle panels are dropped";
    EXPECT_GT(made, 2);
    EXPECT_FALSE(stage.isPrefilling());

    stage.setEnabled(true);
    stage.prefill([&] { return idle; });
    // Has to drop the panel just made and also stop the sleeping prefill, or the advance below
    // would create more.
    stage.removeAll();
    scheduler.advance(0.01);
    EXPECT_TRUE(overlays.records().isEmpty());
}

// The stage is destroyed while its prefill sleeps. The advance then passes the moment it would
// have woken, which must neither touch the dead object nor create a panel.
TEST_F(WindowProxyStagePanelsTest, APrefillOutlivedByNothingEndsQuietly)
{
    auto own = std::make_unique<WindowProxyStagePanels>(overlays, desktop.displays(), scheduler, true);
    own->prefill([] { return true; });
    own.reset();
    scheduler.advance(0.01);
    EXPECT_TRUE(overlays.records().isEmpty());
}

} // namespace

// With pooling off, reserve() prepares one visual panel and one shield for a display and maps them
// invisibly. The first request for each role takes its half of the pair, and later requests get
// new panels.
TEST_F(WindowProxyStagePanelsTest, WithoutPoolingAReservedPairIsMappedAheadAndTakenOnce)
{
    WindowProxyStagePanels unpooled{overlays, desktop.displays(), scheduler, false};
    unpooled.reserve(1, {1440, 0, 1280, 800});
    ASSERT_EQ(overlays.records().size(), 2u);
    for (const auto &r : overlays.records()) {
        EXPECT_EQ(r.invisibleOrders, 1) << "mapped once, ahead of the stage";
        EXPECT_FALSE(r.visible);
    }
    unpooled.reserve(1, {1440, 0, 1280, 800});
    EXPECT_EQ(overlays.records().size(), 2u) << "one pair at most";

    // Another display's stage makes its own; the reserved pair is handed out once, configured.
    const auto other = unpooled.panel(2, Role::visual, {0, 0, 1440, 900});
    // A count of 0 shows that this panel was made on demand, so the pair reserved for display 1
    // was not given to display 2.
    EXPECT_EQ(record(other->windowNumber()).invisibleOrders, 0);
    const auto visual = unpooled.panel(1, Role::visual, {1440, 0, 1280, 800});
    const auto shield = unpooled.panel(1, Role::inputShield, {1440, 0, 1280, 800});
    EXPECT_EQ(record(visual->windowNumber()).invisibleOrders, 1);
    EXPECT_EQ(record(shield->windowNumber()).invisibleOrders, 1);
    EXPECT_EQ(visual->alphaValue(), 1);
    EXPECT_TRUE(visual->ignoresMouseEvents());
    EXPECT_FALSE(shield->ignoresMouseEvents());
    // The reserved visual panel is already taken and still held here, so this request has to make
    // another.
    const auto fresh = unpooled.panel(1, Role::visual, {1440, 0, 1280, 800});
    EXPECT_NE(fresh, visual);
    EXPECT_EQ(record(fresh->windowNumber()).invisibleOrders, 0);

    // With pooling on, the pool serves and nothing is reserved.
    const auto before = overlays.records().size();
    stage.reserve(1, {1440, 0, 1280, 800});
    EXPECT_EQ(overlays.records().size(), before);
}
