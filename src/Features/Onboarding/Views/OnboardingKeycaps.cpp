/*
 * Draws a shortcut as a row of key caps and animates them from times read off the scheduler. A new
 * shortcut or keyboard layout rebuilds the caps; held modifiers or the all-lit flag then decide
 * which are lit, and each cap remembers where and when its last change began. Two tickers only ask
 * for repaints, one for the cap springs and one for the shake, while the geometry and opacity
 * methods work out the current values when called. The layout and scheduler are held by reference
 * and must outlive the widget.
 */
#include "Features/Onboarding/Views/OnboardingKeycaps.h"

#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/Shortcuts/ShortcutFormatter.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/ModifierFlags.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace Vorazar {

namespace {

// The modifiers in the order their caps come.
constexpr std::array<std::uint64_t, 4> keycapModifierOrder{ModifierFlag::control, ModifierFlag::option,
                                                           ModifierFlag::shift, ModifierFlag::command};

// One segment of a track: the value it ends on and the seconds it takes to get there from the
// segment before.
struct KeycapKeyframe {
    double target;
    double duration;
};

// Ends on 0 so the row comes to rest where it began. The moves take 0.35 seconds, less than the
// 0.56 of the highlight track, so the ring fades on after the row is still.
constexpr std::array<KeycapKeyframe, 5> keycapOffsetTrack{{{-9, 0.05}, {9, 0.08}, {-6, 0.07}, {4, 0.07}, {0, 0.08}}};
// The middle entry repeats the value 1 to hold the ring for 0.25 seconds before it fades.
constexpr std::array<KeycapKeyframe, 3> keycapHighlightTrack{{{1, 0.06}, {1, 0.25}, {0, 0.25}}};

// A track's value `t` seconds in, from 0; `smooth` eases each segment in and out.
template <std::size_t N>
double keycapTrackValue(const std::array<KeycapKeyframe, N> &track, double t, bool smooth)
{
    // Each finished segment takes its duration off `t` and hands its target on as the next start.
    // In the offset track at 0.07 seconds, 0.02 of the second segment's 0.08 has passed, so p is
    // 0.25, eased to about 0.156, and the value is -9 + 18 * 0.156, about -6.2. Past the end the
    // last target stays.
    double from = 0;
    for (const KeycapKeyframe &frame : track) {
        if (t < frame.duration) {
            double p = std::clamp(t / frame.duration, 0.0, 1.0);
            if (smooth)
                p = p * p * (3 - 2 * p);
            return from + (frame.target - from) * p;
        }
        t -= frame.duration;
        from = frame.target;
    }
    return from;
}

// Room around the row for the ring and the lit shadow.
constexpr double keycapPadding = 12;

} // namespace

OnboardingKeycaps::OnboardingKeycaps(Scheduler &scheduler, const Platform::KeyboardLayout &layout,
                                     ShortcutDefinition shortcut, QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_layout(layout)
    , m_shortcut(shortcut)
    , m_capTicker(scheduler, [this] { update(); })
    , m_shakeTicker(scheduler, [this] { update(); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Labels can change width with the layout, so the size hint is announced as changed too.
    // Passing `this` as context ends the connection with the widget.
    connect(&layout, &Platform::KeyboardLayout::layoutChanged, this, [this] {
        rebuildCaps();
        updateGeometry();
        update();
    });
    rebuildCaps();
}

void OnboardingKeycaps::setShortcut(ShortcutDefinition shortcut)
{
    if (shortcut == m_shortcut)
        return;
    m_shortcut = shortcut;
    rebuildCaps();
    updateGeometry();
    update();
}

// Takes the full set of held flags, not a change to it. Flags without a cap in this shortcut light
// nothing, and the cap of the key itself never lights from here.
void OnboardingKeycaps::setHeld(std::uint64_t held)
{
    m_held = held;
    updateLit(true);
}

void OnboardingKeycaps::setAllLit(bool allLit)
{
    m_allLit = allLit;
    updateLit(true);
}

// Any different count starts a shake, a lower one too. A change during a shake restarts both
// tracks from the beginning.
void OnboardingKeycaps::setMistakeCount(int count)
{
    if (count == m_mistakeCount)
        return;
    m_mistakeCount = count;
    m_shakeStart = m_scheduler.now();
    m_shakeTicker.start(shakeDuration);
    update();
}

void OnboardingKeycaps::setCapSize(double size)
{
    m_size = size;
    updateGeometry();
    update();
}

// Painting reads the flag through shakeOffset, so a running shake stops moving the row at once
// while its ring plays on.
void OnboardingKeycaps::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    update();
}

void OnboardingKeycaps::rebuildCaps()
{
    const std::uint64_t modifiers = m_shortcut.normalizedModifiers();
    m_tokens = ShortcutFormatter::tokens(m_shortcut.keyCode, modifiers, &m_layout);
    // The tokens name the modifiers in a fixed order: a cap's modifier follows from the flags.
    QList<std::uint64_t> capModifiers;
    // Must follow the order of the tokens, because caps are paired with modifiers by position. For
    // Shift, Command and K the list holds two flags, so the third cap gets 0 and counts as the
    // key.
    for (std::uint64_t modifier : keycapModifierOrder) {
        if (modifiers & modifier)
            capModifiers.append(modifier);
    }
    m_caps.clear();
    for (qsizetype i = 0; i < m_tokens.size(); ++i)
        m_caps.append(Cap{m_tokens[i], i < capModifiers.size() ? capModifiers[i] : 0});
    // The caps are new and unlit here, so those already held are lit without a spring.
    updateLit(false);
    updateAccessibleName();
}

void OnboardingKeycaps::updateLit(bool animate)
{
    const double now = m_scheduler.now();
    bool changed = false;
    for (Cap &cap : m_caps) {
        const bool lit = m_allLit || (cap.modifier != 0 && (m_held & cap.modifier));
        if (lit == cap.lit)
            continue;
        // Has to come before `lit` and `changedAt` are changed, because litProgress reads both. A
        // cap released when 0.6 lit then fades from 0.6 instead of jumping to 1 first.
        cap.from = animate ? litProgress(cap) : (lit ? 1 : 0);
        cap.lit = lit;
        cap.changedAt = now;
        changed = true;
    }
    if (!changed)
        return;
    if (animate && !m_reduceMotion)
        m_capTicker.start(litSpring.settlingTime());
    else {
        // With the start equal to the target, litProgress returns the end value without looking at
        // the clock.
        for (Cap &cap : m_caps)
            cap.from = cap.lit ? 1 : 0;
    }
    update();
}

// The result is not clamped, so a spring that overshoots carries on into the cap's depth in
// capRect; paintEvent clamps it for colours and opacity.
double OnboardingKeycaps::litProgress(const Cap &cap) const
{
    const double target = cap.lit ? 1 : 0;
    if (cap.from == target)
        return target;
    const double p = litSpring.value(m_scheduler.now() - cap.changedAt);
    return cap.from + (target - cap.from) * p;
}

// Tells the state the cap is heading for, which changes before its animation has played.
bool OnboardingKeycaps::isCapLit(int index) const { return index >= 0 && index < m_caps.size() && m_caps[index].lit; }

QFont OnboardingKeycaps::capFont() const
{
    return OnboardingDrawingKit::font(m_size, QFont::Medium, OnboardingDrawingKit::FontDesign::rounded);
}

// The minimum keeps narrow labels on equally wide caps: at size 26 it is 40.3, plus 7.8 on either
// side, so 55.9.
double OnboardingKeycaps::capWidth(const Cap &cap) const
{
    const QFontMetricsF metrics(capFont());
    return std::max(metrics.horizontalAdvance(cap.token), m_size * 1.55) + 2 * m_size * 0.3;
}

double OnboardingKeycaps::capHeight() const { return std::max(QFontMetricsF(capFont()).height(), m_size * 1.7); }

QRectF OnboardingKeycaps::rowRect() const
{
    double width = 0;
    for (const Cap &cap : m_caps)
        width += capWidth(cap);
    // Gaps lie only between caps, and the lower bound of 0 keeps an empty row from getting a
    // negative width.
    width += m_size * 0.3 * std::max<qsizetype>(m_caps.size() - 1, 0);
    const double height = capHeight();
    return QRectF((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

double OnboardingKeycaps::shakeOffset() const
{
    // The ticker check also keeps a row that has never shaken at rest, since m_shakeStart begins
    // at 0 and would otherwise read as a real start time.
    if (m_reduceMotion || !m_shakeTicker.isRunning())
        return 0;
    return keycapTrackValue(keycapOffsetTrack, m_scheduler.now() - m_shakeStart, true);
}

// Does not look at reduced motion, so a mistake still shows when the row keeps still. The peak is
// 0.85.
double OnboardingKeycaps::ringOpacity() const
{
    if (!m_shakeTicker.isRunning())
        return 0;
    return keycapTrackValue(keycapHighlightTrack, m_scheduler.now() - m_shakeStart, false) * 0.85;
}

QRectF OnboardingKeycaps::capRect(int index) const
{
    if (index < 0 || index >= m_caps.size())
        return {};
    const QRectF row = rowRect();
    double x = row.left() + shakeOffset();
    for (int i = 0; i < index; ++i)
        x += capWidth(m_caps[i]) + m_size * 0.3;
    const double lowered = pressedDepth * litProgress(m_caps[index]);
    return QRectF(x, row.top() + lowered, capWidth(m_caps[index]), row.height());
}

// Must add up widths and gaps as rowRect does, or the row would not fit its padding. Two narrow
// caps at size 26 take 2 * 55.9 + 7.8 = 119.6, which with padding becomes 144.
QSize OnboardingKeycaps::sizeHint() const
{
    double width = 0;
    for (const Cap &cap : m_caps)
        width += capWidth(cap);
    width += m_size * 0.3 * std::max<qsizetype>(m_caps.size() - 1, 0);
    return QSize(int(std::ceil(width + 2 * keycapPadding)), int(std::ceil(capHeight() + 2 * keycapPadding)));
}

void OnboardingKeycaps::updateAccessibleName()
{
    setAccessibleName(QStringLiteral("Press ")
                      + ShortcutFormatter::string(m_shortcut.keyCode, m_shortcut.normalizedModifiers(), &m_layout));
}

void OnboardingKeycaps::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = SemanticColors::accent(palette());
    const double radius = m_size * 0.42;
    painter.setFont(capFont());
    for (int i = 0; i < m_caps.size(); ++i) {
        const double lit = std::clamp(litProgress(m_caps[i]), 0.0, 1.0);
        const QRectF rect = capRect(i);
        const QPainterPath shape = ContinuousCornerPath::roundedRect(rect, radius);
        // Shadow and label colour switch at the halfway point, while the accent fill and the
        // border change gradually.
        const OnboardingDrawingKit::Shadow shadow = lit > 0.5
            ? OnboardingDrawingKit::Shadow{SemanticColors::withOpacity(accent, 0.5), 12, {0, 0}}
            : OnboardingDrawingKit::Shadow{QColor(0, 0, 0, 64), 3, {0, 2}};
        OnboardingDrawingKit::paintShadow(painter, shape, shadow);

        QColor material = OnboardingDrawingKit::barMaterial(palette());
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, accent.lighter(115));
        gradient.setColorAt(1, accent.darker(110));
        painter.fillPath(shape, material);
        if (lit > 0) {
            painter.setOpacity(lit);
            painter.fillPath(shape, gradient);
            // Restored so the border and label, and the caps after this one, are drawn at full
            // strength.
            painter.setOpacity(1);
        }
        const double borderOpacity = 0.15 + 0.25 * lit;
        painter.setPen(QPen(SemanticColors::withOpacity(Qt::white, borderOpacity), 1));
        painter.drawPath(ContinuousCornerPath::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius));

        painter.setPen(lit > 0.5 ? QColor(Qt::white) : SemanticColors::primary(palette()));
        painter.drawText(rect, Qt::AlignCenter, m_caps[i].token);
    }
    if (const double ring = ringOpacity(); ring > 0) {
        // Built from the resting row, so the ring stays in place while the caps shake inside it.
        const QRectF around = rowRect().adjusted(-6, -6, 6, 6);
        painter.setPen(QPen(SemanticColors::withOpacity(QColor(255, 59, 48), ring), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ContinuousCornerPath::roundedRect(around.adjusted(1, 1, -1, -1), m_size * 0.55));
    }
}

} // namespace Vorazar
