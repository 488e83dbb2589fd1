/*
 * Shows the animation log inside a settings page and keeps it current while the page is visible.
 * The first appearance creates the store and starts a coroutine that refreshes it, sleeps and
 * repeats; hiding the section stops that loop but keeps the store, the page number and the open
 * rows. Store announcements are gathered into one delayed render(), which discards the whole body
 * and builds a new one from the store and from view state held in members. Because widgets are
 * short-lived, anything that must outlast a refresh has to live in a member or in the event list
 * that render() carries over.
 */
#include "Features/Settings/Views/AnimationLogSection.h"

#include "Features/Diagnostics/AnimationLogEvent.h"
#include "Features/Diagnostics/AnimationLogStore.h"
#include "Features/Diagnostics/WindowTransitionSummary.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SymbolGlyph.h"
#include "Shared/Scheduler.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace Vorazar {

namespace {

// The pause between two refreshes, counted from the end of the earlier one. The footer text names
// the same 5 seconds and the page size in words, so a change here needs a change there.
constexpr double refreshIntervalSeconds = 5.0;
// How long a copy confirmation or copy failure replaces the caption.
constexpr double feedbackSeconds = 2.0;
const QColor orange(255, 149, 0);

// Kept in one place because makeCountRow() needs the same text twice: once to reserve the width
// and once as the line shown when there is no copy feedback.
QString caption() { return QStringLiteral("Newest first · Refreshes automatically"); }

// A rounded panel in the quaternary fill behind its content.
class FilledPanel : public QWidget {
public:
    FilledPanel(double radius, double opacity, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_radius(radius)
        , m_opacity(opacity)
    {
    }

protected:
    // The colours are read from the palette at paint time, so a changed palette takes effect with
    // the next repaint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The quaternary label colour: the primary at a fifth of its strength.
        const QColor quaternary = SettingsColors::withOpacity(SettingsColors::primary(palette()), 0.18);
        painter.fillPath(ContinuousCornerPath::roundedRect(rect(), m_radius),
                         SettingsColors::withOpacity(quaternary, m_opacity));
    }

private:
    double m_radius;
    double m_opacity;
};

// Installs the layout on the owner, which then owns it; widgets added later become children of
// that owner. The padding applies to all four sides and replaces the style's default margins.
QVBoxLayout *stack(QWidget *owner, int spacing, int padding = 0)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    return layout;
}

// The name is optional and becomes the object name, by which render() finds a focused control
// again and by which a label can be looked up.
QLabel *text(const QString &value, QFont font, bool secondary, const char *name = nullptr)
{
    QLabel *label = makeSettingsText(value, font, secondary);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

// Qt 6.4 sets no OpenType features; the common sans faces draw their digits tabular already.
QFont monospacedDigits(QFont font) { return font; }

QFont monospaced(const QFont &base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pointSizeF() is -1 for a font whose size was set in pixels; the system's fixed font then
    // keeps its own size, as a negative size is not valid.
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() : font.pointSizeF());
    return font;
}

// Changes only the text role in a copy of the widget's palette, so its other colours stay as they
// were.
void setTextColour(QWidget &widget, const QColor &colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

// The caller places the button in a layout, which gives it a parent. The button is also the
// context of its own connection, so the action is dropped together with it.
QPushButton *button(const QString &title, const char *name, std::function<void()> action, const QString &help = {})
{
    auto *result = new QPushButton(title);
    result->setObjectName(QString::fromLatin1(name));
    if (!help.isEmpty())
        result->setToolTip(help);
    QObject::connect(result, &QPushButton::clicked, result, [action = std::move(action)] { action(); });
    return result;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// The time of day with seconds, in the locale's order, without a zone.
QString timeWithSeconds(const QLocale &locale, const QTime &time)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // The long format carries the zone marker "t"; the later trim removes the blank it leaves.
    // "HH:mm:ss t" becomes "HH:mm:ss ", then "HH:mm:ss".
    format.remove(QLatin1Char('t'));
    return locale.toString(time, format.trimmed());
}

QString eventTimestamp(const QDateTime &timestamp)
{
    const QLocale locale;
    // Converted once, so that the date and the time come from the same local moment, also near
    // midnight.
    const QDateTime local = timestamp.toLocalTime();
    return QStringLiteral("%1, %2").arg(locale.toString(local.date(), QStringLiteral("MMM d")),
                                        timeWithSeconds(locale, local.time()));
}

} // namespace

// Builds no content and no store: both wait for appear(), so a section that is never shown reads
// no log.
AnimationLogSection::AnimationLogSection(Environment environment, const SettingsEnvironment &settings, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_settings(settings)
    , m_layout(stack(this, 0))
{
    // The stretch stays last in the layout; render() inserts each body at index 0, above it, which
    // keeps the body at the top.
    m_layout->addStretch(1);
    // Fills in the clipboard function where the environment brings none, so copy() can call it
    // without a check.
    if (!m_environment.copy)
        m_environment.copy = &AnimationLogSection::copyToClipboard;
}

// Cancels both sleeps, so neither coroutine waits out its deadline for a section that is gone.
AnimationLogSection::~AnimationLogSection()
{
    m_refreshLoop.stop();
    m_feedbackClear.stop();
}

// Rounds up, with at least one page even for an empty list. With 10 per page, 0 events give 9 / 10
// = 0, raised to 1; 10 give 19 / 10 = 1; 11 give 20 / 10 = 2.
int AnimationLogSection::pageCount(int eventCount) { return std::max(1, (eventCount + pageSize - 1) / pageSize); }

// Clamps a remembered page to those that exist now, as the list can shrink between refreshes. With
// 25 events at 10 per page, page 4 becomes min(4, 2) = 2. Pages count from 0.
int AnimationLogSection::currentPage(int page, int eventCount)
{
    return std::max(0, std::min(page, pageCount(eventCount) - 1));
}

QString AnimationLogSection::eventCountText(int eventCount)
{
    return QStringLiteral("%1 logged event%2").arg(eventCount).arg(eventCount == 1 ? "" : "s");
}

// Expects a page already clamped by currentPage() and at least one event. For page 2 of 25 events
// at 10 per page, first is 21 and last is min(25, 30) = 25, giving "21–25 of 25 events · Page 3 of
// 3".
QString AnimationLogSection::pagerText(int currentPage, int eventCount)
{
    const int first = currentPage * pageSize + 1;
    const int last = std::min(eventCount, (currentPage + 1) * pageSize);
    return QStringLiteral("%1–%2 of %3 events · Page %4 of %5")
        .arg(first)
        .arg(last)
        .arg(eventCount)
        .arg(currentPage + 1)
        .arg(pageCount(eventCount));
}

// Reads the text back after setting it, because setText() reports no result; the comparison is
// what tells copy() whether to confirm or to ask for another try.
bool AnimationLogSection::copyToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->clear();
    clipboard->setText(text);
    return clipboard->text() == text;
}

// Qt can send more than one show or hide event in a row; appear() and disappear() ignore repeats
// through m_appeared, so no second loop starts.
void AnimationLogSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    appear();
}

void AnimationLogSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    disappear();
}

void AnimationLogSection::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    // Happens on the first appearance only. A later one finds the earlier events still on screen
    // and just starts the loop again, whose first step is a refresh.
    if (!m_store) {
        m_store = std::make_unique<AnimationLogStore>(m_environment.defaults, m_environment.now, m_environment.load);
        m_storeChange = m_store->objectWillChange.connect([this] { scheduleRender(); });
        // Draws at once from the new store, so the page has a body before the first refresh has
        // finished.
        render();
    }
    refreshLoop(QPointer<AnimationLogSection>(this), m_refreshLoop.replace());
    // Feedback that was showing when the section was hidden is still set, with its timer stopped;
    // it gets a full new interval now instead of staying for good.
    restartFeedbackClear();
}

void AnimationLogSection::disappear()
{
    if (!m_appeared)
        return;
    m_appeared = false;
    // Ends the loop, its sleep and a query it awaits; that query publishes nothing.
    m_refreshLoop.stop();
    m_feedbackClear.stop();
}

// Runs until the token is stopped or the section is destroyed. It takes a QPointer because the
// section can go away during either await, so the pointer must be tested again before each use
// that follows one.
QCoro::Task<> AnimationLogSection::refreshLoop(QPointer<AnimationLogSection> section, std::stop_token token)
{
    while (section && !token.stop_requested()) {
        // The task is held in a local, so it lives in the coroutine frame for as long as it is
        // awaited.
        auto refreshing = section->m_store->refresh(token);
        co_await refreshing;
        if (!section || token.stop_requested())
            co_return;
        Scheduler &scheduler = section->m_environment.scheduler;
        // Measured after the refresh, so a slow query delays the next one and never overlaps it
        // within this loop: a query of 2 s makes the period 7 s. The sum is in nanoseconds, 5.0 s
        // being 5,000,000,000.
        const std::int64_t deadline =
            scheduler.continuousNanoseconds() + std::llround(refreshIntervalSeconds * 1'000'000'000.0);
        auto sleeping = scheduler.sleepUntilContinuousNanoseconds(deadline, token);
        // A cancelled sleep returns without touching the section, which may already be destroyed.
        if (co_await sleeping == SleepResult::cancelled)
            co_return;
    }
}

void AnimationLogSection::refreshNow()
{
    if (!m_store)
        return;
    // Not tied to the section's appearance: it runs to its end when the section goes away.
    m_store->refresh();
}

void AnimationLogSection::copyAll()
{
    // The text comes from the store and not from the visible page, so it covers events on the
    // other pages too.
    if (m_store)
        copy(m_store->copyText(), QStringLiteral("All events copied"));
}

void AnimationLogSection::clearEvents()
{
    if (!m_store)
        return;
    m_store->clear();
    // The old page number has no meaning for the emptied list; events that arrive later start on
    // the first page.
    m_page = 0;
    // Asks for a redraw because of the page change too; if the store's own announcement has
    // already queued one, this call adds nothing.
    scheduleRender();
}

void AnimationLogSection::showPreviousPage()
{
    const int count = m_store ? int(m_store->events.value().size()) : 0;
    // Steps back from the page on screen and not from the raw m_page, which may lie past the end.
    // With m_page 4 and three pages left, page 2 is shown and this goes to 1.
    m_page = std::max(0, currentPage(m_page, count) - 1);
    m_listScroll = 0;
    render();
}

void AnimationLogSection::showNextPage()
{
    const int count = m_store ? int(m_store->events.value().size()) : 0;
    const int current = currentPage(m_page, count);
    // On the last page the number stays as it is, so it cannot run past the end.
    if (current + 1 < pageCount(count))
        m_page = current + 1;
    m_listScroll = 0;
    render();
}

void AnimationLogSection::copySummary()
{
    if (m_store)
        copy(m_store->summary().reportText(), QStringLiteral("Placement summary copied"));
}

void AnimationLogSection::copyEvent(const AnimationLogEvent &event)
{
    copy(event.copyText(), QStringLiteral("Event copied"));
}

// Every copy action ends here. Success and failure both set the feedback, so the caption always
// answers the click.
void AnimationLogSection::copy(const QString &text, const QString &confirmation)
{
    m_copyFeedback = m_environment.copy(text) ? confirmation : QStringLiteral("Could not copy. Try again.");
    // Must precede restartFeedbackClear(), which passes the number on by value; an older timer
    // then sees a different number and leaves the new message alone.
    ++m_copySequence;
    restartFeedbackClear();
    render();
}

// Stops the running timer first, so a second copy gets its own full interval. While the section is
// hidden no timer starts; appear() calls this again.
void AnimationLogSection::restartFeedbackClear()
{
    m_feedbackClear.stop();
    if (!m_appeared || !m_copyFeedback)
        return;
    clearFeedbackLater(QPointer<AnimationLogSection>(this), m_copySequence, m_feedbackClear.replace());
}

QCoro::Task<> AnimationLogSection::clearFeedbackLater(QPointer<AnimationLogSection> section, int sequence,
                                                      std::stop_token token)
{
    // The section is used here without a test because the caller passes itself and the coroutine
    // runs at once up to its first suspension. After the await that no longer holds.
    Scheduler &scheduler = section->m_environment.scheduler;
    const std::int64_t deadline = scheduler.continuousNanoseconds() + std::llround(feedbackSeconds * 1'000'000'000.0);
    auto sleeping = scheduler.sleepUntilContinuousNanoseconds(deadline, token);
    // The cancelled case is tested first and the pointer before the sequence, so a destroyed
    // section is never read.
    if (co_await sleeping == SleepResult::cancelled || !section || section->m_copySequence != sequence)
        co_return;
    section->m_copyFeedback.reset();
    section->render();
}

void AnimationLogSection::scheduleRender()
{
    // The store announces a change before making it: draw once it is made.
    if (m_renderPending)
        return;
    m_renderPending = true;
    // The section is the timer's context, so a queued draw is dropped if the section is destroyed
    // first. Announcements that arrive before it fires share the one draw.
    QTimer::singleShot(0, this, [this] { render(); });
}

// Rebuilds everything below the section from current state, in a fixed order: remember the focus,
// rescue the event list, detach the old body, build and insert the new one, then restore. Does
// nothing before the store exists.
void AnimationLogSection::render()
{
    m_renderPending = false;
    if (!m_store)
        return;
    if (auto *list = findChild<QScrollArea *>(QStringLiteral("eventList")))
        m_listScroll = list->verticalScrollBar()->value();
    // Every refresh rebuilds the body (the event list only when its events changed): a focused
    // control of a name of its own, or inside the kept list, keeps the focus.
    QWidget *focused = QApplication::focusWidget();
    // Has to be read before the old body is detached, because a widget that gets hidden loses the
    // focus. Focus outside the section is left alone.
    const QString focusedName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    const QPointer<QWidget> focusedWidget = focused && isAncestorOf(focused) ? focused : nullptr;
    if (m_body) {
        if (auto *list = m_body->findChild<QScrollArea *>(QStringLiteral("eventList"))) {
            // Without its own parent the list survives the deletion of the body; m_keptList owns
            // it until makeEvents() takes it back.
            list->setParent(nullptr);
            m_keptList.reset(list);
        }
        // Later: a button of the old body may be running this.
        m_layout->removeWidget(m_body);
        // Detached right away although deletion waits: otherwise the name lookups below would find
        // the old widgets next to the new ones.
        m_body->setParent(nullptr);
        m_body->deleteLater();
        m_body = nullptr;
    }

    auto *content = new QWidget;
    QVBoxLayout *rows = stack(content, 16);
    const WindowTransitionSummary summary = m_store->summary();
    if (summary.transitions >= 1)
        rows->addWidget(makeSummary(summary));
    rows->addWidget(makeCountRow());
    const bool hasEvents = !m_store->events.value().isEmpty();
    // An error comes before the empty state, so a failed read is not shown as a list without
    // events. Events from an earlier read still follow the error.
    if (m_store->errorMessage.value())
        rows->addWidget(makeError());
    else if (!hasEvents)
        rows->addWidget(makeEmptyState());
    if (hasEvents)
        rows->addWidget(makeEvents());

    auto *group =
        new SettingsGroup(SettingsGroup::Options{QStringLiteral("Window animations"), footerText(), {}}, m_settings);
    group->setObjectName(QStringLiteral("animationLogGroup"));
    group->addRow(content);
    m_body = group;
    m_layout->insertWidget(0, m_body);

    m_keptList.reset(); // not reused: the events changed
    if (auto *list = findChild<QScrollArea *>(QStringLiteral("eventList")))
        list->verticalScrollBar()->setValue(m_listScroll);
    if (focusedWidget && m_body->isAncestorOf(focusedWidget)) {
        focusedWidget->setFocus(Qt::OtherFocusReason); // it lives on in the kept list
    } else if (!focusedName.isEmpty()) {
        const auto named = findChildren<QWidget *>(focusedName);
        // The focus moves only if the name is unique. "copyEventButton" occurs once per row, so a
        // match by name could land on another event. A control that is now disabled, such as
        // Refresh during loading, cannot take the focus.
        if (named.size() == 1 && named.first()->isEnabled())
            named.first()->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *AnimationLogSection::makeSummary(const WindowTransitionSummary &summary)
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("placementSummary"));
    QVBoxLayout *layout = stack(block, 12);

    auto *tiles = new QWidget;
    auto *grid = new SettingsTileGridLayout(3, 135, tiles);
    // Builds one tile: the count above its title, with the accessible name joining both, as in
    // "Placements, 12". A failure count turns orange only above zero, so 0 failures look like any
    // other number.
    const auto metric = [this, grid](const QString &title, int count, bool highlightsFailures) {
        auto *tile = new FilledPanel(10, 0.35);
        tile->setObjectName(QStringLiteral("metric:") + title);
        QVBoxLayout *lines = stack(tile, 4, 12);
        QFont countFont = monospacedDigits(weighted(m_settings.typography.sectionTitle(), QFont::DemiBold));
        QLabel *value = text(QString::number(count), countFont, false, "metricCount");
        setTextColour(*value, highlightsFailures && count > 0 ? orange : SettingsColors::primary(palette()));
        lines->addWidget(value);
        lines->addWidget(text(title, m_settings.typography.metadata(), true));
        tile->setAccessibleName(QStringLiteral("%1, %2").arg(title).arg(count));
        grid->addWidget(tile);
    };
    metric(QStringLiteral("Placements"), summary.transitions, false);
    metric(QStringLiteral("Animation failures"), summary.animationFailures, true);
    metric(QStringLiteral("Placement failures"), summary.placementFailures, true);
    layout->addWidget(tiles);

    auto *breakdown = new QWidget;
    breakdown->setObjectName(QStringLiteral("placementBreakdown"));
    QVBoxLayout *list = stack(breakdown, 12);
    const QFont callout = m_settings.typography.supporting();
    // The label takes the free width and the value keeps its own, which lines the values up at the
    // right edge.
    const auto row = [&](const QString &label, const QString &value) {
        auto *line = new QWidget;
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->addWidget(text(label, callout, true, "breakdownLabel"), 1);
        lineLayout->addWidget(text(value, callout, true, "breakdownValue"), 0, Qt::AlignRight);
        list->addWidget(line);
    };
    row(QStringLiteral("Animated by the compositor"), QString::number(summary.compositorCompleted));
    row(QStringLiteral("Tiled by the system"), QString::number(summary.nativeCompleted));
    row(QStringLiteral("Sampled Accessibility runs"), QString::number(summary.sampledAccessibilityRuns));
    row(QStringLiteral("Expected jumps"), QString::number(summary.expectedDegradations));
    // At most five reasons are listed, in the order the summary holds them. The length is capped
    // by the list's size because first() requires that many elements. Underscores in the raw value
    // become blanks, so "a_b" reads "a b".
    for (const auto &reason : summary.reasonCounts.first(std::min<qsizetype>(5, summary.reasonCounts.size())))
        row(rawValue(reason.reason).replace(QLatin1Char('_'), QLatin1Char(' ')), QString::number(reason.count));
    // Left out when there is no median. The value is in seconds and shown in whole milliseconds:
    // 0.125 gives "125 ms".
    if (summary.medianAnimationSubmission)
        row(QStringLiteral("Median time to motion"),
            QString::asprintf("%.0f ms", *summary.medianAnimationSubmission * 1000.0));
    auto *copyButton = button(QStringLiteral("Copy Summary"), "copySummaryButton", [this] { copySummary(); });
    list->addWidget(copyButton, 0, Qt::AlignLeft);

    auto *disclosure = new SettingsDisclosureGroup(
        text(QStringLiteral("Placement breakdown"), m_settings.typography.controlTitle(), false), breakdown,
        m_breakdownExpanded, 8);
    disclosure->setObjectName(QStringLiteral("placementBreakdownGroup"));
    // Stored in the section because the group is rebuilt with each render(); the next one opens or
    // closes it from this value.
    disclosure->onExpandedChanged([this](bool expanded) { m_breakdownExpanded = expanded; });
    layout->addWidget(disclosure);
    layout->addWidget(divider());
    return block;
}

QWidget *AnimationLogSection::makeCountRow()
{
    const int count = int(m_store->events.value().size());
    // Read once, so the progress bar and the Refresh button agree within one draw.
    const bool loading = m_store->isLoading.value();

    auto *label = new QWidget;
    QVBoxLayout *lines = stack(label, 4);
    lines->addWidget(text(eventCountText(count),
                          monospacedDigits(weighted(m_settings.typography.supporting(), QFont::DemiBold)), false,
                          "eventCount"));
    // The caption keeps the width of the longest text, so a shorter confirmation does not move
    // the row: both lie in one stack, the reserved one invisible underneath.
    auto *captionArea = new QWidget;
    auto *captionStack = new QStackedLayout(captionArea);
    captionStack->setStackingMode(QStackedLayout::StackAll);
    QLabel *reserved = text(caption(), m_settings.typography.metadata(), true);
    QLabel *visible = text(m_copyFeedback.value_or(caption()), m_settings.typography.metadata(), true, "eventCaption");
    // Without wrapping, each label asks for the width of its whole line, which is what makes the
    // reserved width work.
    reserved->setWordWrap(false);
    visible->setWordWrap(false);
    captionStack->addWidget(reserved);
    captionStack->addWidget(visible);
    // With StackAll both labels stay visible and the current one is raised to the top.
    captionStack->setCurrentWidget(visible);
    reserved->setVisible(true);
    setTextColour(*reserved, Qt::transparent);
    lines->addWidget(captionArea);

    QList<QWidget *> actions;
    if (loading) {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("loadingIndicator"));
        // An empty range makes Qt show a busy indicator without a percentage, as the progress of
        // the query is not known.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumSize(48, 12);
        actions << progress;
    }
    QPushButton *refresh = button(QStringLiteral("Refresh"), "refreshButton", [this] { refreshNow(); });
    // Disabled while the store loads, so a click cannot start a second query next to the running
    // one.
    refresh->setEnabled(!loading);
    QPushButton *copyAllButton = button(
        QStringLiteral("Copy All"), "copyAllButton", [this] { copyAll(); },
        QStringLiteral("Copy every retained event, including events on other pages."));
    copyAllButton->setEnabled(count > 0);
    QPushButton *clear = button(
        QStringLiteral("Clear Events"), "clearButton", [this] { clearEvents(); },
        QStringLiteral("Clear this list across refreshes and app launches. The full log remains in the journal "
                       "or the log file's folder."));
    clear->setEnabled(count > 0);
    actions << refresh << copyAllButton << clear;
    return new SettingsControlRow(220, label, new SettingsActionRow(actions));
}

// Called only while errorMessage holds a value, which is dereferenced below without a test.
QWidget *AnimationLogSection::makeError()
{
    auto *block = new QWidget;
    QVBoxLayout *layout = stack(block, 8);
    auto *line = new QWidget;
    auto *lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    auto *symbol = new QLabel;
    // Drawn for the screen's pixel ratio, so the symbol stays sharp on scaled displays.
    symbol->setPixmap(SymbolGlyph::draw(QStringLiteral("exclamationmark.triangle"), 14, orange, devicePixelRatioF()));
    lineLayout->addWidget(symbol, 0, Qt::AlignTop);
    QLabel *message = text(*m_store->errorMessage.value(), m_settings.typography.supporting(), false, "errorMessage");
    setTextColour(*message, orange);
    lineLayout->addWidget(message, 1);
    layout->addWidget(line);
    // With events still in the store, the note explains why a list appears below an error.
    if (!m_store->events.value().isEmpty())
        layout->addWidget(text(QStringLiteral("Showing the last successfully loaded events."),
                               m_settings.typography.metadata(), true, "errorNote"));
    return block;
}

// Used when there are neither events nor an error. It separates a first read still under way from
// a finished one that found nothing, so loading is not taken for an empty log.
QWidget *AnimationLogSection::makeEmptyState()
{
    auto *panel = new FilledPanel(10, 0.35);
    panel->setObjectName(QStringLiteral("emptyState"));
    QVBoxLayout *lines = stack(panel, 8, 12);
    const bool loading = m_store->isLoading.value();
    lines->addWidget(text(loading ? QStringLiteral("Reading animation events…") : QStringLiteral("No events to show"),
                          weighted(m_settings.typography.supporting(), QFont::Medium), false, "emptyTitle"));
    lines->addWidget(text(loading ? QStringLiteral("Checking the available system logs.")
                                  : QStringLiteral("Use a Vorazar layout on a window, then return here. Events appear "
                                                   "automatically; a screen recording is not required."),
                          m_settings.typography.supporting(), true, "emptyDetail"));
    return panel;
}

QWidget *AnimationLogSection::makeEvents()
{
    const QList<AnimationLogEvent> &events = m_store->events.value();
    const int count = int(events.size());
    // The clamped page is used for drawing only; m_page keeps its value, so a list that shrinks
    // for a moment and grows again returns to the same page.
    const int current = currentPage(m_page, count);

    auto *block = new QWidget;
    QVBoxLayout *layout = stack(block, 12);

    // mid() stops at the end of the list: with 25 events at 10 per page, page 2 starts at 20 and
    // gets 5 events.
    const QList<AnimationLogEvent> visible = events.mid(qsizetype(current) * pageSize, pageSize);
    QStringList ids;
    for (const AnimationLogEvent &event : visible)
        ids << event.id();
    // Equal identifiers in equal order count as an unchanged page, and the old list goes into the
    // new body with its rows and text selection intact. One new event at the top shifts the page
    // and forces a new list. The pointer test matters too, as the stored identifiers outlive a
    // time without any list.
    if (m_keptList && ids == m_keptListIds) {
        // Gives up ownership: the new body is the parent from here on.
        layout->addWidget(m_keptList.release());
    } else {
        m_keptListIds = ids;
        layout->addWidget(makeEventList(visible));
    }

    QLabel *pager = text(pagerText(current, count), m_settings.typography.metadata(), true, "pager");
    QPushButton *previous = button(QStringLiteral("Previous"), "previousButton", [this] { showPreviousPage(); });
    previous->setEnabled(current > 0);
    QPushButton *next = button(QStringLiteral("Next"), "nextButton", [this] { showNextPage(); });
    next->setEnabled(current + 1 < pageCount(count));
    layout->addWidget(new SettingsControlRow(180, pager, new SettingsActionRow({previous, next})));
    return block;
}

QWidget *AnimationLogSection::makeEventList(const QList<AnimationLogEvent> &visible)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("eventList"));
    scroll->setAccessibleName(QStringLiteral("Logged events list"));
    scroll->setFixedHeight(300);
    // Lets the content follow the width of the scroll area, so rows need no horizontal scrolling
    // to fill it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *list = new QWidget;
    QVBoxLayout *rows = stack(list, 12);
    // Replaces the zero margins from stack() to leave a gap between the rows and the scroll bar.
    rows->setContentsMargins(0, 0, 8, 0);
    for (qsizetype i = 0; i < visible.size(); ++i) {
        rows->addWidget(makeEventRow(visible[i]));
        // Dividers stand between rows only, so the last row has none below it.
        if (i + 1 < visible.size())
            rows->addWidget(divider());
    }
    rows->addStretch(1); // a short page keeps its rows at the top, at their own height
    scroll->setWidget(list);
    return scroll;
}

// The visible part holds the time, the title and a short summary; the details sit in the
// disclosure below it.
QWidget *AnimationLogSection::makeEventRow(const AnimationLogEvent &event)
{
    auto *title = new QWidget;
    QVBoxLayout *lines = stack(title, 4);
    lines->addWidget(text(eventTimestamp(event.timestamp), monospacedDigits(m_settings.typography.metadata()), true,
                          "eventTimestamp"));
    lines->addWidget(
        text(event.title(), weighted(m_settings.typography.supporting(), QFont::Medium), false, "eventTitle"));
    const QString summary = event.summary();
    // A summary equal to the title would show the same line twice, so it is left out.
    if (summary != event.title()) {
        QLabel *summaryLabel = text(summary, m_settings.typography.metadata(), true, "eventSummary");
        // Caps a long summary at the height of two lines, which keeps the rows compact.
        summaryLabel->setMaximumHeight(summaryLabel->fontMetrics().lineSpacing() * 2);
        lines->addWidget(summaryLabel);
    }

    auto *details = new FilledPanel(8, 0.3);
    QVBoxLayout *entries = stack(details, 12, 12);
    // The lambda holds its own copy of the event, because a refresh can replace the store's list
    // while this row is still on screen.
    entries->addWidget(button(QStringLiteral("Copy Event"), "copyEventButton", [this, event] { copyEvent(event); }), 0,
                       Qt::AlignLeft);
    const QFont mono = monospaced(m_settings.typography.metadata());
    for (auto it = event.details.cbegin(); it != event.details.cend(); ++it) { // QMap: keys ascending
        auto *entry = new QWidget;
        QVBoxLayout *pair = stack(entry, 4);
        pair->addWidget(text(it.key(), mono, true));
        QLabel *value = text(it.value(), mono, false);
        // Makes the value selectable, so a single detail can be copied without the rest of the
        // event.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        pair->addWidget(value);
        entries->addWidget(entry);
    }

    // Taken as a copy for the lambda below and used as the key of m_expandedEvents, so an open row
    // stays open when its widget is rebuilt or its page is left and visited again.
    const QString id = event.id();
    auto *row = new SettingsDisclosureGroup(title, details, m_expandedEvents.contains(id), 8);
    row->setObjectName(QStringLiteral("eventRow"));
    row->onExpandedChanged([this, id](bool expanded) {
        if (expanded)
            m_expandedEvents.insert(id);
        else
            m_expandedEvents.remove(id);
    });
    return row;
}

// Starts with the fixed explanation and adds one line for each condition the store reports, so the
// footer grows only with what applies. It reads the store without a test, as render() has already
// returned if there is none.
QString AnimationLogSection::footerText() const
{
    const QLocale locale;
    QStringList lines{QStringLiteral(
        "Events from the last 24 hours appear newest first, 10 per page, and refresh every 5 seconds while this "
        "page is open. Placement counts include completed reports; attempt events do not count as extra "
        "placements.")};
    // Present only when the store has a clearing mark. The date includes the year here, unlike the
    // timestamps in the rows.
    if (const auto mark = m_store->clearedThrough.value()) {
        const QDateTime local = mark->toLocalTime();
        lines << QStringLiteral("Showing events since %1, %2. Clear Events clears this list; the full log remains in "
                                "the journal or the log file's folder.")
                     .arg(locale.toString(local.date(), QStringLiteral("MMM d, yyyy")),
                          locale.toString(local.time(), QLocale::ShortFormat));
    }
    if (m_store->currentLaunchOnly.value())
        lines << QStringLiteral("Only this launch's events are available. The system did not allow access to earlier "
                                "launches.");
    if (m_store->reachedLimit.value())
        lines << QStringLiteral("Showing the most recent available entries, up to 100 events.");
    if (const auto updated = m_store->lastUpdated.value())
        lines << QStringLiteral("Last refreshed %1. The system controls how long logs are retained.")
                     .arg(timeWithSeconds(locale, updated->toLocalTime().time()));
    return lines.join(QLatin1Char('\n'));
}

} // namespace Vorazar
