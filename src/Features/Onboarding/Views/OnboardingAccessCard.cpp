/*
 * Builds the onboarding card that asks for the app's permissions and keeps it in step with the
 * permission service and the stage model. sync() reads both, then updates headline, rows,
 * illustration and main button, lays the card out and applies a frame. Presses travel the other
 * way: the handlers call the model and change nothing on the card themselves. Animations are
 * evaluated against the scheduler's media time whenever something is painted or scaled, so the
 * tickers only have to ask for new frames until the last motion ends.
 */
#include "Features/Onboarding/Views/OnboardingAccessCard.h"

#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/Onboarding/Views/OnboardingSettingsIllustration.h"
#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"
#include "Preferences/PermissionService.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SpringCurve.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace Kit = OnboardingDrawingKit;

namespace {

constexpr double accessSymbolSize = 26;
constexpr double accessSymbolColumn = 36;
constexpr double accessTitleMaximumWidth = 900;
// Room around the card for its shadow (radius 50, 20 down).
constexpr QMargins accessShadowMargins(50, 30, 50, 72);

// The row's symbol: the old one shrinks away while the new one grows in.
class OnboardingPermissionSymbol : public QWidget {
public:
    explicit OnboardingPermissionSymbol(Scheduler &scheduler, QWidget *parent)
        : QWidget(parent)
        , m_scheduler(scheduler)
    {
        // The 26-unit symbol sits in a 36 by 30 widget, with 5 free at each side and 2 above and
        // below. paintEvent() never scales it above 1, so it stays inside.
        setFixedSize(int(accessSymbolColumn), int(accessSymbolSize + 4));
        // Starts in the finished state, because there is no earlier symbol to replace.
        m_change.jump(1);
    }

    // Turns the symbol shown so far into the outgoing one and, when animated, restarts the change
    // at 0. A call in the middle of a change does not wait for it: the half-grown symbol becomes
    // the outgoing one and is drawn at full size and opacity at once.
    void setSymbol(const QString &symbol, const QColor &color, bool animated)
    {
        // A repeated call must not get past here, or the current symbol would also become the
        // outgoing one and a running change would start over.
        if (symbol == m_symbol && color == m_color)
            return;
        m_previous = m_symbol;
        m_previousColor = m_color;
        m_symbol = symbol;
        m_color = color;
        const double now = m_scheduler.mediaTime();
        // Without animation, or with nothing to shrink away, the change counts as done
        // immediately.
        m_change.jump(animated && !m_previous.isEmpty() ? 0 : 1);
        if (animated)
            m_change.set(1, {OnboardingTransaction::easeOut(OnboardingPermissionRow::symbolChangeDuration), now, 0},
                         now);
        update();
    }

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    // Clamped because paintEvent() uses the value directly as an opacity and as a scale factor.
    double progress() const { return std::clamp(m_change.value(m_scheduler.mediaTime()), 0.0, 1.0); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double p = progress();
        // Halfway, at p = 0.5, both symbols have opacity 0.5 and scale 0.8. The old one ends at
        // scale 0.6, which is where the new one begins.
        if (p < 1 && !m_previous.isEmpty())
            paintSymbol(painter, m_previous, m_previousColor, 1 - p, 1 - 0.4 * p);
        paintSymbol(painter, m_symbol, m_color, p, 0.6 + 0.4 * p);
    }

private:
    void paintSymbol(QPainter &painter, const QString &symbol, const QColor &color, double opacity, double scale)
    {
        if (opacity <= 0)
            return;
        painter.save();
        painter.setOpacity(opacity);
        const QPointF centre = QRectF(rect()).center();
        // The origin moves to the middle of the widget so that scaling works around the symbol's
        // centre, not its top left corner.
        painter.translate(centre);
        painter.scale(scale, scale);
        Kit::drawSymbol(painter, symbol, QPointF(-accessSymbolSize / 2, -accessSymbolSize / 2), accessSymbolSize,
                        color);
        painter.restore();
    }

    Scheduler &m_scheduler;
    QString m_symbol;
    QColor m_color;
    QString m_previous;
    QColor m_previousColor;
    OnboardingAnimated<double> m_change;
};

// "Required" or "Optional" on a capsule.
class OnboardingPermissionBadge : public QWidget {
public:
    OnboardingPermissionBadge(bool required, QWidget *parent)
        : QWidget(parent)
        , m_required(required)
    {
        setFont(Kit::font(Kit::TextStyle::caption, QFont::DemiBold));
        const QFontMetricsF metrics(font());
        // Leaves 7 at each side of the text and 2 above and below, rounded up so that a fractional
        // text size is not cut off. The font has to be set before this, since the metrics are
        // taken from it.
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(text()) + 14)), int(std::ceil(metrics.height() + 4)));
    }

    QString text() const { return m_required ? QStringLiteral("Required") : QStringLiteral("Optional"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        const QColor fill = m_required ? SemanticColors::withOpacity(Kit::namedColor(Kit::NamedColor::blue, true), 0.25)
                                       : SemanticColors::quaternary(Kit::darkPalette());
        // A radius of half the height makes the ends fully round.
        painter.fillPath(ContinuousCornerPath::roundedRect(bounds, bounds.height() / 2), fill);
        painter.setPen(SemanticColors::primary(Kit::darkPalette()));
        painter.setFont(font());
        painter.drawText(bounds, Qt::AlignCenter, text());
    }

private:
    bool m_required;
};

} // namespace

// --- permission rows ---

OnboardingPermissionRow::OnboardingPermissionRow(PermissionRequirement requirement, int width, Scheduler &scheduler,
                                                 std::function<bool()> reduceMotion, QWidget *parent)
    : QWidget(parent)
    , m_requirement(requirement)
    , m_scheduler(scheduler)
    , m_reduceMotion(std::move(reduceMotion))
    , m_ticker(scheduler, [this] { m_symbol->update(); })
{
    setObjectName(QStringLiteral("permissionRow_") + toString(requirement));
    // The width has to be fixed before the setGranted() call at the end, because fitHeight() works
    // out the row's height from it.
    setFixedWidth(width);
    const QPalette dark = Kit::darkPalette();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    auto *symbol = new OnboardingPermissionSymbol(scheduler, this);
    m_symbol = symbol;
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(
        Kit::label(title(requirement), Kit::font(Kit::TextStyle::headline), SemanticColors::primary(dark), this));
    heading->addWidget(new OnboardingPermissionBadge(isRequired(requirement), this), 0, Qt::AlignVCenter);
    heading->addStretch(1);
    texts->addLayout(heading);
    auto *purposeLabel =
        Kit::label(purpose(requirement), Kit::font(Kit::TextStyle::callout), SemanticColors::secondary(dark), this);
    purposeLabel->setWordWrap(true);
    texts->addWidget(purposeLabel);
    // The stretch gives the texts all the width that the symbol and the visible trailing control
    // leave over.
    row->addLayout(texts, 1);

    // Both trailing controls are created once and stay in the layout; setGranted() merely shows
    // and hides them.
    m_on = Kit::label(QStringLiteral("On"), Kit::font(Kit::TextStyle::callout, QFont::DemiBold),
                      Kit::namedColor(Kit::NamedColor::green, true), this);
    row->addWidget(m_on, 0, Qt::AlignVCenter);
    m_turnOn = new OnboardingChapterButton(QStringLiteral("Turn On"), OnboardingChapterButton::Style::bordered, this);
    // The card finds the button by this name to connect its press, so the two strings must stay
    // the same.
    m_turnOn->setObjectName(QStringLiteral("turnOnButton"));
    m_turnOn->setToolTip(turnOnHelp());
    row->addWidget(m_turnOn, 0, Qt::AlignVCenter);

    m_granted = true; // so that the first setGranted draws the denied state
    setGranted(false);
}

QString OnboardingPermissionRow::turnOnHelp()
{
    return QStringLiteral("The system may ask you to quit and reopen Vorazar.");
}

// Brings symbol, trailing control, accessible name and height into line with the state. An
// unchanged state returns early, so the card can call this on every sync() without restarting the
// symbol change.
void OnboardingPermissionRow::setGranted(bool granted)
{
    if (granted == m_granted)
        return;
    m_granted = granted;
    // An empty callback counts as motion being allowed.
    const bool animated = !(m_reduceMotion && m_reduceMotion());
    auto *symbol = static_cast<OnboardingPermissionSymbol *>(m_symbol);
    const QString name = granted ? QStringLiteral("checkmark.circle.fill") : systemImage(m_requirement);
    // Granted wins over the kind of permission: green once granted, otherwise blue for a required
    // one and the secondary text colour for an optional one.
    QColor color = granted          ? Kit::namedColor(Kit::NamedColor::green, true)
        : isRequired(m_requirement) ? Kit::namedColor(Kit::NamedColor::blue, true)
                                    : SemanticColors::secondary(Kit::darkPalette());
    symbol->setSymbol(name, color, animated);
    // The call from the constructor has no outgoing symbol, so its progress is already 1 and no
    // ticker is needed.
    if (animated && symbol->progress() < 1)
        m_ticker.start(symbolChangeDuration);
    m_on->setVisible(granted);
    // Accessibility is asked for by the card's own button.
    m_turnOn->setVisible(!granted && !isRequired(m_requirement));
    updateAccessibleName();
    // Has to follow the visibility changes above, since "On" and "Turn On" leave different widths
    // for the purpose text.
    fitHeight();
    update();
}

void OnboardingPermissionRow::fitHeight()
{
    // The purpose wraps onto as many lines as the width left beside the trailing control needs.
    layout()->invalidate();
    // The height is asked for at the row's fixed width and then fixed too, so the card's layout
    // can neither stretch nor squeeze the row. The invalidate() before it drops sizes cached for
    // the previous trailing control.
    setFixedHeight(layout()->totalHeightForWidth(width()));
    // Places the children now instead of when the event loop next handles the layout request.
    layout()->activate();
}

QString OnboardingPermissionRow::symbol() const
{
    // The cast holds because the constructor always stores an OnboardingPermissionSymbol here. The
    // header keeps a plain QWidget pointer, as that class is local to these sources.
    return static_cast<OnboardingPermissionSymbol *>(m_symbol)->symbol();
}

QColor OnboardingPermissionRow::symbolColor() const
{
    return static_cast<OnboardingPermissionSymbol *>(m_symbol)->color();
}

QString OnboardingPermissionRow::badgeText() const
{
    // The badge widget builds the same two words itself, so a change of wording has to be made in
    // both places.
    return isRequired(m_requirement) ? QStringLiteral("Required") : QStringLiteral("Optional");
}

double OnboardingPermissionRow::symbolChangeProgress() const
{
    return static_cast<OnboardingPermissionSymbol *>(m_symbol)->progress();
}

QAbstractButton *OnboardingPermissionRow::turnOnButton() const
{
    // isVisibleTo(this) asks whether the button would show if the row did, so the answer is right
    // even before the window is on screen.
    return m_turnOn->isVisibleTo(this) ? m_turnOn : nullptr;
}

QLabel *OnboardingPermissionRow::stateLabel() const { return m_on->isVisibleTo(this) ? m_on : nullptr; }

// Has to run on each change of state, because the name ends in ", On" only while the permission is
// granted.
void OnboardingPermissionRow::updateAccessibleName()
{
    // One element for the whole row.
    setAccessibleName(title(m_requirement) + QStringLiteral(", ") + badgeText() + QStringLiteral(", ")
                      + purpose(m_requirement) + (m_granted ? QStringLiteral(", On") : QString()));
}

void OnboardingPermissionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousCornerPath::roundedRect(QRectF(rect()), 16),
                     QColor::fromRgbF(1, 1, 1, m_granted ? 0.08f : 0.05f));
}

// --- the card ---

namespace {

// The headline: a change of text cross-fades along the change that made it.
class OnboardingAccessTitle : public QWidget {
public:
    OnboardingAccessTitle(Scheduler &scheduler, QWidget *parent)
        : QWidget(parent)
        , m_scheduler(scheduler)
    {
        setFont(Kit::font(44, QFont::Bold, Kit::FontDesign::rounded));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Makes the layout ask heightForWidth(), so a title that wraps gets the height of all its
        // lines.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_fade.jump(1);
    }

    QString text() const { return m_text; }
    double fade() const { return std::clamp(m_fade.value(m_scheduler.mediaTime()), 0.0, 1.0); }
    // The media time at which the fade finishes; sync() keeps its ticker running until then.
    double end() const { return m_fade.motion.end(); }

    // Keeps the replaced text for fading out and lets the new one follow the motion passed in.
    // Equal text returns early and leaves a running fade alone.
    void setText(const QString &text, const OnboardingStageMotion &change)
    {
        if (text == m_text)
            return;
        m_previous = m_text;
        m_text = text;
        // The fade starts at 0 only if the motion animates and there is an old text to fade out;
        // the first title therefore appears at full opacity.
        m_fade.jump(change.transaction.animates() && !m_previous.isEmpty() ? 0 : 1);
        m_fade.set(1, change, m_scheduler.mediaTime());
        setAccessibleName(text);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // The 2 extra units keep a one-line title from wrapping through rounding. A text 1000.3
        // wide gives 1003, is limited to 900 and wraps.
        const double single = std::ceil(metrics.horizontalAdvance(m_text)) + 2;
        const int width = int(std::min(single, accessTitleMaximumWidth));
        return QSize(width, heightForWidth(width));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QFontMetricsF metrics(font());
        // The box is far taller than a title needs, so that only the width limits the text.
        // Alignment and wrapping must match paintEvent(), or the measured height would not fit
        // what is drawn.
        const QRectF bounds =
            metrics.boundingRect(QRectF(0, 0, width, 10000), Qt::AlignHCenter | Qt::TextWordWrap, m_text);
        return int(std::ceil(bounds.height()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(Qt::white);
        const double p = fade();
        // At p = 0.25 the old text has opacity 0.75 and the new one 0.25. Both are laid out in the
        // widget's present bounds, which follow the new text.
        if (p < 1 && !m_previous.isEmpty()) {
            painter.setOpacity(1 - p);
            painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_previous);
        }
        painter.setOpacity(p);
        painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
    }

private:
    Scheduler &m_scheduler;
    QString m_text;
    QString m_previous;
    OnboardingAnimated<double> m_fade;
};

// The card itself: the thick dark material with its hairline and shadow.
class OnboardingAccessCardFace : public QWidget {
public:
    explicit OnboardingAccessCardFace(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The visible card is smaller than the widget by the shadow's reach: with radius 50 and an
        // offset of 20 down, that is 50 - 20 = 30 above and 50 + 20 = 70 below, where the margin
        // is 72.
        const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(accessShadowMargins));
        const QPainterPath shape = ContinuousCornerPath::roundedRect(card, OnboardingAccessCard::cornerRadius);
        // The shadow is rendered once per widget size and reused by later repaints. Its colour,
        // radius and offset are constants; if one of them came to vary, this test would have to
        // cover it as well.
        if (m_shadow.size() != size()) {
            m_shadow = QImage(size(), QImage::Format_ARGB32_Premultiplied);
            m_shadow.fill(Qt::transparent);
            QPainter shadowPainter(&m_shadow);
            Kit::paintShadow(shadowPainter, shape, {QColor::fromRgbF(0, 0, 0, 0.4f), 50, {0, 20}});
        }
        painter.drawImage(0, 0, m_shadow);
        painter.fillPath(shape, Kit::cardMaterial());
        // The hairline inside the edge.
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path, so moving the path in by 0.5 keeps the whole line
        // within the card. The radius shrinks by the same 0.5 to stay parallel to the edge.
        painter.drawPath(ContinuousCornerPath::roundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5),
                                                           OnboardingAccessCard::cornerRadius - 0.5));
    }

private:
    QImage m_shadow;
};

} // namespace

OnboardingAccessCard::OnboardingAccessCard(OnboardingStageModel &model, PermissionService &permissions,
                                           QString applicationName, Scheduler &scheduler,
                                           std::function<bool()> reduceMotion, QWidget *parent)
    : OnboardingChapterScreen(scheduler, reduceMotion, parent)
    , m_model(model)
    , m_permissions(permissions)
    , m_ticker(scheduler, [this] { frame(); })
{
    setObjectName(QStringLiteral("accessCard"));
    const QPalette dark = Kit::darkPalette();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new OnboardingAccessCardFace(this);
    m_card->setPalette(dark); // dark whatever the desktop's scheme
    outer->addWidget(m_card, 0, Qt::AlignCenter);

    auto *stack = new QVBoxLayout(m_card);
    // The padding comes on top of the shadow's room: 50 + 44 = 94 at the sides, 30 + 44 = 74 above
    // and 72 + 44 = 116 below.
    stack->setContentsMargins(accessShadowMargins + QMargins(44, 44, 44, 44));
    stack->setSpacing(26);

    auto *headline = new QVBoxLayout;
    headline->setSpacing(10);
    auto *titleText = new OnboardingAccessTitle(scheduler, m_card);
    m_title = titleText;
    headline->addWidget(titleText, 0, Qt::AlignHCenter);
    m_explanation = Kit::label(QString(), Kit::font(15, QFont::Normal), SemanticColors::secondary(dark), m_card);
    m_explanation->setAlignment(Qt::AlignCenter);
    m_explanation->setWordWrap(true);
    m_explanation->setFixedWidth(int(contentWidth));
    headline->addWidget(m_explanation, 0, Qt::AlignHCenter);
    stack->addLayout(headline);

    // The name is moved because this is its last use, while reduceMotion is passed on unmoved
    // because each row below still needs it.
    m_illustration = new OnboardingSettingsIllustration(permissions.accessibilityGranted.value(),
                                                        std::move(applicationName), scheduler, reduceMotion, m_card);
    stack->addWidget(m_illustration, 0, Qt::AlignHCenter);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(12);
    for (const auto requirement : allPermissionRequirements) {
        auto *row = new OnboardingPermissionRow(requirement, int(contentWidth), scheduler, reduceMotion, m_card);
        // Rows are stored by the requirement's numeric value, so the values must stay below
        // permissionRequirementCount. sync() uses every slot without a null check, so each
        // requirement needs its row.
        m_rows[std::size_t(requirement)] = row;
        rows->addWidget(row, 0, Qt::AlignHCenter);
        // Every row has this button, but setGranted() keeps it hidden for a required permission.
        // All of them lead to the screen recording request, so another optional permission would
        // need a choice here.
        if (auto *turnOn = row->findChild<OnboardingChapterButton *>(QStringLiteral("turnOnButton")))
            onPress(*turnOn, [this] { m_model.grantScreenRecording(); });
    }
    stack->addLayout(rows);

    auto *buttonRow = new QWidget(m_card);
    buttonRow->setFixedWidth(int(contentWidth));
    auto *buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(14);
    m_setUpLater = new OnboardingChapterButton(QStringLiteral("Set Up Later"),
                                               OnboardingChapterButton::Style::borderless, buttonRow);
    m_setUpLater->setObjectName(QStringLiteral("setUpLaterButton"));
    m_setUpLater->setTextColor(SemanticColors::secondary(dark));
    buttons->addWidget(m_setUpLater, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_main = new OnboardingChapterButton(text(m_action), OnboardingChapterButton::Style::borderedProminent, buttonRow);
    m_main->setObjectName(QStringLiteral("mainButton"));
    buttons->addWidget(m_main, 0, Qt::AlignVCenter);
    stack->addWidget(buttonRow, 0, Qt::AlignHCenter);

    onPress(*m_setUpLater, [this] { m_model.exit(false); });
    // The action is read when the button is pressed, so one connection serves all three labels.
    onPress(*m_main, [this] {
        switch (m_action) {
        case MainAction::startPracticing:
            m_model.advance();
            break;
        case MainAction::openSettingsAgain:
            m_model.openAccessibilitySettings();
            break;
        case MainAction::turnOnAccessibility:
            m_model.grantAccessibility();
            break;
        }
    });
    // Must come last, since it touches every widget created above. The empty motion fills in the
    // texts without a fade.
    sync({});
}

QString OnboardingAccessCard::title(bool justGranted)
{
    return justGranted ? QStringLiteral("You’re in.") : QStringLiteral("One switch in the desktop's settings.");
}

QString OnboardingAccessCard::explanation(bool justGranted)
{
    return justGranted ? QStringLiteral("Vorazar can move windows now. Let’s practice.")
                       : QStringLiteral("Vorazar moves windows through Accessibility. The system keeps the switch in "
                                        "your hands, and you can turn it off at any time.");
}

OnboardingAccessCard::MainAction OnboardingAccessCard::mainAction(bool accessibilityGranted, bool waitingForAccess)
{
    // Tested first, so a grant that arrives while the model still reports waiting already gives
    // "Start Practicing".
    if (accessibilityGranted)
        return MainAction::startPracticing;
    if (waitingForAccess)
        return MainAction::openSettingsAgain;
    return MainAction::turnOnAccessibility;
}

QString OnboardingAccessCard::text(MainAction action)
{
    switch (action) {
    case MainAction::startPracticing:
        return QStringLiteral("Start Practicing");
    case MainAction::openSettingsAgain:
        return QStringLiteral("Open the Desktop's Settings Again");
    case MainAction::turnOnAccessibility:
        return QStringLiteral("Turn On Accessibility");
    }
    return {};
}

// Rises on a smoothstep for 0.15 s, then settles on a spring for 0.5 s. At 0.075 s, t is 0.5 and t
// * t * (3 - 2 * t) is 0.5 too, which gives a scale of 1.015.
double OnboardingAccessCard::bounceScale(double elapsed)
{
    // Returns exactly 1 outside the 0.65 s of the bounce, whatever small remainder the spring
    // still has at its end.
    if (elapsed <= 0 || elapsed >= bounceRise + bounceSettle)
        return 1;
    if (elapsed < bounceRise) {
        const double t = elapsed / bounceRise;
        return interpolate(1.0, bouncePeak, t * t * (3 - 2 * t));
    }
    const SpringCurve settle = SpringCurve::fromDurationAndBounce(bounceSettle, 0.3);
    return interpolate(bouncePeak, 1.0, settle.value(elapsed - bounceRise));
}

// Safe to repeat with unchanged state: texts, fade and bounce depend on a change of the model's
// flag, and the rows ignore a state they already have. The motion passed in drives the title's
// fade alone; the bounce has its own timing.
void OnboardingAccessCard::sync(const OnboardingStageMotion &change)
{
    const bool granted = m_permissions.accessibilityGranted.value();
    const bool justGranted = m_model.accessJustGranted.value();
    const PermissionSnapshot snapshot = m_permissions.snapshot();
    const double now = scheduler().mediaTime();

    // The optional is empty before the first call and so differs from both values, which makes the
    // first sync() always fill in the texts.
    if (m_shownJustGranted != justGranted) {
        const bool first = !m_shownJustGranted.has_value();
        m_shownJustGranted = justGranted;
        static_cast<OnboardingAccessTitle *>(m_title)->setText(title(justGranted),
                                                               first ? OnboardingStageMotion{} : change);
        m_explanation->setText(explanation(justGranted));
        // Every change of the flag, either way, bounces the card once.
        if (!first && !reducesMotion()) {
            m_bounceStart = now;
            startTicker(now + bounceRise + bounceSettle);
        }
        // Asked for even without a bounce, because the title can fade on its own. startTicker()
        // keeps whichever end is later.
        startTicker(static_cast<OnboardingAccessTitle *>(m_title)->end());
    }
    for (auto *row : m_rows)
        row->setGranted(snapshot.isGranted(row->requirement()));
    m_illustration->setGranted(granted);

    // The button follows the permission itself, while the headline follows the model's
    // accessJustGranted, so "Start Practicing" can stand under the original headline.
    m_action = mainAction(granted, m_model.isWaitingForAccess.value());
    m_main->setText(text(m_action));
    m_main->setAccessibleName(text(m_action));
    m_main->setButtonStyle(m_action == MainAction::openSettingsAgain
                               ? OnboardingChapterButton::Style::bordered
                               : OnboardingChapterButton::Style::borderedProminent);
    m_main->updateGeometry();
    // Lay the card out now: a new button text or row height must not wait for the next turn.
    m_main->parentWidget()->layout()->activate();
    m_card->layout()->activate();
    layout()->activate();
    // Has to follow the new m_action, because defaultButton() decides by it whether Return does
    // anything.
    updateDefaultAction();
    // Applies the current scale and repaints the title even when no ticker was started.
    frame();
}

QAbstractButton *OnboardingAccessCard::defaultButton() const
{
    return m_action == MainAction::openSettingsAgain ? nullptr : m_main;
}

OnboardingPermissionRow *OnboardingAccessCard::row(PermissionRequirement requirement) const
{
    // Expects a valid requirement, as the array index is not checked.
    return m_rows[std::size_t(requirement)];
}

QString OnboardingAccessCard::titleText() const { return static_cast<OnboardingAccessTitle *>(m_title)->text(); }

QString OnboardingAccessCard::explanationText() const { return m_explanation->text(); }

double OnboardingAccessCard::titleFade() const { return static_cast<OnboardingAccessTitle *>(m_title)->fade(); }

double OnboardingAccessCard::scale() const
{
    // Reduce Motion is asked each time, so turning it on during a bounce puts the card back to 1
    // at the next frame. The start time is never cleared; bounceScale() returns 1 once it is long
    // past.
    if (reducesMotion() || !m_bounceStart)
        return 1;
    return bounceScale(scheduler().mediaTime() - *m_bounceStart);
}

bool OnboardingAccessCard::isBouncing() const
{
    return m_bounceStart && scheduler().mediaTime() < *m_bounceStart + bounceRise + bounceSettle;
}

// Makes sure that frames keep coming until the given media time, with one ticker shared by the
// fade and the bounce.
void OnboardingAccessCard::startTicker(double end)
{
    const double now = scheduler().mediaTime();
    // A running ticker is never shortened: with a bounce ending in 0.65 s, a fade ending in 0.3 s
    // changes nothing. An end that is already past needs no frames.
    if (end <= now || (m_ticker.isRunning() && end <= m_tickerEnd))
        return;
    m_tickerEnd = end;
    m_ticker.start(end - now);
}

void OnboardingAccessCard::frame()
{
    // The scale is applied to the card as a whole; the title needs its own update, since its fade
    // is worked out while painting.
    OnboardingStageLayerEffect::apply(*m_card, {.scale = scale()});
    m_title->update();
}

} // namespace Vorazar
