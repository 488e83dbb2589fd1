/*
 * Draws one settings row with a switch and, while it is visible and access is not granted, flips
 * that switch through a timer that is armed again after each flip. The switch counts as on when
 * either the granted flag or the demonstration's own flag is set, and a change of either goes
 * through moveKnob, which slides or jumps. The scheduler's media time drives the slide and the
 * painted position alike, while the ticker asks for repaints as long as the slide lasts. Showing
 * starts the run and hiding stops it.
 */
#include "Features/Onboarding/Views/OnboardingSettingsIllustration.h"

#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/Onboarding/Views/OnboardingStageMenuBar.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace Kit = OnboardingDrawingKit;

namespace {

constexpr double illustrationIconSide = 30;
constexpr double illustrationSwitchWidth = 44;
constexpr double illustrationSwitchHeight = 26;
constexpr double illustrationPadding = 16;

} // namespace

// The knob jumps to its first place, so the first paint shows no slide. An empty reduceMotion
// function counts as full motion.
OnboardingSettingsIllustration::OnboardingSettingsIllustration(bool granted, QString applicationName,
                                                               Scheduler &scheduler, std::function<bool()> reduceMotion,
                                                               QWidget *parent)
    : QWidget(parent)
    , m_granted(granted)
    , m_applicationName(std::move(applicationName))
    , m_scheduler(scheduler)
    , m_reduceMotion(std::move(reduceMotion))
    , m_ticker(scheduler, [this] { update(); })
{
    setObjectName(QStringLiteral("settingsIllustration"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    setAccessibleName(accessibilityLabel(m_applicationName));
    m_knob.jump(isOn() ? 1 : 0);
}

// The timer's callback captures this object, so a wait still pending must not outlive it.
OnboardingSettingsIllustration::~OnboardingSettingsIllustration()
{
    if (m_flipTimer.isValid())
        m_scheduler.cancel(m_flipTimer);
}

QString OnboardingSettingsIllustration::caption() { return QStringLiteral("Privacy & Security › Accessibility"); }

QString OnboardingSettingsIllustration::accessibilityLabel(const QString &applicationName)
{
    return QStringLiteral("In the desktop's settings, open Privacy and Security, then Accessibility, and switch on ")
        + applicationName + QLatin1Char('.');
}

// The caption sits above the row, which gives 360 by 72.
QSize OnboardingSettingsIllustration::sizeHint() const { return QSize(int(rowWidth), int(rowHeight + captionRise)); }

void OnboardingSettingsIllustration::setGranted(bool granted)
{
    if (granted == m_granted)
        return;
    m_granted = granted;
    // The knob moves before the restart. When access arrives in mid-wait, it slides on,
    // stopDemonstration flips the demo flag without visible effect because isOn stays true, and
    // startDemonstration returns at once.
    moveKnob();
    if (isVisible()) {
        stopDemonstration();
        startDemonstration();
    }
}

double OnboardingSettingsIllustration::knobPosition() const
{
    // A spring can run past its target; the clamp keeps the knob inside the track and the fill's
    // alpha within range.
    return std::clamp(m_knob.value(m_scheduler.mediaTime()), 0.0, 1.0);
}

void OnboardingSettingsIllustration::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startDemonstration();
}

void OnboardingSettingsIllustration::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stopDemonstration();
}

void OnboardingSettingsIllustration::startDemonstration()
{
    // Guards against a second timer when a run is already waiting.
    if (m_running)
        return;
    // Granted, or asked to hold still: the run ends at once.
    if (m_granted || reducesMotion())
        return;
    m_running = true;
    // Each wait is a single shot, so the granted flag and Reduce Motion are read again before the
    // next one.
    m_flipTimer = m_scheduler.after(flipInterval, [this] {
        m_flipTimer = {};
        flip();
        // Has to be cleared before the restart, which would otherwise return at its first check.
        m_running = false;
        startDemonstration();
    });
}

void OnboardingSettingsIllustration::stopDemonstration()
{
    if (!m_running)
        return;
    // A cancelled wait ends early and the run flips once more before it sees the cancellation.
    m_scheduler.cancel(m_flipTimer);
    m_flipTimer = {};
    m_running = false;
    // Hiding in mid-wait with the switch off therefore leaves it on, and the next show starts from
    // there.
    flip();
}

void OnboardingSettingsIllustration::flip()
{
    m_demoOn = !m_demoOn;
    moveKnob();
}

void OnboardingSettingsIllustration::moveKnob()
{
    const double target = isOn() ? 1 : 0;
    // Compared with the knob's target, not its current place, so a slide already heading there is
    // not restarted.
    if (target == m_knob.to)
        return;
    const double now = m_scheduler.mediaTime();
    if (reducesMotion()) {
        m_knob.jump(target);
    } else {
        const OnboardingStageMotion slide{OnboardingTransaction::spring(0.3, 0.7), now, 0};
        m_knob.set(target, slide, now);
        // Repaints are requested only until the slide ends; after that the widget is idle.
        m_ticker.start(slide.end() - now);
    }
    update();
}

void OnboardingSettingsIllustration::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The row is drawn in the dark palette whatever the widget's own palette is.
    const QPalette dark = Kit::darkPalette();

    // The caption reads as a heading above the row.
    painter.setFont(Kit::font(Kit::TextStyle::caption));
    painter.setPen(SemanticColors::secondary(dark));
    painter.drawText(QRectF(0, 0, width(), captionRise - 4), Qt::AlignLeft | Qt::AlignBottom, caption());

    const QRectF row(0, captionRise, rowWidth, rowHeight);
    painter.fillPath(ContinuousCornerPath::roundedRect(row, 12), QColor::fromRgbF(1, 1, 1, 0.07f));

    // The icon is kept between paints and rendered again only when the pixel ratio changes, as on
    // a move to another screen.
    if (m_icon.isNull() || m_icon.devicePixelRatio() != devicePixelRatioF())
        m_icon = OnboardingStageMenuBar::applicationIcon(int(illustrationIconSide), devicePixelRatioF());
    const double iconTop = row.center().y() - illustrationIconSide / 2;
    painter.drawImage(QRectF(row.left() + illustrationPadding, iconTop, illustrationIconSide, illustrationIconSide),
                      m_icon);

    const QRectF track(row.right() - illustrationPadding - illustrationSwitchWidth,
                       row.center().y() - illustrationSwitchHeight / 2, illustrationSwitchWidth,
                       illustrationSwitchHeight);
    // The name starts at 16 + 30 + 12 = 58 and ends 12 before the switch at 300, so it has 230
    // units.
    const double nameLeft = row.left() + illustrationPadding + illustrationIconSide + 12;
    painter.setFont(Kit::font(Kit::TextStyle::body, QFont::Medium));
    painter.setPen(SemanticColors::primary(dark));
    painter.drawText(QRectF(nameLeft, row.top(), track.left() - 12 - nameLeft, row.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_applicationName);

    const double position = knobPosition();
    const QColor off = QColor::fromRgbF(1, 1, 1, 0.2f);
    const QColor on = Kit::namedColor(Kit::NamedColor::blue, true);
    const QPainterPath capsule = ContinuousCornerPath::roundedRect(track, track.height() / 2);
    painter.fillPath(capsule, off);
    QColor fill = on;
    // The on colour lies over the off colour with the knob's position as its alpha, so the track
    // changes colour in step with the slide.
    fill.setAlphaF(float(position));
    painter.fillPath(capsule, fill);

    const double knobSide = track.height() - 4;
    // The knob is 22 wide with a margin of 2, so it travels 44 - 4 - 22 = 18: from 2 to 20 within
    // the track.
    const QRectF knob(track.left() + 2 + position * (track.width() - 4 - knobSide), track.top() + 2, knobSide,
                      knobSide);
    QPainterPath knobShape;
    knobShape.addEllipse(knob);
    Kit::paintShadow(painter, knobShape, {QColor::fromRgbF(0, 0, 0, 0.33f), 1, {0, 0}});
    painter.fillPath(knobShape, Qt::white);
}

} // namespace Vorazar
