// The menu-bar extra over small fakes of its services: its label, what it tells the user by the
// tray's message or a note of ours, and the panel it opens and closes. The label's table and the
// symbols' drawings come first.

#include "Features/MenuBar/Views/MenuBarExtra.h"

#include "Features/MenuBar/MenuBarFooter.h"
#include "Features/MenuBar/Views/MenuBarContentView.h"
#include "Features/MenuBar/Views/MenuBarLabel.h"
#include "Features/Settings/Views/StatusIndicator.h"
#include "Features/Shortcuts/HeldShortcutMessage.h"
#include "Shared/UserNotice.h"
#include "MenuBarServicesFakes.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// A refusal of `window`'s, in a move of its own.
PlacementRefusal refused(const QString &text, std::uint64_t window) { return {text, window, QUuid::createUuid()}; }

TEST(MenuBarLabelTest, TextSymbolAndBadgePerPresentationAndCopy)
{
    const auto none = [](const QString &) { return false; };
    const auto all = [](const QString &) { return true; };
    struct Case {
        MenuBarPresentation presentation;
        bool isDevelopment;
        bool symbolsLoad;
        MenuBarLabel expected;
    };
    const Case cases[] = {
        {MenuBarPresentation::ready, false, false, {"Vorazar", "rectangle.split.3x1", false}},
        {MenuBarPresentation::ready, false, true, {"Vorazar", "rectangle.3.group", false}},
        {MenuBarPresentation::ready, true, false, {"Vorazar Dev \u2014 Vorazar", "rectangle.split.3x1", true}},
        {MenuBarPresentation::paused, false, false, {"Vorazar is paused", "pause.fill", false}},
        {MenuBarPresentation::paused, true, true, {"Vorazar Dev \u2014 Vorazar is paused", "pause.rectangle", true}},
        {MenuBarPresentation::needsAccessibility,
         false,
         true,
         {"Vorazar needs Accessibility access", "exclamationmark.triangle.fill", false}},
        {MenuBarPresentation::recording,
         true,
         false,
         {"Vorazar Dev \u2014 Vorazar is recording diagnostics", "circle.fill", true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.presentation).toStdString() + (c.isDevelopment ? " dev" : ""));
        const MenuBarLabel label = c.symbolsLoad ? MenuBarLabel::make(c.presentation, c.isDevelopment, all)
                                                 : MenuBarLabel::make(c.presentation, c.isDevelopment, none);
        EXPECT_EQ(label.text, c.expected.text);
        EXPECT_EQ(label.symbolName, c.expected.symbolName);
        EXPECT_EQ(label.showsDevelopmentBadge, c.expected.showsDevelopmentBadge);
    }
}

TEST(SymbolGlyphTest, EveryPresentationSymbolHasADrawingOfOurOwn)
{
    for (const auto presentation : {MenuBarPresentation::recording, MenuBarPresentation::needsAccessibility,
                                    MenuBarPresentation::paused, MenuBarPresentation::ready}) {
        for (const QString &name : symbolCandidates(presentation)) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(SymbolGlyph::hasDrawing(name));
            const QImage image = SymbolGlyph::draw(name, 16, Qt::black).toImage();
            EXPECT_EQ(image.size(), QSize(16, 16));
            bool inked = false;
            for (int y = 0; y < 16 && !inked; ++y)
                for (int x = 0; x < 16 && !inked; ++x)
                    inked = qAlpha(image.pixel(x, y)) > 0;
            EXPECT_TRUE(inked) << "the glyph draws something";
        }
    }
    EXPECT_FALSE(SymbolGlyph::hasDrawing(QStringLiteral("no.such.symbol")));
    EXPECT_FALSE(SymbolGlyph::icon(QStringLiteral("no.such.symbol"), Qt::black).isNull()) << "a question mark";
}

class MenuBarExtraTest : public ::testing::Test {
protected:
    MenuBarExtraTest() { fakes.preferences.masterEnabled = true; }

    ~MenuBarExtraTest() override
    {
        for (Completion<> &rescan : fakes.session.rescans)
            rescan.resolve();
        fakes.scheduler.runUntilIdle();
    }

    std::unique_ptr<MenuBarExtra> made(MenuBarExtra::Host host, bool isDevelopment = false)
    {
        return std::make_unique<MenuBarExtra>(
            fakes.extraServices(), fakes.keyboardLayout, isDevelopment, [this] { ++quits; }, host);
    }

    MenuBarServicesFakes fakes;
    int quits = 0;
};

TEST_F(MenuBarExtraTest, TheLauncherFollowsThePresentation)
{
    const auto extra = made(MenuBarExtra::Host::launcherWindow, true);
    extra->start();
    ASSERT_NE(extra->launcher(), nullptr);
    EXPECT_EQ(extra->trayIcon(), nullptr);
    EXPECT_TRUE(extra->launcher()->isVisible());
    EXPECT_EQ(extra->launcher()->label().text, QStringLiteral("Vorazar Dev \u2014 Vorazar"));
    EXPECT_TRUE(extra->launcher()->label().showsDevelopmentBadge);
    EXPECT_TRUE(extra->launcher()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(extra->launcher()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // The presentation is read again after a change of the preferences or the application.
    fakes.presentation = MenuBarPresentation::paused;
    fakes.preferences.masterEnabled = false;
    QCoreApplication::processEvents();
    EXPECT_EQ(extra->launcher()->label().text, QStringLiteral("Vorazar Dev \u2014 Vorazar is paused"));
    fakes.presentation = MenuBarPresentation::recording;
    fakes.applicationWillChange.send();
    QCoreApplication::processEvents();
    EXPECT_EQ(extra->launcher()->label().text, QStringLiteral("Vorazar Dev \u2014 Vorazar is recording diagnostics"));

    extra->stop();
    EXPECT_FALSE(extra->launcher()->isVisible());
}

TEST_F(MenuBarExtraTest, MarkingAPlacementIssueSaysSoByTheLauncher)
{
    const auto extra = made(MenuBarExtra::Host::launcherWindow);
    extra->start();
    extra->togglePanel();
    ASSERT_TRUE(extra->panel()->footer()->markPlacementIssueItem()->isEnabled());
    extra->panel()->footer()->markPlacementIssueItem()->trigger();
    EXPECT_EQ(fakes.placementMarks, 1);
    EXPECT_FALSE(extra->panel()->isVisible()) << "the menu closes on the mark";
    EXPECT_EQ(extra->lastAnnouncement(),
              (QStringList{QStringLiteral("Placement issue marked"),
                           QStringLiteral("The focused window and the screen layout are in the placement log.")}));
    ASSERT_NE(extra->note(), nullptr);
    EXPECT_TRUE(extra->note()->isVisible());
    EXPECT_EQ(extra->note()->title(), QStringLiteral("Placement issue marked"));
}

// A placement the window manager refused is told by the launcher once a run for each text; the
// panel's status line says it every time.
TEST_F(MenuBarExtraTest, APlacementTheWindowManagerRefusedIsToldOnce)
{
    const auto extra = made(MenuBarExtra::Host::launcherWindow);
    extra->start();
    const QString notMovable = QStringLiteral("The window manager does not let this window move");
    const QString notThere = QStringLiteral("The window manager did not put the window there");
    VirtualScheduler &scheduler = fakes.scheduler;

    fakes.placementRefused.send(refused(notMovable, 1));
    EXPECT_EQ(extra->lastAnnouncement(), (QStringList{QStringLiteral("Window not placed"), notMovable}));
    ASSERT_NE(extra->note(), nullptr);
    EXPECT_TRUE(extra->note()->isVisible());
    // It stays its five seconds, whatever happens meanwhile, and goes then.
    scheduler.advance(MenuBarExtra::announcementSeconds - 0.5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(extra->note()->isVisible());
    scheduler.advance(0.5);
    EXPECT_FALSE(extra->note()->isVisible());

    fakes.placementRefused.send(refused(notThere, 1));
    EXPECT_EQ(extra->lastAnnouncement().value(1), notThere);
    EXPECT_TRUE(extra->note()->isVisible());
    EXPECT_EQ(extra->note()->text(), notThere);
    // A second message starts its own five seconds.
    scheduler.advance(3);
    fakes.placementRefused.send(refused(QStringLiteral("A third text"), 1));
    scheduler.advance(3);
    EXPECT_TRUE(extra->note()->isVisible());
    scheduler.advance(2);
    EXPECT_FALSE(extra->note()->isVisible());
    fakes.placementRefused.send(refused(notMovable, 2));
    EXPECT_EQ(extra->lastAnnouncement().value(1), QStringLiteral("A third text")) << "said once";
    EXPECT_FALSE(extra->note()->isVisible());
}

// A refused placement whose window then lands at its target after all: its note comes down at
// once; a note saying something else, or the same words of another window or move, stays; and the
// same words later are told again.
TEST_F(MenuBarExtraTest, AWindowThatLandsLateTakesItsNoteDown)
{
    const auto extra = made(MenuBarExtra::Host::launcherWindow);
    extra->start();
    const QString notThere = QStringLiteral("The window manager did not put the window there");
    const PlacementRefusal first = refused(notThere, 1);
    const PlacementRefusal otherWindow = refused(notThere, 2);
    fakes.placementRefused.send(first);
    fakes.placementRefused.send(otherWindow);
    ASSERT_NE(extra->note(), nullptr);
    fakes.placementLandedLate.send(refused(QStringLiteral("Another refusal"), 3));
    EXPECT_TRUE(extra->note()->isVisible()) << "it says another thing";
    fakes.placementLandedLate.send(otherWindow);
    EXPECT_TRUE(extra->note()->isVisible()) << "another window's landing, with the same words";
    fakes.placementLandedLate.send(refused(notThere, 1));
    EXPECT_TRUE(extra->note()->isVisible()) << "the same window in another move";
    fakes.placementLandedLate.send(first);
    EXPECT_FALSE(extra->note()->isVisible());

    fakes.scheduler.advance(MenuBarExtra::announcementSeconds);
    fakes.placementRefused.send(refused(notThere, 2));
    EXPECT_TRUE(extra->note()->isVisible()) << "told again: the first was taken back";
    EXPECT_EQ(extra->note()->text(), notThere);
}

// The tray's own message where it shows; where the tray hands it to no notification service (or
// draws a balloon that does not last), the note of ours, timed the same.
TEST_F(MenuBarExtraTest, WhereTheTraysMessageGoesNowhereTheNoteTellsIt)
{
    for (const bool trayShows : {true, false}) {
        SCOPED_TRACE(trayShows ? "the tray shows it" : "the tray's message goes nowhere");
        MenuBarExtra::Services services = fakes.extraServices();
        int asked = 0;
        services.trayMessagesShow = [&asked, trayShows] {
            ++asked;
            return trayShows;
        };
        MenuBarExtra extra(std::move(services), fakes.keyboardLayout, false, {}, MenuBarExtra::Host::trayIcon);
        extra.start();
        const QString message = heldShortcutMessage(QStringLiteral("Super+Tab"), QStringLiteral("Switch windows"));
        postHeldShortcut(fakes.notifications, nullptr, message);
        QCoreApplication::processEvents();
        EXPECT_EQ(extra.lastAnnouncement(), (QStringList{QStringLiteral("Shortcut held by another program"), message}));
        EXPECT_EQ(asked, 1);
        if (trayShows) {
            EXPECT_EQ(extra.note(), nullptr);
            continue;
        }
        ASSERT_NE(extra.note(), nullptr);
        EXPECT_TRUE(extra.note()->isVisible());
        EXPECT_EQ(extra.note()->text(), message);
        EXPECT_TRUE(extra.note()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        fakes.scheduler.advance(MenuBarExtra::announcementSeconds);
        EXPECT_FALSE(extra.note()->isVisible());
    }
}

// A user notice (a recording that stopped itself, no window manager) is told by the launcher
// with its own title, each time it is posted, and taken down when it is withdrawn.
TEST_F(MenuBarExtraTest, AUserNoticeIsToldByTheLauncher)
{
    const auto extra = made(MenuBarExtra::Host::launcherWindow);
    extra->start();
    for (int i = 0; i < 2; ++i) {
        postUserNotice(fakes.notifications, nullptr, QStringLiteral("Issue demo stopped"),
                       QStringLiteral("timeline.jsonl could not be written"));
        EXPECT_EQ(
            extra->lastAnnouncement(),
            (QStringList{QStringLiteral("Issue demo stopped"), QStringLiteral("timeline.jsonl could not be written")}));
        ASSERT_NE(extra->note(), nullptr);
        EXPECT_TRUE(extra->note()->isVisible());
        fakes.scheduler.advance(MenuBarExtra::announcementSeconds);
        EXPECT_FALSE(extra->note()->isVisible());
    }
    // One withdrawn goes at once; withdrawing another leaves the note that shows.
    const QString notAnswering = QStringLiteral("Window manager not answering");
    postUserNotice(fakes.notifications, nullptr, notAnswering, QStringLiteral("Restart it and try again."));
    withdrawUserNotice(fakes.notifications, nullptr, QStringLiteral("Issue demo stopped"));
    EXPECT_TRUE(extra->note()->isVisible());
    withdrawUserNotice(fakes.notifications, nullptr, notAnswering);
    EXPECT_FALSE(extra->note()->isVisible());
}

// A combination a service found held reaches the user by the launcher, in the log's words.
TEST_F(MenuBarExtraTest, AShortcutAnotherProgramHoldsIsToldByTheLauncher)
{
    const auto extra = made(MenuBarExtra::Host::launcherWindow);
    extra->start();
    const QString message = heldShortcutMessage(QStringLiteral("Alt+Tab"), QStringLiteral("Switch windows"));
    postHeldShortcut(fakes.notifications, nullptr, message);
    QCoreApplication::processEvents();
    EXPECT_EQ(extra->lastAnnouncement(), (QStringList{QStringLiteral("Shortcut held by another program"), message}));

    // Several found in one pass are told together.
    for (const char *key : {"Alt+Shift+Tab", "Super+Tab", "Ctrl+Alt+Left"})
        postHeldShortcut(fakes.notifications, nullptr, heldShortcutMessage(QString::fromLatin1(key), message));
    QCoreApplication::processEvents();
    EXPECT_EQ(extra->lastAnnouncement().value(0), QStringLiteral("3 shortcuts held by another program"));
    EXPECT_TRUE(extra->lastAnnouncement().value(1).contains(QStringLiteral("Settings \u203A Shortcuts")))
        << extra->lastAnnouncement().value(1).toStdString();
}

// A notice naming a long path (a settings file kept aside) shows it whole.
TEST_F(MenuBarExtraTest, ANoticeWithALongPathWrapsInsideTheNote)
{
    const auto extra = made(MenuBarExtra::Host::launcherWindow);
    extra->start();
    const QString title = QStringLiteral("Settings file kept aside");
    const QString text = QStringLiteral(
        "Vorazar found its settings file damaged (the value of \"edgeSnapEnabled\", \"windowAnimationsEnabled\" is "
        "cut off or has a line break inside its quotes; those settings are back at their defaults), so it saved its "
        "own settings in its place. The damaged file is kept as "
        "/home/someone/.config/app.vorazar.Vorazar.Dev.damaged-20261215-193130.ini.");
    postUserNotice(fakes.notifications, nullptr, title, text);
    EXPECT_EQ(extra->lastAnnouncement(), (QStringList{title, text}));
    ASSERT_NE(extra->note(), nullptr);
    EXPECT_TRUE(extra->note()->isVisible());
    EXPECT_EQ(extra->note()->text(), text);
    // The path wraps inside the note rather than running past its edge.
    const QList<QLabel *> labels = extra->note()->findChildren<QLabel *>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel *label : labels) {
        EXPECT_LE(label->minimumSizeHint().width(), extra->note()->contentsRect().width());
        // Tall enough for every line, its first and last included, and inside the note.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        EXPECT_TRUE(extra->note()->contentsRect().contains(label->geometry()));
    }
}

TEST_F(MenuBarExtraTest, ThePanelOpensAndClosesTheMenuSession)
{
    const auto extra = made(MenuBarExtra::Host::launcherWindow);
    extra->start();

    extra->togglePanel();
    ASSERT_TRUE(extra->panel()->isVisible());
    // Opening changes the content (the session's target, the rows it shows); the window follows.
    fakes.session.target = MenuTarget{7, QStringLiteral("Editor"), QStringLiteral("Doc"), std::nullopt, std::nullopt};
    fakes.applicationWillChange.send();
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    const QScrollArea &scroll = *extra->panel()->scrollArea();
    EXPECT_EQ(scroll.viewport()->height(), scroll.widget()->sizeHint().height());
    EXPECT_FALSE(scroll.verticalScrollBar()->isVisible()) << "the first opening fits its content";
    EXPECT_TRUE(fakes.session.isOpen());
    EXPECT_EQ(extra->panel()->statusIndicator()->status(), SettingsOperationalStatus::running);

    extra->togglePanel();
    EXPECT_FALSE(extra->panel()->isVisible());
    EXPECT_FALSE(fakes.session.isOpen());

    extra->togglePanel();
    extra->panel()->footer()->settingsButton()->click();
    EXPECT_EQ(fakes.mainWindowShown, 1);
    EXPECT_FALSE(extra->panel()->isVisible());
    EXPECT_FALSE(fakes.session.isOpen());
    extra->togglePanel();
    EXPECT_EQ(extra->panel()->footer()->quitItem()->text(), QStringLiteral("Quit Vorazar\tSuper+Q"));
    extra->panel()->footer()->quitItem()->trigger();
    EXPECT_EQ(quits, 1);
}

} // namespace
