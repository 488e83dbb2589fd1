/*
 * Checks how a screen point is turned into a Dock application, a Mission Control window or a
 * close-button press, using a simulated desktop in place of the real one. The fixture's tester
 * gets its hit test, displays and window lists through an environment of callbacks, and its clock
 * from a virtual scheduler, so cached answers expire exactly when a test advances time. Tests give
 * points in Cocoa space, measured from the bottom, while window frames are set from the top; on
 * the 900-pt display a point at y 600 therefore meets a frame at y 300. Later tests cover the
 * prefilter band along the Dock's edge, the environment backed by the window service, and the
 * matcher that picks an application by title or location.
 */
#include "Features/DockPreviews/DockHitTester.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/DockPreviews/DockApplicationMatcher.h"
#include "Features/DockPreviews/DockHitTestPrefilter.h"
#include "Features/DockPreviews/MissionControlSurface.h"
#include "Platform/AXNames.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDockDomains.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Vorazar;
using Platform::AXError;
namespace AX = Platform::AXName;

namespace {

using Candidate = DockApplicationMatchCandidate;

// The Sim display (1440 x 900) with a 64-pt Dock at the bottom holding, left to right: the
// editor by title, the browser by description only, and an item no application answers to. The
// tester reads the Sim's own hit test and displays, and the window lists the test sets.
class DockHitTesterTest : public ::testing::Test {
protected:
    DockHitTesterTest()
        : editor(desktop.addApplication(QStringLiteral("com.example.editor")))
        , browser(desktop.addApplication(QStringLiteral("com.example.browser")))
    {
        // Spans 100 to 500 from the top, so the Cocoa point {300, 500}, which is 400 from the top,
        // falls inside it.
        editor.addWindow({.title = QStringLiteral("Doc"), .frame = {100, 100, 600, 400}});
        // Set before addDock(), which puts the Dock with these items on the desktop.
        desktop.dock().items = {{.title = QStringLiteral("Editor")},
                                {.title = QStringLiteral("  "), .description = QStringLiteral("Browser")},
                                {.title = QStringLiteral("Ghost")}};
        desktop.addDock();
        scheduler.advance(10);
    }

    // The centre of the n-th Dock item, Cocoa space.
    static Point itemCenter(int n) { return {n * 64.0 + 32, 32}; }

    std::optional<DockApplicationHit> hitAt(Point point) { return tester.dockApplication(point); }
    std::optional<std::int32_t> pidAt(Point point)
    {
        // Folds "no hit" into nullopt, so a test can compare one value for both outcomes.
        const auto hit = hitAt(point);
        return hit ? std::optional(hit->application.processIdentifier) : std::nullopt;
    }
    // A chain of `depth` nested elements under `top`, each as large as it, the deepest last.
    SimElement &nest(SimElement &top, int depth)
    {
        // Equal frames let a hit test at one point land on the deepest element, which puts `top`
        // exactly `depth` parents above the hit.
        SimElement *element = &top;
        for (int i = 0; i < depth; ++i)
            element = &element->addChild({.frame = top.frame()});
        return *element;
    }

    DockHitTester::Environment environment()
    {
        DockHitTester::Environment e;
        e.elementAt = [this](Point point) -> std::optional<Platform::AXElement> {
            Platform::Accessibility &accessibility = desktop.accessibility();
            // The accessibility hit test counts y from the top, so the point is converted first: y
            // 32 becomes 868. A lookup that fails is reported as no element.
            const auto hit = accessibility.copyElementAtPosition(accessibility.systemWideElement(),
                                                                 geometry.accessibilityPoint(point));
            return hit.error == AXError::success ? std::optional(hit.element) : std::nullopt;
        };
        e.primaryHeight = [this] { return geometry.primaryHeight(); };
        e.displayFrames = [this] { return MissionControlSurface::displayFrames(geometry); };
        e.windowsForProcess = [this](std::int32_t pid) {
            // Every request is recorded, which lets a test tell a cached list from a fresh one. A
            // process without an entry lists no windows.
            listed << pid;
            return windowLists.value(pid);
        };
        return e;
    }
    DockHitTester::System system()
    {
        // The tester shares the fixture's scheduler, so its cache lifetimes run on virtual time.
        return {desktop.accessibility(), desktop.workspace(), desktop.windowServer(), scheduler};
    }

    // Members are initialised in this order, and it matters: the desktop takes the scheduler's
    // address, the geometry and both applications refer to the desktop, and the tester is built
    // from all of them. Moving `tester` up would hand it references to objects not yet
    // constructed.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    ScreenGeometry geometry{desktop.displays(), &desktop.windowServer()};
    // What the window service lists of each process, and who was asked for.
    QHash<std::int32_t, QList<WindowDescriptor>> windowLists;
    QList<std::int32_t> listed;
    SimApplication &editor;
    SimApplication &browser;
    DockHitTester tester{environment(), system()};
};

TEST_F(DockHitTesterTest, AnItemGivesItsApplicationAndItsFrameByTitleOrElseDescription)
{
    const auto editorHit = hitAt(itemCenter(0));
    ASSERT_TRUE(editorHit);
    EXPECT_EQ(editorHit->application.processIdentifier, editor.processIdentifier());
    // In Cocoa space the Dock rests on y 0; counted from the top the same item would begin at 900
    // - 64 = 836.
    EXPECT_EQ(editorHit->itemFrame, (Rect{0, 0, 64, 64}));
    EXPECT_EQ(pidAt(itemCenter(1)), browser.processIdentifier()) << "a blank title gives way to the description";
    EXPECT_EQ(pidAt(itemCenter(2)), std::nullopt) << "no running application answers to it";
    // Three 64-pt items end at x 192, so this point is past the last of them.
    EXPECT_EQ(pidAt({600, 32}), std::nullopt) << "the list between items";
    EXPECT_EQ(pidAt({300, 500}), std::nullopt) << "the editor's window";
}

TEST_F(DockHitTesterTest, AnUnreadableItemFrameGivesTheTwoPointSquareAroundThePoint)
{
    SimElement &item = *desktop.dockItems().at(0);
    // The item itself is still found by title; only its frame is lost, so the fallback for {20,
    // 30} starts one point left and below, at {19, 29}.
    item.failAttribute(AX::position, AXError::cannotComplete);
    const auto hit = hitAt({20, 30});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->itemFrame, (Rect{19, 29, 2, 2}));
}

TEST_F(DockHitTesterTest, TheWalkExaminesTenElementsAndEndsAtAnUnreadableOne)
{
    // Nine levels below the item: the item is the tenth element examined.
    SimElement &deepest = nest(*desktop.dockItems().at(0), 9);
    EXPECT_EQ(pidAt(itemCenter(0)), editor.processIdentifier());
    // Ten levels below makes the item the eleventh element, one more than the walk examines.
    nest(*desktop.dockItems().at(1), 10);
    EXPECT_EQ(pidAt(itemCenter(1)), std::nullopt) << "ten levels up is beyond the walk";

    // The failure is on the second element examined. A walk that carried on past it would reach
    // the Editor item as the tenth and report a hit, as it did above.
    deepest.parent()->failNext(SimCall::batchRead, AXError::cannotComplete);
    EXPECT_EQ(pidAt(itemCenter(0)), std::nullopt) << "the walk does not skip to the parent";
}

TEST_F(DockHitTesterTest, ABatchThatMayFallBackIsReadAttributeByAttributeAnyOtherErrorIsNoHit)
{
    struct Case {
        AXError error;
        bool hit;
    };
    // The first three errors say that the batch or a value is not available, so single reads are
    // worth trying. The last three end the question without a hit.
    const Case cases[] = {
        {AXError::attributeUnsupported, true}, {AXError::notImplemented, true}, {AXError::noValue, true},
        {AXError::cannotComplete, false},      {AXError::failure, false},       {AXError::invalidUIElement, false}};
    SimElement &item = *desktop.dockItems().at(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.error));
        item.failNext(SimCall::batchRead, c.error);
        // Cleared for each case, so the count below belongs to this one question.
        desktop.clearAccessibilityLog();
        EXPECT_EQ(pidAt(itemCenter(0)).has_value(), c.hit);
        if (c.hit) {
            // One batch plus six single reads make seven; more reads of the item are allowed.
            EXPECT_GE(desktop.readCount(item.handle()), 7) << "six single reads after the batch";
        }
    }
    // Here the batch call does not fail but returns too few values, and the item must still be
    // found.
    item.setBatchShape(SimBatchShape::missingLast);
    EXPECT_EQ(pidAt(itemCenter(0)), editor.processIdentifier()) << "a short list is read one by one";
}

TEST_F(DockHitTesterTest, AnItemOnlyCountsInAWindowOfItsOwnProcessOnTheDockLayer)
{
    // The window covers 300 to 400 from the top, and the Cocoa y of 550 is 350 from the top. The
    // item in it is titled "Editor" but belongs to the browser's process, on an ordinary layer at
    // first.
    SimWindow &fake = browser.addWindow({.title = QStringLiteral("Fake Dock"), .frame = {0, 300, 200, 100}});
    fake.addChild(
        {.role = QStringLiteral("AXDockItem"), .title = QStringLiteral("Editor"), .frame = {0, 300, 200, 100}});
    EXPECT_EQ(pidAt({50, 550}), std::nullopt);
    fake.state().layer = DockHitTester::dockLayer;
    // The first question left a cached window list with the old layer; it has to expire before the
    // change can be seen.
    scheduler.advance(DockHitTester::windowListLifetime);
    // The layer test looks at the process that owns the item, while the application returned is
    // the one its title names, hence the editor and not the browser.
    EXPECT_EQ(pidAt({50, 550}), editor.processIdentifier()) << "its process shows a Dock-layer window there";
}

TEST_F(DockHitTesterTest, TheContextMenuIsTheDocksFocusedMenuAndIsAskedOnceIn60Milliseconds)
{
    // This first question also starts the 60 ms during which the answer is reused.
    EXPECT_FALSE(tester.isShowingContextMenu());
    desktop.setDockShowsContextMenu(true);
    desktop.clearAccessibilityLog();
    scheduler.advance(0.059);
    EXPECT_FALSE(tester.isShowingContextMenu()) << "still the cached answer";
    EXPECT_EQ(desktop.readCount(), 0);
    // Exactly 60 ms after the first question the cached answer no longer counts.
    scheduler.advance(0.001);
    EXPECT_TRUE(tester.isShowingContextMenu());
}

TEST_F(DockHitTesterTest, MissionControlAnswersNothingWithoutItsSurfaceAndTheOverlayComesFirst)
{
    desktop.clearAccessibilityLog();
    EXPECT_EQ(tester.missionControlWindowDescriptor({300, 500}), std::nullopt);
    EXPECT_EQ(desktop.accessibilityLog().size(), 0) << "no surface: no walk";

    int asked = 0;
    // Returns an engaged optional whose hit is empty. That differs from nullopt: the overlay
    // claims the point but names no window, so the tester must not go on to look by itself.
    tester.missionControlOverlayHitTest = [&](Point) {
        ++asked;
        return std::optional(MissionControlOverlayHit{});
    };
    EXPECT_EQ(tester.missionControlWindowDescriptor({300, 500}), std::nullopt);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(desktop.accessibilityLog().size(), 0) << "an overlay hit without a window ends the question";
}

TEST_F(DockHitTesterTest, AThumbnailWithoutAnAccessibleWindowIsNamedAfterItsWindowNumber)
{
    SimApplication &dock = *desktop.application(desktop.dockWindow()->application()->processIdentifier());
    // A Dock window over the whole display acts as the Mission Control surface, without which the
    // question would go unanswered.
    dock.addWindow({.frame = {0, 0, 1440, 900}, .layer = 18});
    SimWindow &hidden =
        browser.addWindow({.title = QStringLiteral("Page"), .frame = {200, 200, 400, 300}, .accessible = false});
    desktop.dockWindow()->raise();
    const auto descriptor = tester.missionControlWindowDescriptor({300, 600});
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->id, QStringLiteral("mission-control-%1").arg(hidden.windowNumber()));
    EXPECT_EQ(descriptor->processIdentifier, browser.processIdentifier());
    EXPECT_EQ(descriptor->title, QStringLiteral("Page"));
}

TEST_F(DockHitTesterTest, AThumbnailOfAListedWindowIsItsDescriptorAndTheListIsAskedOnceIn150Milliseconds)
{
    SimApplication &dock = *desktop.application(desktop.dockWindow()->application()->processIdentifier());
    dock.addWindow({.frame = {0, 0, 1440, 900}, .layer = 18});
    SimWindow &page = browser.addWindow({.title = QStringLiteral("Page"), .frame = {200, 200, 400, 300}});
    desktop.dockWindow()->raise();
    WindowDescriptor known;
    // An id that could not be built from the window number: getting it back proves that the
    // descriptor was taken from the list.
    known.id = QStringLiteral("listed page");
    known.processIdentifier = browser.processIdentifier();
    known.title = QStringLiteral("Page");
    known.windowID = page.windowNumber();
    windowLists.insert(browser.processIdentifier(), {known});

    auto descriptor = tester.missionControlWindowDescriptor({300, 600});
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->id, known.id);
    EXPECT_EQ(listed, QList<std::int32_t>{browser.processIdentifier()});

    // Emptied so that the next answers differ: the old id can now come only from the cache.
    windowLists.clear();
    scheduler.advance(DockHitTester::windowListLifetime - 0.001);
    descriptor = tester.missionControlWindowDescriptor({300, 600});
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->id, known.id) << "the list asked for 150 ms ago";
    EXPECT_EQ(listed.size(), 1);
    // Completes the 150 ms. The list is asked for again, comes back empty, and the descriptor is
    // named after the window number instead.
    scheduler.advance(0.001);
    descriptor = tester.missionControlWindowDescriptor({300, 600});
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->id, QStringLiteral("mission-control-%1").arg(page.windowNumber()))
        << "asked again: the window is no longer listed";
    EXPECT_EQ(listed.size(), 2);
}

TEST_F(DockHitTesterTest, TheCloseControlIsFoundAmongTheChildrenOfAnElementUpTheWalk)
{
    SimApplication &dock = *desktop.dockWindow()->application();
    // Created without a close button of its own, so the one added below is the only one that can
    // be found.
    SimWindow &overlay = dock.addWindow({.frame = {0, 0, 1440, 836}, .layer = 18, .closeButton = false});
    SimElement &thumbnail = overlay.addChild({.frame = {200, 200, 300, 200}});
    // A sibling of the nested labels rather than an ancestor of the hit element, so the walk has
    // to look at the children of each element it climbs to.
    SimElement &close = thumbnail.addChild({.role = AX::buttonRole, .subrole = AX::closeButtonSubrole});
    int presses = 0;
    close.setAction(AX::pressAction, [&] {
        ++presses;
        return AXError::success;
    });
    SimElement &label = nest(thumbnail, 3);
    EXPECT_TRUE(tester.pressMissionControlCloseControl({300, 600})) << "three levels up, among the children";
    EXPECT_EQ(presses, 1);

    // Extends the chain below the label, so the hit element moves from three to 3 + 5 = 8 levels
    // under the thumbnail.
    nest(label, 5);
    EXPECT_FALSE(tester.pressMissionControlCloseControl({300, 600})) << "eight levels up is beyond the walk";
    EXPECT_EQ(presses, 1);
    // At x 1000 the hit misses the thumbnail, which ends at 500, and lands on the overlay. Its
    // child is the thumbnail and the button lies one level deeper, so the search covers direct
    // children only.
    EXPECT_FALSE(tester.pressMissionControlCloseControl({1000, 600})) << "the overlay alone has none";
}

TEST_F(DockHitTesterTest, TheBandFollowsTheDocksDomainAndNoDockMeansNoBand)
{
    desktop.addDisplay({.frame = {0, 0, 1864, 1000}});
    desktop.dock().edge = SimDockConfig::Edge::right;
    SimDockDomains domains(desktop);
    DockHitTestPrefilter prefilter(domains, geometry, scheduler);
    EXPECT_EQ(prefilter.currentDockPosition(), DockPosition::right);
    // With the Dock on the right, the band begins at 1864 - 160 = 1704. That edge belongs to the
    // band, and a tenth of a point further left does not.
    EXPECT_TRUE(prefilter.isLikelyDockHit({1704, 500}));
    EXPECT_FALSE(prefilter.isLikelyDockHit({1703.9, 500}));

    // Domains that hold no Dock settings. The point tried is near both the right and the bottom
    // edge, so a band assumed at either would show.
    InMemoryUserDefaultsDomains none;
    DockHitTestPrefilter withoutDock(none, geometry, scheduler);
    EXPECT_FALSE(withoutDock.isLikelyDockHit({1800, 10}));
}

// The live environment: the window service's hit test, display geometry and window lists.
TEST_F(DockHitTesterTest, TheLiveEnvironmentReadsTheWindowService)
{
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    WindowManagerService windowManager{preferences,
                                       WindowManagerService::System{desktop.accessibility(), desktop.workspace(),
                                                                    desktop.windowServer(), desktop.displays(),
                                                                    scheduler}};
    // Replaces the fixture's callbacks with the service's own; `windowLists` and `listed` play no
    // part here. Declared after the service it reads from, so it is destroyed first.
    DockHitTester live{DockHitTester::Environment::live(windowManager), system()};
    const auto hit = live.dockApplication(itemCenter(0));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->application.processIdentifier, editor.processIdentifier());
    EXPECT_EQ(hit->itemFrame, (Rect{0, 0, 64, 64}));

    SimApplication &dock = *desktop.application(desktop.dockWindow()->application()->processIdentifier());
    dock.addWindow({.frame = {0, 0, 1440, 900}, .layer = 18});
    SimWindow &page = browser.addWindow({.title = QStringLiteral("Page"), .frame = {200, 200, 400, 300}});
    desktop.dockWindow()->raise();
    const auto descriptor = live.missionControlWindowDescriptor({300, 600});
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->windowID, page.windowNumber());
    // On an empty list value(0) gives a default descriptor, so a service that listed nothing fails
    // the comparison instead of reading out of range.
    EXPECT_EQ(descriptor->id, windowManager.windows(browser.processIdentifier(), true, false).value(0).id)
        << "the service's own descriptor of the window";
}

// --- Matching ----------------------------------------------------------------------------------

TEST(DockApplicationMatcherTest, TitlesScoreByExactNameThenByNameAndComma)
{
    // Order matters for the two applications named "Notes": their scores are equal and the first
    // is kept. The last two names have a long dash where the titles below have a hyphen, so both
    // must compare as the same character.
    const QList<Candidate> candidates{{1, QStringLiteral("Mail")},
                                      {2, QStringLiteral("Mail Helper")},
                                      {3, QStringLiteral("Notes")},
                                      {4, QStringLiteral("Notes")},
                                      {5, QStringLiteral("Sync \u2014 Pro")},
                                      {6, QStringLiteral("Build \u2013 Tool\nsecond line")}};
    struct Case {
        QString title;
        std::optional<std::int32_t> pid;
    };
    // A full match scores 1000 plus the name's length and a name followed by a comma 500 plus its
    // length. A full match therefore ranks first, and among names followed by a comma the longer
    // one wins.
    const Case cases[] = {
        {QStringLiteral("mail"), 1}, // another letter case: 1000 + 4
        {QStringLiteral("Mail Helper, 3 unread"), 2}, // 500 + 11 beats "Mail" (no comma after it)
        {QStringLiteral("Mail, 3 unread"), 1}, // 500 + 4
        {QStringLiteral("Mail x"), std::nullopt}, // a space is not a comma
        {QStringLiteral("Notes"), 3}, // same names: the earlier
        {QStringLiteral("Sync - Pro"), 5}, // em dash
        {QStringLiteral("Build - Tool"), 6}, // en dash, first line only
        {QStringLiteral("  \n"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // No location is given, so the title alone decides.
        const auto match = DockApplicationMatcher::bestMatch(c.title, std::nullopt, candidates);
        EXPECT_EQ(match ? std::optional(match->processIdentifier) : std::nullopt, c.pid);
    }
}

// Candidates are tried by file location first, then by the bundle identifier read from the
// location, and by title last. Each case passes the title "Linked", so candidate 1 is the answer
// only when the location settles nothing.
TEST(DockApplicationMatcherTest, ALocationMatchesFirstThroughLinksAndOnlyLocalLocationsAreOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Real.app")));
    const QString real = dir.filePath(QStringLiteral("Real.app"));
    const QString link = dir.filePath(QStringLiteral("Link.app"));
    ASSERT_TRUE(QFile::link(real, link));
    // Candidate 1 has neither identifier nor location and can be reached by title alone. Candidate
    // 3 has an identifier but no location, so it needs the reader.
    const QList<Candidate> candidates{
        {1, QStringLiteral("Linked"), std::nullopt, std::nullopt},
        {2, QStringLiteral("Other"), QStringLiteral("org.example.other"), QUrl::fromLocalFile(real)},
        {3, QStringLiteral("Third"), QStringLiteral("org.example.third"), std::nullopt}};
    // The title names candidate 1, the location candidate 2: the location wins.
    auto match = DockApplicationMatcher::bestMatch(QStringLiteral("Linked"), QUrl::fromLocalFile(link), candidates);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->processIdentifier, 2);

    QList<QUrl> opened;
    // Stands in for reading a bundle's identifier and records each location it is given. Third.app
    // is never created on disk; the identifier comes from here.
    const auto reader = [&](const QUrl &url) -> std::optional<QString> {
        opened << url;
        return QStringLiteral("ORG.EXAMPLE.THIRD");
    };
    match = DockApplicationMatcher::bestMatch(
        QStringLiteral("Linked"), QUrl::fromLocalFile(dir.filePath(QStringLiteral("Third.app"))), candidates, reader);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->processIdentifier, 3) << "by bundle identifier, ignoring case";
    match = DockApplicationMatcher::bestMatch(QStringLiteral("Linked"),
                                              QUrl(QStringLiteral("https://example.org/x.app")), candidates, reader);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->processIdentifier, 1) << "a remote location is never opened: the title decides";
    // The single entry is from the Third.app case; the remote location did not reach the reader.
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
