/*
 * Checks how overlay panels are configured, stacked, mirrored to the simulated window server and
 * hit-tested. Panels come from the factory for a mouse mode and a level, and the tests then
 * compare the panel's own getters with the record the simulation keeps for it. A panel has no
 * window number until it is first ordered front, so checks that need the number come after that
 * call. Stacking and hit tests ask the simulated server, which sees the panels together with
 * application windows.
 */
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Overlays/OverlayTestFixture.h"

#include <QWidget>

using namespace Vorazar;

namespace {

using Hit = SimOverlayHit;

class OverlayPanelFactoryTest : public OverlayTestFixture {};

// The owner names only label failures. Owners differ in mouse mode and level alone, and the other
// values must be the same for each row.
TEST_F(OverlayPanelFactoryTest, EveryOwnerGetsTheOneConfiguration)
{
    struct Case {
        const char *owner;
        bool interactive;
        int level;
    };
    const Case cases[] = {
        {"edge preview", false, OverlayWindowLevel::floating},
        {"snap island", false, OverlayWindowLevel::status},
        {"preview under dock", false, OverlayWindowLevel::belowPopUpMenu},
        {"preview under switcher", false, OverlayWindowLevel::belowScreenSaver},
        {"switcher", true, OverlayWindowLevel::screenSaver},
        {"dock preview", true, OverlayWindowLevel::popUpMenu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.owner);
        auto panel = OverlayPanelFactory::make(overlays, c.interactive, c.level);
        EXPECT_EQ(panel->frame(), Rect(0, 0, 0, 0));
        EXPECT_EQ(panel->styleMask(), 128u);
        EXPECT_EQ(panel->backing(), 2);
        EXPECT_TRUE(panel->isDeferred());
        EXPECT_EQ(panel->backgroundColor().alpha(), 0);
        EXPECT_FALSE(panel->isOpaque());
        EXPECT_TRUE(panel->hasShadow());
        EXPECT_EQ(panel->level(), c.level);
        EXPECT_EQ(panel->ignoresMouseEvents(), !c.interactive);
        EXPECT_FALSE(panel->hidesOnDeactivate());
        EXPECT_FALSE(panel->isReleasedWhenClosed());
        EXPECT_EQ(panel->collectionBehavior(), 329u);
        EXPECT_EQ(panel->contentWidget(), nullptr);
        EXPECT_EQ(panel->alphaValue(), 1);
        EXPECT_FALSE(panel->canBecomeKey());
        EXPECT_FALSE(panel->isVisible()) << "made unshown";
        // Number 0 means that no native window exists yet, so 0 can't be used to look up the
        // panel's record.
        EXPECT_EQ(panel->windowNumber(), 0u) << "deferred: no native window yet";

        // The panel still reports 0, so its record is found as the newest one. Level and mouse
        // mode must already be in it before the panel is first shown.
        const auto native = record(overlays.records().back().windowNumber);
        EXPECT_EQ(native.level, c.level);
        EXPECT_EQ(native.ignoresMouseEvents, !c.interactive);
    }
    // This constant is not what the factory sets: panels made above carry 329.
    EXPECT_EQ(OverlayCollectionBehavior::stationaryOverlay, 337u);
}

TEST_F(OverlayPanelFactoryTest, OrderingFrontStacksByLevelThenRecency)
{
    // Panels are ordered front from the highest level down to the lowest. Recency alone would
    // therefore put the edge panel on top, and only sorting by level gives the expected list.
    auto switcher = OverlayPanelFactory::make(overlays, true, OverlayWindowLevel::screenSaver);
    auto preview = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::belowScreenSaver);
    auto island = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::status);
    auto edge = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::floating);
    switcher->orderFrontRegardless();
    preview->orderFrontRegardless();
    island->orderFrontRegardless();
    edge->orderFrontRegardless();
    // The list runs from bottom to top, so the floating panel comes first and the screen saver
    // level last.
    EXPECT_EQ(overlays.stackingOrder(),
              (QList<std::uint32_t>{edge->windowNumber(), island->windowNumber(), preview->windowNumber(),
                                    switcher->windowNumber()}));

    // Both panels share the floating level. The edge panel is already visible, and ordering it
    // front again must still lift it above the newer one.
    auto second = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::floating);
    second->orderFrontRegardless();
    edge->orderFrontRegardless();
    EXPECT_EQ(overlays.stackingOrder().first(2), (QList<std::uint32_t>{second->windowNumber(), edge->windowNumber()}))
        << "within a level the panel ordered front last is on top";

    island->orderOut();
    EXPECT_FALSE(island->isVisible());
    EXPECT_FALSE(overlays.stackingOrder().contains(island->windowNumber()));
}

TEST_F(OverlayPanelFactoryTest, SettingsReachTheNativeWindowAndContentIsOwned)
{
    auto panel = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::floating);
    // Frame, alpha and sharing type are set while the panel has no native window, so the first
    // show has to carry them over.
    panel->setFrame({10, 20, 300, 200});
    panel->setAlphaValue(0.5);
    panel->setSharingType(OverlaySharingType::none);
    // A QPointer turns null when its widget is deleted, which lets the test observe ownership
    // without touching a dangling pointer.
    QPointer<QWidget> first = new QWidget;
    panel->setContentWidget(first);
    panel->orderFrontRegardless();
    // Kept in a local because the number is still needed for the lookups after the panel is
    // destroyed.
    const auto number = panel->windowNumber();
    ASSERT_NE(number, 0u);
    auto native = record(number);
    EXPECT_EQ(native.frame, Rect(10, 20, 300, 200));
    EXPECT_EQ(native.alpha, 0.5);
    EXPECT_TRUE(native.visible);
    EXPECT_EQ(native.content, first.data());
    EXPECT_TRUE(exclusions.contains(number)) << "sharing type none leaves it out of captures";

    panel->setContentWidget(new QWidget);
    EXPECT_TRUE(first.isNull()) << "the replaced content is deleted";
    QPointer<QWidget> second = panel->contentWidget();
    // Destroying the panel must take its content, its server record and its capture exclusion with
    // it.
    panel.reset();
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(overlays.record(number));
    EXPECT_FALSE(exclusions.contains(number));
}

TEST_F(OverlayPanelFactoryTest, HitTestsPassThroughNonInteractivePanelsAndStopAtShields)
{
    // The window at (100, 100, 400, 300) in the accessibility space lies at y 500..800 in Cocoa.
    auto &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    auto &window = app.addWindow({.title = QStringLiteral("Doc"), .frame = {100, 100, 400, 300}});
    // Inside the window, which spans x 100 to 500, and also inside the shield's square of x 150 to
    // 250 and y 650 to 750.
    const Point overWindow{200, 700};
    const Point overDesktop{1000, 100};

    // The preview covers both test points, so whatever lies under it is only hit if the panel lets
    // clicks through.
    auto preview = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::floating);
    preview->setFrame({0, 0, 1440, 900});
    preview->orderFrontRegardless();

    auto shield =
        std::make_unique<OverlayPanel>(overlays, Platform::OverlayWindowKind::shield, Rect(150, 650, 100, 100),
                                       OverlayStyleMask::nonactivatingPanel, OverlayBacking::buffered, false);
    shield->setLevel(OverlayWindowLevel::modalPanel);

    struct Case {
        const char *what;
        Point point;
        Hit expected;
    };
    const Case before[] = {
        {"through the preview to the window", overWindow, {Hit::Kind::window, window.windowNumber()}},
        {"through the preview to the desktop", overDesktop, {}},
    };
    // The shield exists but is not ordered front yet, so it must not stop the first point.
    for (const auto &c : before) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(overlays.hitTest(c.point), c.expected);
    }

    shield->orderFrontRegardless();
    EXPECT_EQ(overlays.hitTest(overWindow), (Hit{Hit::Kind::overlay, shield->windowNumber()}));
    // x 300 is right of the shield's edge at 250 but still within the window.
    EXPECT_EQ(overlays.hitTest({300, 700}), (Hit{Hit::Kind::window, window.windowNumber()})) << "beside the shield";

    preview->setIgnoresMouseEvents(false);
    EXPECT_EQ(overlays.hitTest(overDesktop), (Hit{Hit::Kind::overlay, preview->windowNumber()}))
        << "an interactive panel takes the click";

    // The preview now takes clicks and covers this point too, so the window is hit only because
    // its layer was raised above the panel's level.
    window.state().layer = 20;
    EXPECT_EQ(overlays.hitTest({300, 700}), (Hit{Hit::Kind::window, window.windowNumber()}))
        << "a window of a higher layer lies above the panel";
}

} // namespace
