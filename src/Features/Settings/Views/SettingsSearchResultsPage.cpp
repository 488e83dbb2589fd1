/*
 * Shows the results of a settings search as a column of clickable rows, or an empty state with a
 * button to clear the search. show() is the way in: it compares the new list with the rows on
 * screen and either moves only the highlight or empties the column and builds it again. Opening a
 * result and clearing the search leave through the callbacks in Actions, which may be unset. The
 * widgets belong to the column; m_rows and m_count merely point at them and must be reset whenever
 * the column is emptied.
 */
#include "Features/Settings/Views/SettingsSearchResultsPage.h"

#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

// Empties the layout from the front until takeAt() returns null. A taken item belongs to the
// caller, and deleting it does not delete its widget, so both are deleted here. Nested layouts,
// such as the header line with the count, are emptied by recursion first.
void clearLayout(QLayout &layout)
{
    while (QLayoutItem *item = layout.takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *inner = item->layout())
            clearLayout(*inner);
        // A nested layout is its own item, so this deletes the layout just emptied; a stretch has
        // neither widget nor layout and needs only this.
        delete item;
    }
}

// Labels inside a row let the clicks through to it.
QLabel *passive(QLabel *label)
{
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QWidget *makeContentColumn()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return column;
}

} // namespace

// The call to icon() is qualified because QAbstractButton has a member of that name, which would
// hide the free function here.
QPixmap SettingsSearchResultRow::symbol(SettingsSection section, const QPalette &palette)
{
    return SymbolGlyph::icon(Vorazar::icon(section), SettingsColors::accent(palette)).pixmap(22, 22);
}

SettingsSearchResultRow::SettingsSearchResultRow(const SettingsSearchResult &result, bool highlighted,
                                                 const QPixmap &symbolPixmap, const SettingsEnvironment &environment,
                                                 QWidget *parent)
    : QAbstractButton(parent)
    , m_result(result)
    , m_highlighted(highlighted)
{
    setObjectName(rawValue(result.section) + QLatin1Char('.') + result.anchor);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it is; the highlight is a separate mark, set by the
    // page.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Open ") + result.title + QStringLiteral(" in ") + title(result.section));
    if (highlighted)
        setAccessibleDescription(QStringLiteral("selected"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    auto *symbol = passive(new QLabel);
    // The 22-wide symbol is centred in a 32-wide cell, with 5 on either side, so the titles of all
    // rows begin at the same offset whatever the symbol's shape.
    symbol->setFixedWidth(32);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(symbolPixmap);
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    QFont headline = environment.typography.controlTitle();
    headline.setWeight(QFont::DemiBold);
    QLabel *heading = passive(makeSettingsText(result.title, headline, false));
    heading->setObjectName(QStringLiteral("title"));
    text->addWidget(heading);
    QLabel *detail = passive(makeSettingsText(title(result.section) + QStringLiteral(" \u00B7 ") + result.detail,
                                              environment.typography.supporting(), true));
    detail->setObjectName(QStringLiteral("detail"));
    text->addWidget(detail);
    row->addLayout(text, 1);

    auto *chevron = passive(new QLabel(QStringLiteral("\u203A")));
    QFont chevronFont = environment.typography.metadata();
    chevronFont.setWeight(QFont::DemiBold);
    chevron->setFont(chevronFont);
    SettingsColors::makeSecondary(*chevron);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

// The page calls this on every row for each move of the highlight. The early return limits the
// repaint to the rows whose state really changes, usually the old and the new one.
void SettingsSearchResultRow::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setAccessibleDescription(highlighted ? QStringLiteral("selected") : QString());
    update();
}

// Both size hints come from the row's layout, because the button has no text or icon of its own
// that could be measured.
QSize SettingsSearchResultRow::sizeHint() const { return layout()->sizeHint(); }

QSize SettingsSearchResultRow::minimumSizeHint() const { return layout()->minimumSize(); }

void SettingsSearchResultRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(ContinuousCornerPath::roundedRect(bounds, 10),
                     SettingsColors::withOpacity(SettingsColors::secondary(palette()), 0.18 * 0.35));
    if (m_highlighted) {
        // A 2-point stroke inside the same rounded rectangle.
        painter.setPen(QPen(SettingsColors::accent(palette()), 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by 1, half the pen width, so the stroke covers the outermost 2 points and is not
        // cut off at the widget's edge. The radius shrinks with it, from 10 to 9, to stay parallel
        // to the fill.
        painter.drawPath(ContinuousCornerPath::roundedRect(bounds.adjusted(1, 1, -1, -1), 9));
    }
}

// Creates the column before delegating, so that the private constructor can give the same pointer
// to the base page and to m_column.
SettingsSearchResultsPage::SettingsSearchResultsPage(SettingsPageHost &host, const SettingsEnvironment &environment,
                                                     Actions actions, QWidget *parent)
    : SettingsSearchResultsPage(host, environment, std::move(actions), makeContentColumn(), parent)
{
}

SettingsSearchResultsPage::SettingsSearchResultsPage(SettingsPageHost &host, const SettingsEnvironment &environment,
                                                     Actions actions, QWidget *column, QWidget *parent)
    : SettingsPage(host, environment,
                   Options{QStringLiteral("Search Results"), QStringLiteral("magnifyingglass"), std::nullopt,
                           std::nullopt, true, nullptr, std::nullopt},
                   column, parent)
    , m_column(column)
    , m_environment(environment)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("SettingsSearchResultsPage"));
}

QString SettingsSearchResultsPage::countText(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("1 matching setting");
    return QString::number(count) + QStringLiteral(" matching settings");
}

// Empty before the first list and in the empty state, where there is no count label.
QString SettingsSearchResultsPage::countText() const { return m_count ? m_count->text() : QString(); }

// The page's column layouts keep the measured sizes of their children until told: every
// widget between the rebuilt column and the page measures again.
void SettingsSearchResultsPage::remeasure()
{
    // Climbs from the column through its parents and stops below the page itself, or where there
    // is no parent.
    for (QWidget *widget = m_column; widget && widget != this; widget = widget->parentWidget()) {
        if (widget->layout())
            widget->layout()->invalidate();
        widget->updateGeometry();
    }
}

// A given `highlighted` must be a valid index into `results`, since it is used as a subscript
// without a check. With an empty list it is ignored.
void SettingsSearchResultsPage::show(const QString &query, const QList<SettingsSearchResult> &results,
                                     std::optional<qsizetype> highlighted)
{
    // The same list (an arrow key): only the highlight moves.
    if (!m_rows.isEmpty() && query == m_query && results.size() == m_rows.size()
        && std::ranges::equal(results, m_rows, {}, {}, &SettingsSearchResultRow::result)) {
        // An unset `highlighted` equals no index, so then every row loses its mark.
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_rows[i]->setHighlighted(highlighted == i);
        scrollToHighlight(results, highlighted);
        return;
    }
    m_query = query;
    // The cast relies on makeContentColumn(), which gives the column a QVBoxLayout.
    auto &layout = *static_cast<QVBoxLayout *>(m_column->layout());
    clearLayout(layout);
    // These pointed at widgets that clearLayout() has just deleted.
    m_rows.clear();
    m_count = nullptr;

    if (results.isEmpty()) {
        // With the remembered ID gone, the next list with results counts as a first one and does
        // not scroll.
        m_highlightedID.reset();
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("SettingsSearchEmptyState"));
        empty->setMinimumHeight(240);
        auto *stack = new QVBoxLayout(empty);
        stack->setAlignment(Qt::AlignCenter);
        stack->setSpacing(8);
        auto *glyph = new QLabel;
        glyph->setAlignment(Qt::AlignCenter);
        glyph->setPixmap(
            SymbolGlyph::icon(QStringLiteral("magnifyingglass"), SettingsColors::secondary(palette())).pixmap(32, 32));
        stack->addWidget(glyph);
        QLabel *label =
            makeSettingsText(QStringLiteral("No settings found"), m_environment.typography.sectionTitle(), false);
        label->setAlignment(Qt::AlignCenter);
        stack->addWidget(label);
        QLabel *description = makeSettingsText(
            QStringLiteral("No matches for \u201C") + query
                + QStringLiteral("\u201D. Try a feature name or a setting such as gap, shortcut, or login."),
            m_environment.typography.supporting(), true);
        description->setAlignment(Qt::AlignCenter);
        // Plain text shows a query that looks like HTML exactly as it was typed.
        description->setTextFormat(Qt::PlainText);
        stack->addWidget(description);
        auto *clear = new QPushButton(QStringLiteral("Clear Search"));
        clear->setObjectName(QStringLiteral("ClearSearch"));
        connect(clear, &QPushButton::clicked, this, [this] {
            if (m_actions.clearSearch)
                m_actions.clearSearch();
        });
        stack->addWidget(clear, 0, Qt::AlignCenter);
        layout.addWidget(empty);
        // Takes up the spare height, so the content above stays at the top.
        layout.addStretch(1);
        remeasure();
        return;
    }

    auto *header = new QHBoxLayout;
    m_count = makeSettingsText(countText(results.size()), m_environment.typography.supporting(), true);
    // makeSettingsText() makes wrapping labels; the two header texts stay on one line instead, and
    // the stretch between them pushes the hint to the trailing side.
    m_count->setWordWrap(false);
    header->addWidget(m_count);
    header->addStretch(1);
    QLabel *hint = makeSettingsText(QStringLiteral("\u2191\u2193 to choose \u00B7 Enter to open"),
                                    m_environment.typography.metadata(), true);
    hint->setWordWrap(false);
    // Gives assistive technology words in place of the arrow signs.
    hint->setAccessibleName(QStringLiteral("Use the arrow keys to choose a setting and Enter to open it"));
    header->addWidget(hint);
    layout.addLayout(header);

    // Each section's symbol is drawn once per list: twelve results from three sections need three
    // drawings.
    QHash<SettingsSection, QPixmap> symbols;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const SettingsSection section = results[i].section;
        if (!symbols.contains(section))
            symbols.insert(section, SettingsSearchResultRow::symbol(section, palette()));
        auto *row = new SettingsSearchResultRow(results[i], highlighted == i, symbols.value(section), m_environment);
        // The handler captures a copy, because the caller's list may be gone by the time the row
        // is clicked.
        const SettingsSearchResult result = results[i];
        connect(row, &QAbstractButton::clicked, this, [this, result] {
            if (m_actions.open)
                m_actions.open(result);
        });
        layout.addWidget(row);
        m_rows.append(row);
    }
    layout.addStretch(1);
    remeasure();

    scrollToHighlight(results, highlighted);
}

void SettingsSearchResultsPage::scrollToHighlight(const QList<SettingsSearchResult> &results,
                                                  std::optional<qsizetype> highlighted)
{
    // The highlight is followed by ID and not by index: a result that moves from place 3 to place
    // 0 in a new list is still the same highlight and causes no scrolling.
    const std::optional<QString> highlightedID =
        highlighted ? std::optional<QString>(results[*highlighted].id()) : std::nullopt;
    // Without a remembered ID there is nothing to compare with, so the first highlight leaves the
    // scroll position alone.
    const bool changed = m_highlightedID.has_value() && highlightedID != m_highlightedID;
    m_highlightedID = highlightedID;
    if (changed && highlighted && scrollArea()) {
        // Centres the highlighted row once the new rows have their geometry.
        QPointer<SettingsSearchResultRow> row = m_rows[*highlighted];
        // The zero timer waits for the event loop. Another show() may delete the row before then,
        // which the QPointer detects, and the page as context object cancels the call if the page
        // itself is destroyed.
        QTimer::singleShot(0, this, [this, row] {
            if (!row || !scrollArea())
                return;
            QScrollBar *bar = scrollArea()->verticalScrollBar();
            // Measured in the coordinates of the scrolled content, so the current scroll position
            // does not matter.
            const QPoint inContent = row->mapTo(scrollArea()->widget(), QPoint(0, row->height() / 2));
            // A row centre at 700 in a viewport 400 high gives 500. A centre at 40 gives -160,
            // which the scroll bar limits to its minimum, so rows near the ends are shown without
            // being centred.
            bar->setValue(inContent.y() - scrollArea()->viewport()->height() / 2);
        });
    }
}

} // namespace Vorazar
