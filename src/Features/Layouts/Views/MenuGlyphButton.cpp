/*
 * A button that paints a rounded plate, a glyph supplied by its owner and an optional dot. Hover
 * goes out through a callback and focus straight to the shared highlight; the highlight's
 * changed() signal then brings every button back into followHighlight(). A change of highlight
 * starts the ticker, whose ticks only ask for a repaint. Each repaint works out the plate and
 * border from the time elapsed, so no intermediate colour is stored.
 */
#include "Features/Layouts/Views/MenuGlyphButton.h"

#include "Features/Layouts/Views/MenuActionHighlight.h"
#include "Features/Layouts/Views/MenuCaptions.h"
#include "Shared/Interface/AccessibleValue.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/MotionAnimation.h"
#include "Shared/Interface/SemanticColors.h"

#include <QEasingCurve>
#include <QPainter>

#include <algorithm>

namespace Vorazar {

namespace {

// Blends each channel linearly, alpha included: from 0.2 to 0.6 at t = 0.5 gives 0.4.
QColor mix(const QColor &from, const QColor &to, double t)
{
    const auto blend = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()),
                            blend(from.blueF(), to.blueF()), blend(from.alphaF(), to.alphaF()));
}

} // namespace

MenuGlyphButton::MenuGlyphButton(Scheduler &scheduler, WindowAction action, QString hint, MenuActionHighlight &focus,
                                 std::function<void(bool)> hover, std::function<void()> perform, Glyph glyph,
                                 QWidget *parent)
    : QAbstractButton(parent)
    , m_action(action)
    , m_hint(std::move(hint))
    , m_focus(focus)
    , m_hover(std::move(hover))
    , m_glyph(std::move(glyph))
    , m_ticker(scheduler, [this] { update(); })
{
    // Tab reaches the tiles; a click arranges without taking the focus, which would outrank the hover.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(labelHeight + 2 * verticalSpace);
    setAttribute(Qt::WA_Hover);
    if (perform)
        connect(this, &QAbstractButton::clicked, this, [perform = std::move(perform)] { perform(); });
    refreshTexts();
    connect(&focus, &MenuActionHighlight::changed, this, [this] { followHighlight(); });
    // The signal reports only later changes, so the current state is read once here.
    followHighlight();
}

// Taking the focus runs focusInEvent(), which names this same action again; the highlight ignores
// the repeat, so the calls don't go round in circles. A disabled button is highlighted but doesn't
// take the focus.
void MenuGlyphButton::followHighlight()
{
    setHighlighted(m_focus.highlightedAction() == m_action);
    // Focus moves onto the button the menu's focus names.
    if (m_focus.focusedAction() == m_action && !hasFocus() && isEnabled())
        setFocus(Qt::OtherFocusReason);
}

void MenuGlyphButton::setShortcut(std::optional<ShortcutDefinition> shortcut, const Platform::KeyboardLayout *layout)
{
    // Only the text is kept, not the layout, so this must be called again when the keyboard layout
    // changes.
    m_shortcutText = shortcut ? shortcut->displayString(layout) : QString();
    refreshTexts();
}

void MenuGlyphButton::refreshTexts()
{
    setToolTip(MenuCaptions::tooltip(m_action, m_shortcutText));
    setAccessibleName(title(m_action));
    setAccessibleDescription(m_hint);
    AccessibleValue::set(*this, m_shortcutText);
}

void MenuGlyphButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void MenuGlyphButton::setHighlighted(bool highlighted)
{
    // changed() reaches every button, and this return keeps an unrelated change from restarting a
    // fade in progress.
    if (highlighted == m_highlighted)
        return;
    // Read before m_highlighted flips, because highlightAmount() depends on it. A fade reversed at
    // 0.6 therefore goes on from 0.6 instead of jumping.
    m_highlightFrom = highlightAmount();
    m_highlighted = highlighted;
    const auto chosen =
        motionAnimation(m_reduceMotion, MotionAnimation{highlightMilliseconds, QEasingCurve::OutQuad}, std::nullopt);
    // With no animation chosen, the stopped ticker makes highlightAmount() return its target at
    // once.
    if (chosen)
        m_ticker.start(chosen->durationMilliseconds / 1000.0);
    else
        m_ticker.stop();
    update();
}

double MenuGlyphButton::highlightAmount() const
{
    const double target = m_highlighted ? 1 : 0;
    // Testing the duration as well keeps the division below from dividing by zero.
    if (!m_ticker.isRunning() || !(m_ticker.duration() > 0))
        return target;
    const double t = std::clamp(m_ticker.elapsed() / m_ticker.duration(), 0.0, 1.0);
    const double eased = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t);
    // Halfway through the time the eased value is 0.75, so a fade from 0.6 down to 0 stands at
    // 0.15.
    return m_highlightFrom + (target - m_highlightFrom) * eased;
}

QColor MenuGlyphButton::plateColor() const
{
    return mix(SemanticColors::withOpacity(SemanticColors::controlBackground(palette()), 0.85),
               SemanticColors::accent(palette()), highlightAmount());
}

// Fades out as the accent fills in: 0.09 at rest, 0.045 halfway and 0 at full highlight, where
// paintEvent() skips the border.
double MenuGlyphButton::borderOpacity() const { return 0.09 * (1 - highlightAmount()); }

QRectF MenuGlyphButton::plateRect() const { return QRectF(0, verticalSpace, width(), labelHeight); }

QSize MenuGlyphButton::sizeHint() const { return QSize(10, labelHeight + 2 * verticalSpace); }
QSize MenuGlyphButton::minimumSizeHint() const { return sizeHint(); }

bool MenuGlyphButton::hitButton(const QPoint &position) const
{
    // Tests the centre of the pixel against the painted shape, so clicks on the cut corners or in
    // the strips above and below the plate don't count.
    return ContinuousCornerPath::roundedRect(plateRect(), cornerRadius).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void MenuGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = plateRect();
    painter.fillPath(ContinuousCornerPath::roundedRect(plate, cornerRadius), plateColor());
    const double border = borderOpacity();
    if (border > 0) {
        painter.setPen(QPen(SemanticColors::withOpacity(SemanticColors::primary(palette()), border), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-unit inset keeps the line, 1 wide and centred on its path, inside the plate;
        // the smaller radius keeps the corners parallel.
        painter.drawPath(ContinuousCornerPath::roundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
    }
    // Set after the plate and border, so only the glyph is dimmed on a disabled button.
    if (!isEnabled())
        painter.setOpacity(0.5);
    // The glyph's style switches at once, while the plate behind it fades.
    if (m_glyph)
        m_glyph(painter, plate, m_highlighted ? LayoutGlyphStyle::onAccent : LayoutGlyphStyle::neutral);
    if (showsActiveDot()) {
        // Undoes the dimming, so the dot keeps its full colour on a disabled button.
        painter.setOpacity(1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SemanticColors::accent(palette()));
        painter.drawEllipse(QRectF(plate.right() - dotInset - dotSize, plate.top() + dotInset, dotSize, dotSize));
    }
}

void MenuGlyphButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (m_hover)
        m_hover(true);
}

void MenuGlyphButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (m_hover)
        m_hover(false);
}

void MenuGlyphButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    m_focus.setFocusedAction(m_action);
}

void MenuGlyphButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    // When the focus was moved by naming another action, the highlight already holds that one, and
    // this call leaves it alone.
    m_focus.clearFocus(m_action);
}

} // namespace Vorazar
