/*
 * Puts the settings example of the window switcher or the Dock preview on screen, works it as a
 * user would and compares what its model, its views and its title say afterwards. The fixture
 * builds the example over in-memory settings and a render callback that records its calls and can
 * be told to fail. After a click, a hover or a palette change the event loop has to turn before
 * the views are read, because they redraw later than the model changes. The title function is
 * checked by itself, without a widget.
 */
#include "Features/Settings/FeaturePages/WindowOverlayExample.h"

#include "Features/DockPreviews/Views/DockPreviewView.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Vorazar;

namespace {

struct OverlayExampleFixture : testing::Test {
    ~OverlayExampleFixture() override
    {
        // The example goes first, while the settings, the layout and the lists its render callback
        // uses still exist. The turn after it runs what was still posted before those members go
        // too.
        example.reset();
        QApplication::processEvents();
    }

    // Replaces the example of an earlier call, so a reference from that call is dead afterwards.
    // The fixture's settings, renders and failing carry over, and a test that loops over both
    // forms has to allow for that.
    WindowOverlayExample &make(bool isDock)
    {
        WindowOverlayExampleEnvironment environment{layout};
        environment.render = [this](const SettingsExampleWindow &sample, bool dark) {
            // Recorded before the failure is decided, so a render that fails counts as asked for
            // too. The entry is the sample's id and the appearance, such as "example-notes dark".
            renders.append(sample.id + (dark ? " dark" : " light"));
            return failing.contains(sample.id) ? QImage() : SettingsExampleDocument::render(sample, dark);
        };
        example = std::make_unique<WindowOverlayExample>(isDock, preferences, environment);
        example->resize(isDock ? 700 : 1144, 400);
        example->show();
        overlaySettle();
        return *example;
    }

    // The overlay views draw a model change on the next turn.
    static void overlaySettle()
    {
        // More than one turn, so that work posted while the first turn runs is done as well before
        // a test looks.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Reads the model, not the cards on screen; the tests compare the views separately.
    QStringList titles() const
    {
        QStringList list;
        for (const auto &window : example->model().windows.value())
            list.append(window.title);
        return list;
    }

    SwitcherCard &switcherCard(const QString &title)
    {
        for (SwitcherCard *card : example->switcherView()->cards()) {
            if (card->content().descriptor.title == title)
                return *card;
        }
        // Throwing ends the test with the missing title in the message, where a null card would
        // crash the step that uses it.
        throw std::runtime_error("no card " + title.toStdString());
    }

    // One step of a case: "next", "reset", "choose <title>", "close <title>", "hover <title>".
    void perform(const QString &step)
    {
        // The first word is the verb and everything after the first space is the title, so "close
        // Shopping list" gives "close" and "Shopping list". A step without a space, such as
        // "next", gets an empty title.
        const QString verb = step.section(' ', 0, 0);
        const QString title = step.section(' ', 1);
        if (verb == "next")
            example->nextButton()->click();
        else if (verb == "reset")
            example->resetButton()->click();
        else if (verb == "choose")
            switcherCard(title).triggerActivate();
        else if (verb == "close")
            switcherCard(title).triggerClose();
        else if (verb == "hover") {
            SwitcherCard &card = switcherCard(title);
            // The middle of the drawn card, in the widget's own coordinates; the event also needs
            // the same point on the screen. With no button held it is a hover and not a drag, and
            // sending it straight to the card keeps the real pointer out of the test.
            const QPointF middle = card.cardRect().center();
            QMouseEvent move(QEvent::MouseMove, middle, card.mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&card, &move);
        }
        overlaySettle();
    }

    // The order matters: preferences is built from defaults and notifications, so both must be
    // declared before it.
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SimKeyboardLayout layout;
    // Grows over the fixture's whole life; make does not empty it.
    QStringList renders;
    // Sample ids whose render returns a null image. Fill it before make, which already asks for
    // the renders.
    QSet<QString> failing;
    std::unique_ptr<WindowOverlayExample> example;
};

TEST_F(OverlayExampleFixture, SwitcherStepsKeepListSelectionAndTitleTogether)
{
    struct Case {
        const char *name;
        QStringList steps;
        QStringList windows;
        // An index into windows, and 0 when the list is empty.
        qint64 selection;
        QString title;
    };
    const QStringList all{"Project notes", "Shopping list", "Documents"};
    // The closing cases cover three ways an index can shift. Closing the selected "Shopping list"
    // at 1 leaves 1, which is now "Documents". Closing the selected "Documents" at 2 would point
    // past the two windows left, so it becomes 1. Closing "Project notes" at 0 while "Documents"
    // at 2 is selected keeps the same window, now at 1.
    const Case cases[] = {
        {"shown", {}, all, 0, "Project notes"},
        {"next wraps from the last", {"choose Documents", "next"}, all, 0, "Project notes"},
        {"hovering selects and the title follows", {"hover Documents"}, all, 2, "Documents"},
        {"closing the selected middle one",
         {"choose Shopping list", "close Shopping list"},
         {"Project notes", "Documents"},
         1,
         "Documents"},
        {"closing the selected last one",
         {"choose Documents", "close Documents"},
         {"Project notes", "Shopping list"},
         1,
         "Shopping list"},
        {"closing one before the selection",
         {"choose Documents", "close Project notes"},
         {"Shopping list", "Documents"},
         1,
         "Documents"},
        {"closing every window", {"close Project notes", "close Shopping list", "close Documents"}, {}, 0, ""},
        {"next on an empty list", {"close Project notes", "close Shopping list", "close Documents", "next"}, {}, 0, ""},
        {"reset brings all back",
         {"choose Documents", "close Project notes", "close Shopping list", "reset"},
         all,
         0,
         "Project notes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new example per case, so no case starts from the selection or the closed windows of
        // the one before.
        WindowOverlayExample &view = make(false);
        for (const QString &step : c.steps)
            perform(step);
        EXPECT_EQ(titles(), c.windows);
        EXPECT_EQ(view.model().selectionIndex.value(), c.selection);
        EXPECT_EQ(view.selectedTitle(), c.title);
        // The prefix stays when no window is left: the label then reads "Selected: " with nothing
        // after it.
        EXPECT_EQ(view.selectedLabel()->text(), "Selected: " + c.title);
        EXPECT_EQ(view.switcherView()->cards().size(), c.windows.size()) << "the real view draws the list";
        EXPECT_TRUE(view.model().thumbnailLoadingIDs.value().isEmpty());
    }
}

TEST_F(OverlayExampleFixture, SwitcherFormShowsTheSamplesAndFollowsTheBindings)
{
    WindowOverlayExample &view = make(false);
    EXPECT_FALSE(view.isDock());
    EXPECT_EQ(view.dockView(), nullptr);
    ASSERT_NE(view.nextButton(), nullptr);
    EXPECT_EQ(view.switcherView()->height(), WindowOverlayExample::switcherHeight);
    const auto &windows = view.model().windows.value();
    // Stops here on a wrong count, because the loop below indexes the samples by the same
    // position.
    ASSERT_EQ(windows.size(), 3);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const WindowDescriptor sample = SettingsExampleWindow::samples()[i].descriptor();
        EXPECT_EQ(windows[i].id, sample.id);
        EXPECT_EQ(windows[i].title, sample.title);
        EXPECT_EQ(windows[i].appName, sample.appName);
        EXPECT_EQ(windows[i].frame, sample.frame);
        // The samples stand for no window of the desktop, so they carry no window id.
        EXPECT_FALSE(windows[i].windowID.has_value());
    }
    EXPECT_EQ(view.model().thumbnails.value().size(), 3);
    EXPECT_EQ(view.model().thumbnails.value().value("example-notes").size(), QSize(440, 280));
    for (SwitcherCard *card : view.switcherView()->cards())
        EXPECT_TRUE(card->closable()) << "every sample offers its close button";

    // The bindings follow the store at once, with the footer's key hints.
    EXPECT_EQ(view.model().switcherShortcuts.value(), preferences.commandShortcuts.value());
    // A copy made before the change. Clearing the quit shortcut must take exactly one hint out of
    // the footer and leave the rest.
    const auto before = view.switcherView()->footerHints();
    preferences.setShortcut(std::nullopt, ShortcutCommand::switcherQuit);
    overlaySettle();
    EXPECT_EQ(view.model().switcherShortcuts.value(), preferences.commandShortcuts.value());
    EXPECT_EQ(view.switcherView()->footerHints().size(), before.size() - 1);

    // Another showing starts from the samples again.
    perform("close Project notes");
    // Hiding comes first because showing a widget that is already visible does nothing in Qt, and
    // the samples would not be put back.
    view.hide();
    view.show();
    overlaySettle();
    EXPECT_EQ(titles().size(), 3);
    EXPECT_EQ(view.selectedTitle(), "Project notes");
}

TEST_F(OverlayExampleFixture, DockFormListsTheNotesWindowsAndSelectsOnEitherClick)
{
    WindowOverlayExample &view = make(true);
    EXPECT_EQ(view.nextButton(), nullptr);
    EXPECT_EQ(view.switcherView(), nullptr);
    EXPECT_EQ(titles(), (QStringList{"Project notes", "Shopping list"}));
    EXPECT_EQ(view.selectedTitle(), "Project notes");
    EXPECT_EQ(view.dockView()->height(), WindowOverlayExample::dockHeight);
    EXPECT_EQ(view.dockView()->width(), WindowOverlayExample::dockMaximumWidth);
    EXPECT_EQ(view.dockView()->x(), (view.width() - WindowOverlayExample::dockMaximumWidth) / 2) << "centred";
    EXPECT_EQ(view.dockView()->diskSection(), nullptr) << "no disks without a disk controller";

    // Sends a press and a release to the middle of the card. As in a real click, the button counts
    // as held during the press and no longer during the release.
    const auto click = [](QWidget &card, Qt::MouseButton button) {
        const QPointF middle(card.width() / 2.0, card.height() / 2.0);
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, middle, card.mapToGlobal(middle), button,
                              type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&card, &event);
        }
        overlaySettle();
    };
    // A minimized card reports a right click as the secondary one; both only select here.
    auto windows = view.model().windows.value();
    // Changed on a copy and assigned back, so the model gets the whole list as one new value that
    // the view draws on the next turns.
    windows[1].isMinimized = true;
    view.model().windows = windows;
    overlaySettle();
    struct Step {
        const char *id;
        Qt::MouseButton button;
        const char *title;
        qint64 selection;
    };
    // Every step picks the window that is not selected, moving the index from 0 to 1, back to 0
    // and to 1 again, so a click that did nothing would fail.
    for (const Step &step : {Step{"example-list", Qt::RightButton, "Shopping list", 1},
                             Step{"example-notes", Qt::LeftButton, "Project notes", 0},
                             Step{"example-list", Qt::LeftButton, "Shopping list", 1}}) {
        SCOPED_TRACE(step.title);
        // Looked up again in each step, so the test does not rely on a card outliving a redraw.
        DockPreviewCard *card = view.dockView()->card(step.id);
        ASSERT_NE(card, nullptr);
        click(*card, step.button);
        EXPECT_EQ(view.selectedTitle(), step.title);
        EXPECT_EQ(view.model().selectionIndex.value(), step.selection);
    }
    EXPECT_EQ(titles().size(), 2) << "choosing never closes";

    // Selection changes from elsewhere leave the Dock form's title alone.
    view.model().selectID("example-notes");
    EXPECT_EQ(view.selectedTitle(), "Shopping list");

    // Closing the selected last card selects the one before it and shows its title.
    view.model().selectID("example-list");
    // Closing goes through the card's accessibility action, named "Close " and the window's title.
    // The flag tells a missing action from one that ran without effect.
    bool closed = false;
    for (const auto &action : view.dockView()->card("example-list")->accessibilityActions()) {
        if (action.name == "Close Shopping list") {
            action.perform();
            closed = true;
        }
    }
    overlaySettle();
    EXPECT_TRUE(closed) << "every sample offers its close button";
    EXPECT_EQ(titles(), QStringList{"Project notes"});
    EXPECT_EQ(view.selectedTitle(), "Project notes");
}

TEST_F(OverlayExampleFixture, AnAppearanceChangeRendersAnewAndResets)
{
    for (const bool isDock : {false, true}) {
        SCOPED_TRACE(isDock ? "dock" : "switcher");
        // The switcher round's entries would otherwise stand in front of the Dock round's.
        renders.clear();
        WindowOverlayExample &view = make(isDock);
        const QStringList light = isDock
            ? QStringList{"example-notes light", "example-list light"}
            : QStringList{"example-notes light", "example-list light", "example-files light"};
        EXPECT_EQ(renders, light);
        // Kept as a value, so it is still the light picture after the model has replaced its own.
        const QImage lightNotes = view.model().thumbnails.value().value("example-notes");
        // Moves the example away from its starting state; otherwise the checks for a reset below
        // would pass without one.
        view.model().remove("example-notes");
        view.model().selectID("example-list");

        // The desktop's theme reaches the example through the application's palette; a palette
        // of the example's own counts the same.
        const QPalette original = QApplication::palette();
        QPalette dark = view.palette();
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        if (isDock)
            view.setPalette(dark);
        else
            QApplication::setPalette(dark);
        overlaySettle();
        EXPECT_TRUE(view.isDark());
        // Leaves out the light renders from the start, so what remains must be one dark render per
        // sample in the same order. The list is copied because replaceInStrings changes the list
        // it is called on.
        EXPECT_EQ(renders.mid(light.size()), QStringList(light).replaceInStrings(" light", " dark"));
        EXPECT_EQ(titles().first(), "Project notes");
        EXPECT_EQ(view.model().selectionIndex.value(), 0);
        EXPECT_EQ(view.selectedTitle(), "Project notes");
        EXPECT_NE(view.model().thumbnails.value().value("example-notes"), lightNotes);

        // A palette change that keeps the appearance starts nothing over.
        const auto count = renders.size();
        // From 40 to 30 the window colour is another one but still dark, so no sample may be
        // rendered again.
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        view.setPalette(dark);
        overlaySettle();
        EXPECT_EQ(renders.size(), count);
        QApplication::setPalette(original);
        overlaySettle();
    }
}

TEST_F(OverlayExampleFixture, AFailedRenderLeavesTheViewsPlaceholder)
{
    failing = {"example-list"};
    for (const bool isDock : {false, true}) {
        SCOPED_TRACE(isDock ? "dock" : "switcher");
        WindowOverlayExample &view = make(isDock);
        const auto &thumbnails = view.model().thumbnails.value();
        // A null image is not stored at all: the id is missing from the map instead of leading to
        // an empty picture.
        EXPECT_FALSE(thumbnails.contains("example-list"));
        EXPECT_TRUE(thumbnails.contains("example-notes"));
        EXPECT_TRUE(view.model().thumbnailLoadingIDs.value().isEmpty()) << "never loading: the placeholder shows";
        if (isDock) {
            const DockPreviewCard *card = view.dockView()->card("example-list");
            ASSERT_NE(card, nullptr);
            EXPECT_TRUE(card->content().thumbnail.isNull());
            EXPECT_FALSE(card->content().isThumbnailLoading);
        } else {
            const SwitcherCardContent &content = switcherCard("Shopping list").content();
            EXPECT_TRUE(content.thumbnail.isNull());
            EXPECT_FALSE(content.isThumbnailLoading);
            // The failure stays with its own sample; the others keep their pictures.
            EXPECT_FALSE(switcherCard("Project notes").content().thumbnail.isNull());
        }
    }
}

// An empty title and no window at all are different cases: a window without a title gets "Untitled
// Window", while no window gives an empty string, as when the last one is closed.
TEST(WindowOverlayExampleTitle, EmptyTitlesAndNoWindow)
{
    WindowDescriptor window;
    EXPECT_EQ(WindowOverlayExample::titleOf(window), "Untitled Window");
    window.title = "Notes";
    EXPECT_EQ(WindowOverlayExample::titleOf(window), "Notes");
    EXPECT_EQ(WindowOverlayExample::titleOf(std::nullopt), "");
}

} // namespace
