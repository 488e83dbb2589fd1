/*
 * Provides the button that the onboarding chapters share, drawn in three styles, and the base
 * class for a chapter's screen. A screen acts only while it is current: onPress() checks this at
 * every press, and the Return shortcut is enabled just when the screen is current and names a
 * default button. The shortcut goes through the button's own click(), so keyboard and mouse reach
 * the same handler. Subclasses have to call updateDefaultAction() whenever the result of their
 * defaultButton() may have changed.
 */
#include "Features/Onboarding/Views/OnboardingChapterButton.h"

#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QFontMetricsF>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace Kit = OnboardingDrawingKit;

namespace {

constexpr double chapterButtonCornerRadius = 10;
constexpr double chapterButtonBorderlessPadding = 6;

} // namespace

OnboardingChapterButton::OnboardingChapterButton(const QString &text, Style style, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setText(text);
    // Set once from the first text. A later setText() does not touch it, so whoever changes the
    // text has to set the accessible name too.
    setAccessibleName(text);
    // Keys stay with the stage window (practice keys, Return); Tab still reaches the button.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Kit::font(Kit::TextStyle::body, QFont::Medium));
}

void OnboardingChapterButton::setButtonStyle(Style style)
{
    if (style == m_style)
        return;
    m_style = style;
    updateGeometry();
    update();
}

void OnboardingChapterButton::setTrailingSymbol(const QString &symbol)
{
    m_trailingSymbol = symbol;
    updateGeometry();
    update();
}

// A given frame replaces the measured label size in sizeHint(), and std::nullopt goes back to
// measuring. Painting still centres the real text in the button.
void OnboardingChapterButton::setLabelFrame(std::optional<QSizeF> frame)
{
    m_labelFrame = frame;
    updateGeometry();
    update();
}

void OnboardingChapterButton::setTextColor(std::optional<QColor> color)
{
    m_textColor = color;
    update();
}

QColor OnboardingChapterButton::textColor() const
{
    // The colour from setTextColor() counts for the borderless style alone; it is kept through a
    // change of style.
    if (m_style != Style::borderless)
        return Qt::white;
    return m_textColor.value_or(SemanticColors::primary(palette()));
}

QSizeF OnboardingChapterButton::labelSize() const
{
    if (m_labelFrame)
        return *m_labelFrame;
    const QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(text());
    if (!m_trailingSymbol.isEmpty())
        width += iconSpacing + metrics.height() * 0.8;
    return {std::ceil(width), std::ceil(metrics.height())};
}

QSize OnboardingChapterButton::sizeHint() const
{
    const QSizeF label = labelSize();
    // Borderless adds 6 at each side and is at least 28 high: a label 17 high gives 25 and is
    // raised to 28.
    if (m_style == Style::borderless)
        return QSize(int(std::ceil(label.width() + 2 * chapterButtonBorderlessPadding)),
                     int(std::ceil(std::max(label.height() + 8, 28.0))));
    return QSize(int(std::ceil(label.width() + 2 * horizontalPadding)),
                 int(std::ceil(std::max(label.height() + 16, minimumHeight))));
}

void OnboardingChapterButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = ContinuousCornerPath::roundedRect(bounds, chapterButtonCornerRadius);
    const bool pressed = isDown();
    switch (m_style) {
    case Style::borderedProminent: {
        QColor fill = Kit::namedColor(Kit::NamedColor::blue, true);
        painter.fillPath(shape, pressed ? fill.darker(120) : fill);
        break;
    }
    case Style::bordered:
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, pressed ? 0.24f : 0.14f));
        break;
    case Style::borderless:
        // Multiplied, not set, so that the dimming of a disabled button is kept. It also applies
        // to the focus ring and label drawn below.
        if (pressed)
            painter.setOpacity(painter.opacity() * 0.6);
        break;
    }
    if (hasFocus()) {
        painter.setPen(QPen(SemanticColors::withOpacity(Kit::namedColor(Kit::NamedColor::blue, true), 0.6), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }

    // The title, then the symbol, centred together.
    const QFontMetricsF metrics(font());
    const double textWidth = metrics.horizontalAdvance(text());
    const double symbolSize = m_trailingSymbol.isEmpty() ? 0 : metrics.height() * 0.8;
    const double contentWidth = textWidth + (m_trailingSymbol.isEmpty() ? 0 : iconSpacing + symbolSize);
    const double x = (width() - contentWidth) / 2;
    const QColor color = textColor();
    painter.setPen(color);
    painter.setFont(font());
    // The extra unit of width keeps rounding from cutting off the last letter.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (!m_trailingSymbol.isEmpty())
        Kit::drawSymbol(painter, m_trailingSymbol, QPointF(x + textWidth + iconSpacing, (height() - symbolSize) / 2),
                        symbolSize, color);
}

// --- screens ---

OnboardingChapterScreen::OnboardingChapterScreen(Scheduler &scheduler, std::function<bool()> reduceMotion,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_reduceMotion(std::move(reduceMotion))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    // The default action: Return and the keypad's Enter, while the stage window is active.
    m_defaultAction = new QShortcut(this);
    m_defaultAction->setKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_defaultAction->setContext(Qt::WindowShortcut);
    QObject::connect(m_defaultAction, &QShortcut::activated, this, [this] { triggerDefaultAction(); });
}

// Two enabled shortcuts for the same key in one window are ambiguous to Qt, and neither sends
// activated(), so a screen that is not current must keep its own disabled.
void OnboardingChapterScreen::updateDefaultAction() { m_defaultAction->setEnabled(m_current && defaultButton()); }

void OnboardingChapterScreen::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    updateDefaultAction();
}

void OnboardingChapterScreen::onPress(QAbstractButton &button, std::function<void()> action)
{
    // The screen is the connection's context object, so the handler goes away with it and never
    // runs on a destroyed screen.
    QObject::connect(&button, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        if (m_current)
            action();
    });
}

bool OnboardingChapterScreen::triggerDefaultAction()
{
    QAbstractButton *button = defaultButton();
    // Checked again at the moment of the key press, since the button may have been hidden or
    // disabled after the shortcut was last updated.
    if (!m_current || !button || !button->isVisibleTo(this) || !button->isEnabled())
        return false;
    button->click();
    return true;
}

} // namespace Vorazar
