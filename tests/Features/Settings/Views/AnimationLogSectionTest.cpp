/*
 * Drives the animation log section as a real widget against a scripted log, in-memory defaults and
 * a virtual clock. A test sets the log's answer, shows the section and advances the clock by the
 * log's latency; only then does the answer reach the store and the labels. Widgets are found by
 * object name, so the names in these tests must match those the section sets. Later refreshes come
 * from the section's own loop, 5 s after the previous query ended, which is why so many tests
 * advance by 5 plus the latency.
 */
#include "Features/Diagnostics/AnimationLogStore.h"
#include "Features/Diagnostics/AnimationLogTestSupport.h"
#include "Features/Diagnostics/WindowTransitionSummary.h"
#include "Features/Settings/Views/AnimationLogSection.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Shared/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace Vorazar {
namespace {

using namespace Vorazar::Testing;

// A fixed instant that the event dates and the wall clock are both counted from, so no test
// depends on the real time.
const QDateTime launch = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);
const QString caption = QStringLiteral("Newest first · Refreshes automatically");

class AnimationLogSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last callback stands in for the clipboard: it records each text, even when it then
        // reports failure through copySucceeds.
        section = std::make_unique<AnimationLogSection>(
            AnimationLogSection::Environment{defaults, scheduler, log.load(), [this] { return wallNow(); },
                                             [this](const QString &text) {
                                                 copied.append(text);
                                                 return copySucceeds;
                                             }},
            settings);
        // Gives the layout a definite size before it is shown. The test of row heights compares
        // against the list's height, which follows from this.
        section->resize(700, 900);
    }

    // Ties the wall clock to the virtual uptime, so both move together when a test advances. An
    // uptime of 1000 s is launch itself; 1005 s gives (1005 - 1000) * 1000 = 5000 ms after it.
    QDateTime wallNow() const { return launch.addMSecs(qint64((scheduler.uptime() - 1000.0) * 1000.0)); }

    // n failure events a second apart, newest first.
    static AnimationLogSnapshot events(int n)
    {
        AnimationLogSnapshot snapshot;
        for (int i = 0; i < n; ++i)
            snapshot.events.append(logEvent(launch.addSecs(-i), failureMessage(QStringLiteral("reason_%1").arg(i))));
        return snapshot;
    }

    // One event for each text, dated like those of events(): the first at launch, the next a
    // second earlier. The list therefore has to be given newest first.
    static AnimationLogSnapshot messages(const QStringList &texts)
    {
        AnimationLogSnapshot snapshot;
        for (qsizetype i = 0; i < texts.size(); ++i)
            snapshot.events.append(logEvent(launch.addSecs(-i), texts[i]));
        return snapshot;
    }

    // Runs the Qt events that are already posted without moving the virtual clock, so no scheduled
    // query or timeout comes due here.
    void settle() { QCoreApplication::processEvents(); }
    void advance(double seconds)
    {
        // The clock has to move first: what comes due may post Qt events, and settle() then
        // delivers them before the test looks at the widgets.
        scheduler.advance(seconds);
        settle();
    }
    // Shown, with the first refresh's answer published.
    void showLoaded(AnimationLogSnapshot snapshot)
    {
        // The answer has to be in place before show(), since showing starts a query at once and a
        // query is answered with what was set when it began.
        log.answer = std::move(snapshot);
        section->show();
        advance(log.latency);
    }

    // The text of a label, or nullopt both when there is no such label and when it is hidden, so a
    // test can expect absence without knowing which way the section does it.
    std::optional<QString> text(const char *name) const
    {
        const auto *label = section->findChild<QLabel *>(QString::fromLatin1(name));
        // isHidden() looks at the label's own flag, not at its ancestors, so a label inside a
        // hidden parent still yields its text.
        return label && !label->isHidden() ? std::optional(label->text()) : std::nullopt;
    }
    // Null when the section has no such button. The summary test relies on that for
    // copySummaryButton; other callers dereference the result at once.
    QPushButton *button(const char *name) const { return section->findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Keeps the order in which findChildren returns the labels, because the summary test compares
    // the order of the rows as well as their texts.
    QStringList breakdownLabels() const
    {
        QStringList labels;
        for (const QLabel *label : section->findChildren<QLabel *>(QStringLiteral("breakdownLabel")))
            labels << label->text();
        return labels;
    }

    // The order of these members matters. The log is built from the scheduler and so follows it,
    // and the section comes last, so that it is destroyed first, while the members its callbacks
    // reach through this still exist.
    VirtualScheduler scheduler;
    InMemoryUserDefaults defaults;
    ScriptedAnimationLog log{scheduler};
    QStringList copied;
    bool copySucceeds = true;
    SettingsEnvironment settings{InterfaceTypography(QApplication::font()), {}};
    std::unique_ptr<AnimationLogSection> section;
};

TEST_F(AnimationLogSectionTest, CountPagerAndButtonsFollowTheEvents)
{
    struct Case {
        int events;
        int nextPresses;
        const char *count;
        std::optional<QString> pager;
        bool previous;
        bool next;
    };
    // The last case presses Next twice on 25 events: pages of 10 put 1–10 and 11–20 behind it and
    // leave 21–25, so Previous is enabled and Next is not.
    const Case cases[] = {
        {0, 0, "0 logged events", std::nullopt, false, false},
        {1, 0, "1 logged event", QStringLiteral("1–1 of 1 events · Page 1 of 1"), false, false},
        {25, 2, "25 logged events", QStringLiteral("21–25 of 25 events · Page 3 of 3"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        // The framework has already run SetUp() once; calling it again replaces the section, so
        // each case starts on the first page. The scheduler and the defaults carry over from case
        // to case.
        SetUp();
        showLoaded(events(c.events));
        for (int i = 0; i < c.nextPresses; ++i)
            button("nextButton")->click();
        EXPECT_EQ(text("eventCount"), QString::fromUtf8(c.count));
        EXPECT_EQ(text("pager"), c.pager);
        EXPECT_EQ(button("copyAllButton")->isEnabled(), c.events > 0);
        EXPECT_EQ(button("clearButton")->isEnabled(), c.events > 0);
        EXPECT_EQ(text("emptyTitle"), c.events == 0 ? std::optional<QString>("No events to show") : std::nullopt);
        // Without events no pager is expected, so its buttons and the rows are checked only for
        // the other cases.
        if (c.pager) {
            EXPECT_EQ(button("previousButton")->isEnabled(), c.previous);
            EXPECT_EQ(button("nextButton")->isEnabled(), c.next);
            // A full page holds 10 rows and the last one the rest: 25 - 2 * 10 = 5 in the third
            // case.
            EXPECT_EQ(section->findChildren<SettingsDisclosureGroup *>(QStringLiteral("eventRow")).size(),
                      std::min(10, c.events - c.nextPresses * 10));
        }
    }
}

TEST_F(AnimationLogSectionTest, AFewEventsSitAtTheTopOfTheListAtTheirOwnHeight)
{
    showLoaded(events(2));
    const auto rows = section->findChildren<SettingsDisclosureGroup *>(QStringLiteral("eventRow"));
    ASSERT_EQ(rows.size(), 2);
    const auto *list = section->findChild<QWidget *>(QStringLiteral("eventList"));
    ASSERT_TRUE(list);
    // If the two rows shared out the list's whole height, the second would end near its bottom
    // edge instead of in the upper half.
    EXPECT_LT(rows[1]->geometry().bottom(), list->height() / 2) << "the rows are not stretched over the list's space";
}

TEST_F(AnimationLogSectionTest, EmptyStateReadsWhileTheFirstQueryRuns)
{
    // showLoaded() is not used here because it would advance past the answer. Showing and settling
    // alone leaves the first query running.
    section->show();
    settle();
    EXPECT_EQ(text("emptyTitle"), "Reading animation events…");
    EXPECT_FALSE(button("refreshButton")->isEnabled());
    advance(log.latency);
    EXPECT_EQ(text("emptyTitle"), "No events to show");
    EXPECT_TRUE(button("refreshButton")->isEnabled());
}

TEST_F(AnimationLogSectionTest, ShrinkingListClampsThePageShownWithoutChangingIt)
{
    showLoaded(events(25));
    button("nextButton")->click();
    button("nextButton")->click();
    // Pages count from 0, so this is the third page, events 21–25.
    ASSERT_EQ(section->page(), 2);
    log.answer = events(12);
    advance(5 + log.latency); // the loop's next refresh
    EXPECT_EQ(text("pager"), "11–12 of 12 events · Page 2 of 2");
    EXPECT_EQ(section->page(), 2);
    // Previous steps from the page shown, not from the one remembered. 12 events make two pages,
    // so index 2 is shown as index 1, and one press leads to 0; stepping from 2 would give 1 and
    // appear to do nothing.
    button("previousButton")->click();
    EXPECT_EQ(section->page(), 0);
    EXPECT_EQ(text("pager"), "1–10 of 12 events · Page 1 of 2");
}

TEST_F(AnimationLogSectionTest, FocusedControlKeepsTheFocusAcrossRefreshes)
{
    showLoaded(events(25));
    // QApplication::focusWidget() reports a widget only in the active window, so the section has
    // to be made active before the button can be seen to hold the focus.
    QApplication::setActiveWindow(section.get());
    button("nextButton")->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button("nextButton"));
    // A refresh that disabled or deleted the focused button would make Qt take the focus away from
    // it.
    advance(5 + log.latency);
    EXPECT_EQ(QApplication::focusWidget(), button("nextButton"));
}

TEST_F(AnimationLogSectionTest, ClearEventsEmptiesTheListAndReturnsToTheFirstPage)
{
    showLoaded(events(35));
    for (int i = 0; i < 3; ++i)
        button("nextButton")->click();
    ASSERT_EQ(text("pager"), "31–35 of 35 events · Page 4 of 4");
    button("clearButton")->click(); // no confirmation
    // No virtual time passes here, so the list has to empty from the press itself and not from the
    // answer to a new query.
    settle();
    EXPECT_EQ(section->page(), 0);
    EXPECT_EQ(text("eventCount"), "0 logged events");
    EXPECT_EQ(text("pager"), std::nullopt);
    // The mark is also written to the defaults, not just held in the store.
    EXPECT_TRUE(defaults.dateForKey("animationDiagnostics.clearedThrough"));
    // The next refresh asks for events after the mark.
    advance(5 + log.latency);
    EXPECT_EQ(log.queries.last(), section->store()->clearedThrough.value());
}

TEST_F(AnimationLogSectionTest, ConfirmationStaysTwoSecondsAfterTheLatestCopy)
{
    // The finished message is needed: with failure events alone there is no placement summary, and
    // so no button to copy it.
    showLoaded(messages({finishedMessage(), failureMessage()}));
    button("copyAllButton")->click();
    EXPECT_EQ(copied.last(), section->store()->copyText());
    EXPECT_EQ(text("eventCaption"), "All events copied");
    advance(1.5);
    button("copySummaryButton")->click();
    EXPECT_EQ(copied.last(), section->store()->summary().reportText());
    EXPECT_EQ(text("eventCaption"), "Placement summary copied");
    // The first copy's two seconds end at 2.0 s, while the second message, set at 1.5 s, has to
    // stay until 3.5 s. At 2.5 s an expiry left over from the first copy would already have
    // removed it.
    advance(1.0); // 2.5 s after the first copy
    EXPECT_EQ(text("eventCaption"), "Placement summary copied");
    advance(1.0);
    EXPECT_EQ(text("eventCaption"), caption);

    // From here the callback reports failure. The failure text takes the caption's place for the
    // same two seconds as a confirmation.
    copySucceeds = false;
    button("copyEventButton")->click();
    EXPECT_EQ(text("eventCaption"), "Could not copy. Try again.");
    advance(2.0);
    EXPECT_EQ(text("eventCaption"), caption);
}

TEST_F(AnimationLogSectionTest, SummaryBlockFollowsTheTransitions)
{
    // Builds a finished transition with the given reason. The cases below count each of them as an
    // animation failure, except for desktop_without_stage.
    const auto sampled = [](const char *reason) { return finishedMessage("placed", QString::fromLatin1(reason)); };
    struct Case {
        const char *name;
        QStringList messages;
        bool shown;
        QString animationFailures;
        bool highlighted;
        QStringList reasonRows;
        std::optional<QString> median;
    };
    // Rows present whenever the block is shown. The reasons follow them, and the median comes last
    // if there is one.
    const QStringList base{"Animated by the compositor", "Tiled by the system", "Sampled Accessibility runs",
                           "Expected jumps"};
    // Six reasons count as 6 failures but give only five rows, so geometry unavailable is left
    // out. Each reason occurs once in these cases, and the rows come out alphabetically whatever
    // the order of the events: catalog error precedes cross display though it was logged later.
    const Case cases[] = {
        {"no transitions", {failureMessage()}, false, {}, false, {}, std::nullopt},
        {"no failures, a median", {finishedMessage("placed", {}, "120.4")}, true, "0", false, {}, "120 ms"},
        {"six reasons",
         {sampled("capture_contention"), sampled("catalog_error"), sampled("catalog_timeout"),
          sampled("display_unavailable"), sampled("empty_capture"), sampled("geometry_unavailable")},
         true,
         "6",
         true,
         {"capture contention", "catalog error", "catalog timeout", "display unavailable", "empty capture"},
         std::nullopt},
        // A sampled move is an animation failure whatever its reason, expected ones included
        // (another display, a frame the window keeps); only a desktop without a stage is none.
        {"expected reasons",
         {sampled("cross_display"), sampled("frame_not_settable"), sampled("catalog_error"),
          sampled("desktop_without_stage")},
         true,
         "3",
         true,
         {"catalog error", "cross display", "frame not settable"},
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        showLoaded(messages(c.messages));
        // The block has to be absent when there are no transitions, not merely hidden, so the test
        // looks for the widget itself.
        EXPECT_EQ(section->findChild<QWidget *>(QStringLiteral("placementSummary")) != nullptr, c.shown);
        EXPECT_EQ(button("copySummaryButton") != nullptr, c.shown);
        if (!c.shown)
            continue;
        // The tile's object name contains its title. The count is then searched for inside the
        // tile, since metricCount alone does not say which metric it belongs to.
        const auto *tile = section->findChild<QWidget *>(QStringLiteral("metric:Animation failures"));
        ASSERT_TRUE(tile);
        const auto *count = tile->findChild<QLabel *>(QStringLiteral("metricCount"));
        EXPECT_EQ(count->text(), c.animationFailures);
        const QColor colour = count->palette().color(QPalette::WindowText);
        // The count turns orange as soon as there is a failure; at 0 it keeps the section's
        // ordinary text colour.
        EXPECT_EQ(colour == QColor(255, 149, 0), c.highlighted);
        if (!c.highlighted) {
            EXPECT_EQ(colour, section->palette().color(QPalette::WindowText));
        }
        EXPECT_EQ(tile->accessibleName(), "Animation failures, " + c.animationFailures);
        QStringList expected = base + c.reasonRows;
        if (c.median)
            expected << "Median time to motion";
        EXPECT_EQ(breakdownLabels(), expected);
        if (c.median) {
            // The median is the last breakdown row, so its value is the last one found. 120.4 is
            // shown without its fraction, as 120 ms.
            const auto values = section->findChildren<QLabel *>(QStringLiteral("breakdownValue"));
            EXPECT_EQ(values.last()->text(), *c.median);
        }
    }
}

TEST_F(AnimationLogSectionTest, EventRowShowsItsSummaryOnlyWhenItDiffersFromTheTitle)
{
    showLoaded(messages({finishedMessage(), failureMessage(QStringLiteral("capture_contention"))}));
    const auto rows = section->findChildren<SettingsDisclosureGroup *>(QStringLiteral("eventRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->findChild<QLabel *>(QStringLiteral("eventTitle"))->text(), "Window transition: compositor");
    // The label is not created at all when the summary would only repeat the title, so the lookup
    // gives null.
    EXPECT_EQ(rows[0]->findChild<QLabel *>(QStringLiteral("eventSummary")), nullptr);
    EXPECT_EQ(rows[1]->findChild<QLabel *>(QStringLiteral("eventSummary"))->text(), "Capture Contention");
    EXPECT_FALSE(rows[1]->isExpanded());
    // An expanded row stays expanded across refreshes.
    rows[1]->setExpanded(true);
    advance(5 + log.latency);
    // The row is looked up again by position, so this holds whether the refresh kept the row or
    // built a new one that was expanded again.
    EXPECT_TRUE(section->findChildren<SettingsDisclosureGroup *>(QStringLiteral("eventRow"))[1]->isExpanded());
}

// Details are selectable: a refresh that shows the same events keeps the rows, and with them the
// selection; other events rebuild them.
TEST_F(AnimationLogSectionTest, ARefreshWithTheSameEventsKeepsTheRowsAndTheSelection)
{
    showLoaded(messages({finishedMessage(), failureMessage(QStringLiteral("capture_contention"))}));
    auto *row = section->findChildren<SettingsDisclosureGroup *>(QStringLiteral("eventRow"))[1];
    row->setExpanded(true);
    QLabel *value = nullptr;
    // Picks a label whose text can be selected with the mouse; if the row has several, the last
    // one found is used.
    for (QLabel *label : row->findChildren<QLabel *>())
        if (label->textInteractionFlags() & Qt::TextSelectableByMouse)
            value = label;
    ASSERT_NE(value, nullptr);
    value->setSelection(0, 3);
    const QString selected = value->selectedText();
    ASSERT_FALSE(selected.isEmpty());
    // A QPointer becomes null when its label is destroyed, which tells a kept row from a rebuilt
    // one that looks the same.
    const QPointer<QLabel> kept(value);

    advance(5 + log.latency);
    settle();
    ASSERT_FALSE(kept.isNull()) << "the row was not rebuilt";
    EXPECT_EQ(kept->selectedText(), selected);
    EXPECT_TRUE(kept->isVisible());

    // The same text is now the first message, so messages() dates it at launch instead of a second
    // before. It counts as another event, and the finished one is gone.
    log.answer = messages({failureMessage(QStringLiteral("capture_contention"))});
    advance(5 + log.latency);
    EXPECT_TRUE(kept.isNull()) << "other events: new rows";
    EXPECT_EQ(section->findChildren<SettingsDisclosureGroup *>(QStringLiteral("eventRow")).size(), 1);
}

TEST_F(AnimationLogSectionTest, ErrorKeepsTheLastEventsWithANote)
{
    showLoaded(events(3));
    // A failed read leaves the store's events alone, so the count stays at 3 and the note explains
    // why old events are still listed.
    log.answer = std::unexpected(AnimationLogReadError::unreadable);
    advance(5 + log.latency);
    EXPECT_EQ(text("errorMessage"), "Could not read the stored events. Try refreshing.");
    EXPECT_EQ(text("errorNote"), "Showing the last successfully loaded events.");
    EXPECT_EQ(text("eventCount"), "3 logged events");

    // After clearing there are no old events to explain, so the note goes. The error remains, and
    // the empty title stays away while it is shown.
    button("clearButton")->click();
    advance(5 + log.latency);
    EXPECT_EQ(text("errorMessage"), "Could not read the stored events. Try refreshing.");
    EXPECT_EQ(text("errorNote"), std::nullopt);
    EXPECT_EQ(text("emptyTitle"), std::nullopt);
}

TEST_F(AnimationLogSectionTest, LoopRunsOnlyWhileShownAndARefreshPressOutlivesIt)
{
    showLoaded(events(1));
    advance(5);
    EXPECT_EQ(log.queries.size(), 2); // at once, then 5 s after the first ended
    // The latency ends the second query and the 5 s after it start the third, which is still
    // unanswered when the section is hidden below.
    advance(log.latency + 5);
    EXPECT_EQ(log.queries.size(), 3);

    // Hidden while the loop's query runs: it publishes nothing, and no query follows.
    log.answer = events(4);
    section->hide();
    advance(30);
    EXPECT_EQ(log.queries.size(), 3);
    EXPECT_EQ(section->store()->events.value().size(), 1);
    EXPECT_FALSE(section->store()->isLoading.value());

    // Shown again: a query at once. A Refresh press then runs to its end though the section hides.
    section->show();
    advance(log.latency);
    EXPECT_EQ(log.queries.size(), 4);
    button("refreshButton")->click();
    EXPECT_EQ(log.queries.size(), 5);
    log.answer = events(7);
    section->hide();
    advance(log.latency);
    EXPECT_EQ(section->store()->events.value().size(), 4); // answered when the press was made
    // The pressed refresh has ended and the section is still hidden, so 30 s must pass without the
    // loop starting again.
    advance(30);
    EXPECT_EQ(log.queries.size(), 5);
}

} // namespace
} // namespace Vorazar
