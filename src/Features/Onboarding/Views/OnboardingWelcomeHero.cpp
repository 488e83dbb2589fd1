/*
 * Draws the welcome screen and plays its entrance from a single animated value. The first show
 * event sets that value moving from 0 to 1 and starts a ticker. Each tick runs frame(), which
 * turns the value into the icon's scale and opacity, the text's offset and opacity, and the
 * buttons' opacity. The shadow is an image rendered once from the children in their final look,
 * and paintEvent() only fades it with the same value. Any code that puts the children in their
 * final look must call frame() afterwards to bring back the current one.
 */
#include "Features/Onboarding/Views/OnboardingWelcomeHero.h"

#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"
#include "Features/Onboarding/Views/OnboardingStageMenuBar.h"
#include "Shared/Interface/SemanticColors.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace Kit = OnboardingDrawingKit;

namespace {

// The application's icon at the hero's size, scaled about its centre and faded as the reveal
// asks; it casts its own shadow.
class OnboardingWelcomeIcon : public QWidget {
public:
    explicit OnboardingWelcomeIcon(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(int(OnboardingWelcomeHero::iconSide), int(OnboardingWelcomeHero::iconSide));
        // Clicks pass through the icon to whatever lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setLook(double scale, double opacity)
    {
        // The ticker may ask for the same look many times, so an unchanged one costs no repaint.
        if (scale == m_scale && opacity == m_opacity)
            return;
        m_scale = scale;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_opacity <= 0)
            return;
        // The image is kept until the widget's pixel ratio changes, for instance on a move to
        // another screen; then it is made again at the new ratio.
        if (m_image.isNull() || m_image.devicePixelRatio() != devicePixelRatioF())
            m_image = OnboardingStageMenuBar::applicationIcon(width(), devicePixelRatioF());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(std::min(m_opacity, 1.0));
        const QPointF centre = QRectF(rect()).center();
        // The last transform applies first: the centre moves to the origin, the scale is applied,
        // and the centre moves back. At scale 0.6 the 128-point square covers 76.8 points, from
        // 25.6 to 102.4 on both axes.
        painter.translate(centre);
        painter.scale(m_scale, m_scale);
        painter.translate(-centre);
        painter.drawImage(QRectF(rect()), m_image);
    }

private:
    double m_scale = 1;
    double m_opacity = 1;
    QImage m_image;
};

QLabel *welcomeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = Kit::label(text, font, color, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The model and the scheduler are held by reference, so both must outlive the screen. The ticker's
// callback uses the other members.
OnboardingWelcomeHero::OnboardingWelcomeHero(OnboardingStageModel &model, Scheduler &scheduler,
                                             std::function<bool()> reduceMotion, QWidget *parent)
    : OnboardingChapterScreen(scheduler, std::move(reduceMotion), parent)
    , m_model(model)
    , m_ticker(scheduler, [this] { frame(); })
{
    setObjectName(QStringLiteral("welcomeHero"));
    // Must come before the frame() call at the end, which gives the new children their hidden
    // look.
    m_reveal.jump(0);

    auto *outer = new QVBoxLayout(this);
    // The stack's shadow needs room of its own: 20 here and 40 inside make the 60-point margin.
    outer->setContentsMargins(20, 20, 20, 20);
    auto *stack = new QWidget(this);
    m_stack = stack;
    outer->addWidget(stack, 0, Qt::AlignCenter);
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(28);

    m_icon = new OnboardingWelcomeIcon(stack);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);

    m_text = new QWidget(stack);
    // Both labels wrap within this width.
    m_text->setMaximumWidth(900);
    auto *texts = new QVBoxLayout(m_text);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(14);
    m_title = welcomeLabel(title(), Kit::font(64, QFont::Bold, Kit::FontDesign::rounded), Qt::white, m_text);
    m_title->setAccessibleName(title());
    texts->addWidget(m_title);
    m_subtitle =
        welcomeLabel(subtitle(), Kit::font(17, QFont::Normal), SemanticColors::withOpacity(Qt::white, 0.75), m_text);
    texts->addWidget(m_subtitle);
    column->addWidget(m_text, 0, Qt::AlignHCenter);

    m_buttons = new QWidget(stack);
    auto *buttons = new QVBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(14);
    m_letsGo = new OnboardingChapterButton(QStringLiteral("Let’s Go"),
                                           OnboardingChapterButton::Style::borderedProminent, m_buttons);
    m_letsGo->setObjectName(QStringLiteral("letsGoButton"));
    m_letsGo->setTrailingSymbol(QStringLiteral("arrow.right"));
    m_letsGo->setFont(Kit::font(15, QFont::DemiBold));
    m_letsGo->setLabelFrame(QSizeF(240, 34));
    buttons->addWidget(m_letsGo, 0, Qt::AlignHCenter);
    m_setUpLater = new OnboardingChapterButton(QStringLiteral("Set Up Later"),
                                               OnboardingChapterButton::Style::borderless, m_buttons);
    m_setUpLater->setObjectName(QStringLiteral("setUpLaterButton"));
    m_setUpLater->setTextColor(SemanticColors::withOpacity(Qt::white, 0.7));
    buttons->addWidget(m_setUpLater, 0, Qt::AlignHCenter);
    column->addWidget(m_buttons, 0, Qt::AlignHCenter);

    onPress(*m_letsGo, [this] { m_model.advance(); });
    onPress(*m_setUpLater, [this] { m_model.exit(false); });
    frame();
}

QString OnboardingWelcomeHero::title() { return QStringLiteral("Try Vorazar."); }

QString OnboardingWelcomeHero::subtitle() { return QStringLiteral("Practice with sample windows. Yours stay put."); }

// The change passed in is not used: what is drawn depends only on this screen's own reveal.
void OnboardingWelcomeHero::sync(const OnboardingStageMotion &) { frame(); }

QAbstractButton *OnboardingWelcomeHero::defaultButton() const { return m_letsGo; }

// Values below 0 are cut off, but values above 1 are kept, so a spring that overshoots can carry
// the scale and the offset past their resting values. Opacities are capped at 1 where they are
// applied.
double OnboardingWelcomeHero::revealProgress() const { return std::max(0.0, m_reveal.value(scheduler().mediaTime())); }

double OnboardingWelcomeHero::iconScale() const
{
    return reducesMotion() ? 1 : interpolate(hiddenIconScale, 1.0, revealProgress());
}

double OnboardingWelcomeHero::textOffset() const
{
    return reducesMotion() ? 0 : interpolate(hiddenTextOffset, 0.0, revealProgress());
}

void OnboardingWelcomeHero::showEvent(QShowEvent *event)
{
    OnboardingChapterScreen::showEvent(event);
    // A resize while hidden dropped the shadow, so a screen that comes back after its reveal needs
    // a new one.
    if (m_shadow.isNull() && m_revealed)
        rebuildShadow();
    if (m_revealed)
        return;
    // Everything that depends on the reveal moves in this one change.
    m_revealed = true;
    // Done while the reveal still stands at 0, so the frame() call inside leaves the content
    // hidden.
    rebuildShadow();
    // Read after the shadow is built, so the time spent rendering and blurring is not taken from
    // the animation.
    const double now = scheduler().mediaTime();
    const OnboardingStageMotion reveal = reducesMotion()
        ? OnboardingStageMotion{OnboardingTransaction::easeOut(0.2), now, 0}
        : OnboardingStageMotion{OnboardingTransaction::spring(0.9, 0.8), now, revealDelay};
    m_reveal.set(1, reveal, now);
    // The ticker runs only for the time left until the motion ends.
    m_ticker.start(reveal.end() - now);
    frame();
}

void OnboardingWelcomeHero::resizeEvent(QResizeEvent *event)
{
    OnboardingChapterScreen::resizeEvent(event);
    // A hidden screen only drops its outdated image; showEvent() builds the next one when it is
    // needed.
    if (isVisible())
        rebuildShadow();
    else
        m_shadow = {};
}

void OnboardingWelcomeHero::rebuildShadow()
{
    // Pending layout changes are applied first, because the stack's size and the children's
    // positions are read below.
    layout()->activate();
    if (m_stack->size().isEmpty())
        return;
    // The content at rest, drawn once: its shadows are blurred once and only faded afterwards.
    static_cast<OnboardingWelcomeIcon *>(m_icon)->setLook(1, 1);
    // The default effect replaces the reveal's opacity and offset, which would otherwise be
    // rendered into the shadow.
    OnboardingStageLayerEffect::apply(*m_text, {});
    OnboardingStageLayerEffect::apply(*m_buttons, {});
    QImage content(m_stack->size(), QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    // Only the children are drawn, without the stack's own background, so the shadow follows the
    // icon, the letters and the buttons and not a rectangle.
    m_stack->render(&content, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage icon(m_stack->size(), QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    // The icon is rendered a second time on its own, at its place in the stack, because it casts a
    // separate shadow besides the one of the whole content.
    m_icon->render(&icon, m_icon->pos(), QRegion(), QWidget::DrawChildren);
    // Brings back the look the reveal has reached. The final look above is set and replaced within
    // this one call, so it is not painted on screen.
    frame();

    m_shadow = QImage(m_stack->size(), QImage::Format_ARGB32_Premultiplied);
    m_shadow.fill(Qt::transparent);
    QPainter painter(&m_shadow);
    // The icon's shadow falls 12 points below the icon; the content's shadow is drawn over it
    // without a shift.
    painter.drawImage(QPointF(0, 12), Kit::shadowImage(std::move(icon), {QColor::fromRgbF(0, 0, 0, 0.4f), 24, {}}));
    painter.drawImage(QPointF(0, 0), Kit::shadowImage(std::move(content), {QColor::fromRgbF(0, 0, 0, 0.35f), 40, {}}));
    update();
}

void OnboardingWelcomeHero::paintEvent(QPaintEvent *)
{
    if (m_shadow.isNull())
        return;
    QPainter painter(this);
    painter.setOpacity(std::clamp(revealProgress(), 0.0, 1.0));
    // The image has the stack's size, so the stack's position lines it up. A parent paints before
    // its children, which puts the shadow beneath them.
    painter.drawImage(m_stack->pos(), m_shadow);
}

void OnboardingWelcomeHero::frame()
{
    // The cast holds because the constructor is the only place that sets m_icon, and it creates
    // this class.
    static_cast<OnboardingWelcomeIcon *>(m_icon)->setLook(iconScale(), iconOpacity());
    OnboardingStageLayerEffect::apply(*m_text, {.opacity = std::min(textOpacity(), 1.0), .offset = {0, textOffset()}});
    OnboardingStageLayerEffect::apply(*m_buttons, {.opacity = std::min(buttonsOpacity(), 1.0)});
    update(); // the shadow fades with the content
}

} // namespace Vorazar
