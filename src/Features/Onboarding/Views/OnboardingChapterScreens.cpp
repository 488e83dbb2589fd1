/*
 * Builds the fixed parts of a lesson's screens: a symbol with text beside it, the large chapter
 * title and the card shown when a lesson is finished. Lesson and step values are turned into words
 * and symbol names by label(), title() and systemImage() inside the constructors, so a different
 * lesson or step needs a new widget. The title and the card both use the symbol label, which
 * paints its own content and reports a matching size, while the other text sits in ordinary labels
 * placed by layouts. Colours reach the labels through palettes, so a parent's palette has to be
 * set before the children that read it are made.
 */
#include "Features/Onboarding/Views/OnboardingChapterScreens.h"

#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace Vorazar {

namespace Kit = OnboardingDrawingKit;

OnboardingSymbolLabel::OnboardingSymbolLabel(QString symbol, QString text, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_text(std::move(text))
    , m_color(SemanticColors::primary(palette()))
{
    // Reads the member because the parameter was moved from in the initializer list and may now be
    // empty.
    setAccessibleName(m_text);
}

void OnboardingSymbolLabel::setColor(const QColor &color)
{
    // The colour has no part in the size, so a repaint is enough and the layout is left alone.
    m_color = color;
    update();
}

// The symbol takes a square as tall as the text line, followed by a gap of 6. With a line height
// of 20 and a text 71.3 wide, that is 20 + 6 + 71.3 = 97.3, rounded up to 98 by 20.
QSize OnboardingSymbolLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double symbolSize = metrics.height();
    return QSize(int(std::ceil(symbolSize + 6 + metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height())));
}

void OnboardingSymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    const double symbolSize = metrics.height();
    // These sums repeat those of sizeHint() and must change with them, or the text gets cut off or
    // sits off centre. A widget larger than its hint keeps the content centred.
    const QSizeF content(symbolSize + 6 + metrics.horizontalAdvance(m_text), metrics.height());
    const QPointF origin((width() - content.width()) / 2, (height() - content.height()) / 2);
    Kit::drawSymbol(painter, m_symbol, origin, symbolSize, m_color);
    painter.setPen(m_color);
    painter.setFont(font());
    // The extra point of width leaves slack for rounding, since text drawn into a rectangle is
    // clipped to it.
    painter.drawText(
        QRectF(origin.x() + symbolSize + 6, origin.y(), metrics.horizontalAdvance(m_text) + 1, metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

OnboardingChapterTitle::OnboardingChapterTitle(OnboardingLesson lesson, OnboardingStep step, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->setContentsMargins(60, 0, 60, 0);

    m_chapter = new OnboardingSymbolLabel(systemImage(step), label(step), this);
    m_chapter->setFont(Kit::font(Kit::TextStyle::title, QFont::DemiBold));
    m_chapter->setColor(SemanticColors::withOpacity(Qt::white, 0.75));
    // Aligning the item keeps the symbol label at its own width; without that it would be
    // stretched over the column.
    layout->addWidget(m_chapter, 0, Qt::AlignHCenter);

    m_title = new QLabel(title(lesson), this);
    m_title->setFont(Kit::font(64, QFont::Bold, Kit::FontDesign::rounded));
    m_title->setAlignment(Qt::AlignCenter);
    // A long title breaks into several lines between the side margins of 60 instead of widening
    // the screen.
    m_title->setWordWrap(true);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(titlePalette);
    // An alpha of 102 out of 255 makes the shadow 40 percent black.
    Kit::applyShadow(*m_title, {QColor(0, 0, 0, 102), 30, {0, 10}});
    layout->addWidget(m_title);

    setAccessibleName(label(step) + QStringLiteral(", ") + title(lesson));
}

// The visible row and the accessible name both take their words from here, so they agree on the
// finale's special text.
QString OnboardingLessonComplete::nextChapterText(OnboardingStep nextChapter)
{
    return nextChapter == OnboardingStep::finale ? QStringLiteral("Your desktop") : label(nextChapter);
}

namespace {

// The check in its green circle.
class OnboardingCompleteCheck : public QWidget {
public:
    explicit OnboardingCompleteCheck(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(52, 52);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor green = Kit::namedColor(Kit::NamedColor::green, true);
        painter.setBrush(SemanticColors::withOpacity(green, 0.12));
        painter.setPen(QPen(SemanticColors::withOpacity(green, 0.22), 1));
        // The half-point inset keeps the one-point outline whole: the stroke is centred on the
        // edge and covers 0 to 52, exactly the widget.
        painter.drawEllipse(QRectF(0.5, 0.5, 51, 51));
        // 15 + 22 + 15 = 52 centres the symbol in the circle.
        Kit::drawSymbol(painter, QStringLiteral("checkmark"), QPointF(15, 15), 22, green);
    }
};

} // namespace

OnboardingLessonComplete::OnboardingLessonComplete(OnboardingStep step, std::optional<OnboardingStep> nextChapter,
                                                   QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Has to come before the children: the divider, the "Up next" text and the next chapter's
    // label derive their colours from this palette while they are constructed.
    setPalette(Kit::darkPalette());
    setFixedWidth(cardWidth);
    const QColor green = Kit::namedColor(Kit::NamedColor::green, true);

    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(22);
    stack->setContentsMargins(28, 28, 28, 28);

    auto *top = new QHBoxLayout;
    top->setSpacing(18);
    top->addWidget(new OnboardingCompleteCheck(this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    m_headline = new QLabel(QStringLiteral("Lesson complete"), this);
    m_headline->setFont(Kit::font(Kit::TextStyle::callout, QFont::Medium));
    QPalette headlinePalette = m_headline->palette();
    headlinePalette.setColor(QPalette::WindowText, green);
    m_headline->setPalette(headlinePalette);
    texts->addWidget(m_headline);
    m_chapter = new QLabel(label(step), this);
    m_chapter->setFont(Kit::font(28, QFont::DemiBold, Kit::FontDesign::rounded));
    texts->addWidget(m_chapter);
    top->addLayout(texts);
    top->addStretch(1);
    stack->addLayout(top);

    // On the last chapter this block is skipped, so m_divider and m_next stay null and callers of
    // their accessors must check for that.
    if (nextChapter) {
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        QPalette linePalette = line->palette();
        // A plain horizontal line frame is drawn in the WindowText colour, so that role carries
        // the divider's colour.
        linePalette.setColor(QPalette::WindowText, Kit::divider(palette()));
        line->setPalette(linePalette);
        m_divider = line;
        stack->addWidget(line);

        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *upNext = new QLabel(QStringLiteral("Up next"), this);
        upNext->setFont(Kit::font(Kit::TextStyle::callout));
        QPalette upNextPalette = upNext->palette();
        upNextPalette.setColor(QPalette::WindowText, SemanticColors::secondary(palette()));
        upNext->setPalette(upNextPalette);
        row->addWidget(upNext);
        // The stretch pushes the chapter's name to the trailing edge, opposite "Up next".
        row->addStretch(1);
        m_next = new OnboardingSymbolLabel(systemImage(*nextChapter), nextChapterText(*nextChapter), this);
        m_next->setFont(Kit::font(Kit::TextStyle::callout, QFont::Medium));
        row->addWidget(m_next);
        stack->addLayout(row);
    }

    // Before the finale this reads "Lesson complete, <chapter>, Up next: Your desktop".
    QString name = QStringLiteral("Lesson complete, ") + label(step);
    if (nextChapter)
        name += QStringLiteral(", Up next: ") + nextChapterText(*nextChapter);
    setAccessibleName(name);
    Kit::applyShadow(*this, {QColor(0, 0, 0, 77), 24, {0, 12}});
}

void OnboardingLessonComplete::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point inside the widget on each side, so the one-point border is not cut at the
    // edges.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = ContinuousCornerPath::roundedRect(card, 24);
    painter.fillPath(shape, QColor(30, 30, 32, 242)); // the thickest material, dark
    painter.setPen(QPen(SemanticColors::withOpacity(Qt::white, 0.14), 1));
    painter.drawPath(shape);
}

} // namespace Vorazar
