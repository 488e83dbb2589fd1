/*
 * Builds and paints the widgets that lie over the practice stage: a switcher panel, a pause card,
 * a demonstration pointer and a highlight for a title bar. The switcher and the pause card hold
 * references to data owned elsewhere, which must outlive them, and they follow it only when their
 * owner calls sync(). User input leaves them through the switcher's callbacks or as direct calls
 * on the stage model. The pointer and the highlight work out their geometry from their own size
 * and let mouse events through to what lies beneath; the highlight's pulse is switched by its show
 * and hide events.
 */
#include "Features/Onboarding/Views/OnboardingCoachingOverlays.h"

#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Views/OnboardingChapterButton.h"
#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Features/WindowSwitcher/WindowSwitcherLayout.h"
#include "Preferences/PermissionService.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPathStroker>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

namespace OverlayKit = OnboardingDrawingKit;

// The pause card's symbol.
class OnboardingPauseSymbol : public QWidget {
public:
    explicit OnboardingPauseSymbol(QWidget *parent)
        : QWidget(parent)
    {
        // The same 54 as the symbol size in paintEvent, so the symbol drawn from the origin fills
        // the widget exactly. Change both together.
        setFixedSize(54, 54);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        OverlayKit::drawSymbol(painter, QStringLiteral("pause.circle.fill"), QPointF(0, 0), 54,
                               SemanticColors::withOpacity(Qt::white, 0.9));
    }
};

} // namespace

// --- switcher ---

OnboardingSwitcherOverlay::OnboardingSwitcherOverlay(WindowListOverlayModel &list, PreferencesStore &preferences,
                                                     SwitcherCardEnvironment cards, Callback select, Callback activate,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_list(list)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // This has to happen before `cards` is moved into the panel below. Only the address is stored,
    // so the preferences must stay alive as long as the panel uses them.
    cards.preferences = &preferences;
    WindowSwitcherView::Callbacks callbacks{
        .select =
            [select = std::move(select)](const WindowDescriptor &window) {
                // Calling an empty std::function throws, so a caller may leave out either callback
                // and the event is simply dropped. Only the window's id is passed on.
                if (select)
                    select(window.id);
            },
        .activate =
            [activate = std::move(activate)](const WindowDescriptor &window) {
                if (activate)
                    activate(window.id);
            },
        .close = [](const WindowDescriptor &) {},
    };
    // The panel becomes a child of the overlay, which therefore deletes it. Closing does nothing
    // here, since the close callback above is empty.
    m_panel = new WindowSwitcherView(
        list, preferences, std::move(callbacks), std::move(cards), [](const WindowDescriptor &) { return false; },
        this);
    OverlayKit::applyShadow(*m_panel, {QColor(0, 0, 0, 77), 22, {0, 12}});
    placePanel();
}

// The panel keeps a fixed height and sits shadowMargin (40) below the top edge. For example, an
// overlay 1000 wide with a panel width of 600 puts the panel's left edge at 200.
QRectF OnboardingSwitcherOverlay::panelRect() const
{
    const double panelWidth = WindowSwitcherLayout::panelWidth(m_list.windows.value().size(), visibleWidth());
    return QRectF((width() - panelWidth) / 2, shadowMargin, panelWidth, WindowSwitcherLayout::panelHeight);
}

// The width hint depends on the overlay's current width as well as on the number of windows,
// because the width rule is given visibleWidth(). The height is the panel's plus 40 above and 40
// below.
QSize OnboardingSwitcherOverlay::sizeHint() const
{
    const double panelWidth = WindowSwitcherLayout::panelWidth(m_list.windows.value().size(), visibleWidth());
    return QSize(int(std::ceil(panelWidth)), int(WindowSwitcherLayout::panelHeight + 2 * shadowMargin));
}

// The list is not observed here, so call this after its windows change. The panel is placed within
// the present size, then updateGeometry() makes a surrounding layout read the new size hint; a
// resize that follows places the panel again.
void OnboardingSwitcherOverlay::sync()
{
    placePanel();
    updateGeometry();
}

void OnboardingSwitcherOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

void OnboardingSwitcherOverlay::placePanel()
{
    // Rounds outwards to whole pixels, so a fractional left edge or width never makes the panel
    // smaller than its computed rectangle.
    const QRect geometry = panelRect().toAlignedRect();
    if (m_panel->geometry() != geometry)
        m_panel->setGeometry(geometry);
}

// --- pause card ---

OnboardingPauseOverlay::OnboardingPauseOverlay(OnboardingStageModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Set before the labels are made, because the secondary text colour below is read from this
    // palette.
    setPalette(OverlayKit::darkPalette());
    setFocusPolicy(Qt::StrongFocus);

    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(22);
    stack->setContentsMargins(44, 44, 44, 44);
    stack->addWidget(new OnboardingPauseSymbol(this), 0, Qt::AlignHCenter);
    stack->addWidget(OverlayKit::label(QStringLiteral("Paused"),
                                       OverlayKit::font(40, QFont::Bold, OverlayKit::FontDesign::rounded), Qt::white,
                                       Qt::AlignCenter, this));
    stack->addWidget(OverlayKit::label(
        QStringLiteral("Your real windows haven\u2019t moved. Everything here is practice."),
        OverlayKit::font(OverlayKit::TextStyle::title), SemanticColors::secondary(palette()), Qt::AlignCenter, this));

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    auto make = [this, buttons](const QString &title, OnboardingChapterButton::Style style) {
        auto *button = new OnboardingChapterButton(title, style, this);
        button->setLabelFrame(QSizeF(buttonWidth, 0));
        buttons->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    m_resume = make(QStringLiteral("Resume"), OnboardingChapterButton::Style::borderedProminent);
    m_skipChapter = make(QStringLiteral("Skip to Next Chapter"), OnboardingChapterButton::Style::bordered);
    m_leave = make(QStringLiteral("Leave the Guide"), OnboardingChapterButton::Style::bordered);
    stack->addLayout(buttons);

    QObject::connect(m_resume, &QAbstractButton::clicked, this, [this] { m_model.resume(); });
    QObject::connect(m_skipChapter, &QAbstractButton::clicked, this, [this] { m_model.skipLesson(); });
    QObject::connect(m_leave, &QAbstractButton::clicked, this, [this] { m_model.exit(false); });

    // Return and the keypad's Enter resume while the stage window is active.
    m_returnKey = new QShortcut(this);
    // With the window context the keys work wherever the focus is in the active window, not just
    // on this card. The shortcut starts disabled and waits for setCurrent(true).
    m_returnKey->setKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_returnKey->setContext(Qt::WindowShortcut);
    m_returnKey->setEnabled(false);
    // Goes through the button's click, so the keyboard takes the same path to the model as the
    // mouse.
    QObject::connect(m_returnKey, &QShortcut::activated, this, [this] { m_resume->click(); });

    // Must come after the buttons exist, since it sets the visibility of one and the text of
    // another.
    sync();
}

void OnboardingPauseOverlay::sync()
{
    m_skipChapter->setVisible(isLesson(m_model.step()));
    m_leave->setText(m_model.snapshot().canRunCoreFeatures() ? QStringLiteral("Leave the Guide")
                                                             : QStringLiteral("Set Up Later"));
}

// Switches the window-wide shortcut only; sync() never touches it, so the owner has to call this
// when the card comes and goes.
void OnboardingPauseOverlay::setCurrent(bool current) { m_returnKey->setEnabled(current); }

OnboardingChapterButton *OnboardingPauseOverlay::skipChapterButton() const
{
    // isVisibleTo() tells whether the button would show if the card did, so the answer is right
    // even while the card itself is hidden. isVisible() would be false then.
    return m_skipChapter->isVisibleTo(this) ? m_skipChapter : nullptr;
}

QList<OnboardingChapterButton *> OnboardingPauseOverlay::buttons() const
{
    QList<OnboardingChapterButton *> shown;
    for (auto *button : {m_resume, m_skipChapter, m_leave}) {
        if (button->isVisibleTo(this))
            shown.append(button);
    }
    return shown;
}

void OnboardingPauseOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = ContinuousCornerPath::roundedRect(QRectF(rect()), 32);
    painter.fillPath(shape, QColor(30, 30, 32, 242)); // the thickest material, dark
}

// Serves Return and Enter when the card has the focus and the shortcut has not taken the key. A
// key the shortcut handles is not delivered here as well, so Resume is not clicked twice.
void OnboardingPauseOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_resume->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- demonstration pointer ---

OnboardingDemoPointer::OnboardingDemoPointer(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize OnboardingDemoPointer::sizeHint() const
{
    // The image in the middle, with room for the halo on its top left and the shadow.
    const int side = int(2 * haloShift + symbolSize);
    // Gives 2 * 14 + 30 = 58 on each side, which puts the image at (14, 14).
    return QSize(side, side);
}

QRectF OnboardingDemoPointer::imageRect() const
{
    return QRectF((width() - symbolSize) / 2, (height() - symbolSize) / 2, symbolSize, symbolSize);
}

// At the hinted size of 58 the tip is at (14 + 8.4, 14 + 2.4) = (22.4, 16.4). To point at a spot
// on the stage, align this point with it, not the widget's corner or centre.
QPointF OnboardingDemoPointer::tip() const
{
    // Where our arrow glyph points, in its square.
    return imageRect().topLeft() + QPointF(0.28 * symbolSize, 0.08 * symbolSize);
}

QRectF OnboardingDemoPointer::haloRect() const
{
    return QRectF(tip() - QPointF(haloSize / 2, haloSize / 2), QSizeF(haloSize, haloSize));
}

void OnboardingDemoPointer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF image = imageRect();
    const QString arrow = QStringLiteral("cursorarrow");

    // The rim: the arrow in white, spread a little in every direction (the heaviest weight).
    const qreal ratio = std::max<qreal>(devicePixelRatioF(), 1.0);
    // The image is allocated in device pixels but carries the ratio, so the drawing below keeps
    // using widget coordinates and stays sharp on high-density screens.
    QImage rim(QSize(width(), height()) * ratio, QImage::Format_ARGB32_Premultiplied);
    rim.setDevicePixelRatio(ratio);
    rim.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is read for the shadow.
        QPainter rimPainter(&rim);
        rimPainter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int dx = -2; dx <= 2; ++dx) {
            for (int dy = -2; dy <= 2; ++dy) {
                // Leaves out just the four corners of the 5 by 5 grid (4 + 4 = 8), so 21 white
                // copies make a rounded rim. The farthest reach 2 * 0.75 = 1.5 along an axis.
                if (dx * dx + dy * dy <= 5)
                    OverlayKit::drawSymbol(rimPainter, arrow, image.topLeft() + QPointF(dx * 0.75, dy * 0.75),
                                           symbolSize, Qt::white);
            }
        }
        // Drawn after the white copies, which would otherwise cover it.
        OverlayKit::drawSymbol(rimPainter, arrow, image.topLeft(), symbolSize, Qt::black);
    }
    // The pair's shadow, then the pair.
    const OverlayKit::Shadow shadow{QColor(0, 0, 0, 89), 4, {0, 2}};
    // Cast from the finished rim image, so the shadow follows the white outline and not just the
    // black arrow. The offset is added when the shadow is drawn.
    const QImage cast = OverlayKit::shadowImage(rim, shadow);
    painter.drawImage(QRectF(QPointF(0, 0) + shadow.offset, QSizeF(size())), cast);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size())), rim);

    painter.setPen(Qt::NoPen);
    painter.setBrush(SemanticColors::withOpacity(SemanticColors::accent(palette()), 0.35));
    painter.drawEllipse(haloRect());
}

// --- title-bar highlight ---

OnboardingTitleBarHighlight::OnboardingTitleBarHighlight(Scheduler &scheduler, std::function<bool()> reduceMotion,
                                                         QWidget *parent)
    : QWidget(parent)
    , m_pulse(*this, scheduler, std::move(reduceMotion))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString()); // hidden from accessibility
}

// Symbol and text share a line: the symbol is a square as high as the font, followed by a gap of
// 4. Padding is 9 at each side and 4 above and below. With a font height of 16 and text 60 wide,
// the content is 80 by 16 and the capsule 98 by 24; in a 300 by 40 widget it starts at (192, 8).
QRectF OnboardingTitleBarHighlight::tagRect() const
{
    const QFont font = OverlayKit::font(OverlayKit::TextStyle::caption, QFont::Bold);
    const QFontMetricsF metrics(font);
    const double symbol = metrics.height();
    const QSizeF content(symbol + 4 + metrics.horizontalAdvance(tagText()), metrics.height());
    const QSizeF capsule(content.width() + 18, content.height() + 8);
    return QRectF(width() - 10 - capsule.width(), (height() - capsule.height()) / 2, capsule.width(), capsule.height());
}

void OnboardingTitleBarHighlight::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = SemanticColors::accent(palette());

    // The border lies inside the frame; its glow spreads on both sides of it.
    const QRectF inner = QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    // A pen straddles its path, so the path is inset by half the line (1.5) and its radius reduced
    // as much, to 12.5. The outer edge then meets the widget's bounds with the full radius of 14.
    const QPainterPath frame = ContinuousCornerPath::roundedRect(inner, cornerRadius - lineWidth / 2);
    QPainterPathStroker stroker;
    stroker.setWidth(lineWidth);
    // The stroke is turned into an outline first, so the glow comes from the ring and not from a
    // filled rectangle.
    OverlayKit::paintShadow(painter, stroker.createStroke(frame), {SemanticColors::withOpacity(accent, 0.7), 10, {}});
    painter.setPen(QPen(accent, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);

    const QRectF tag = tagRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(tag, tag.height() / 2, tag.height() / 2);
    const QFont font = OverlayKit::font(OverlayKit::TextStyle::caption, QFont::Bold);
    const QFontMetricsF metrics(font);
    const double symbol = metrics.height();
    OverlayKit::drawSymbol(painter, QStringLiteral("hand.point.up.left.fill"), tag.topLeft() + QPointF(9, 4), symbol,
                           Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The offsets 9, 4 and the symbol's width repeat those in tagRect(), as does the font; a
    // change there has to be made here too. The extra 1 in width leaves room for rounding, as
    // drawText clips to its rectangle.
    painter.drawText(
        QRectF(tag.left() + 9 + symbol + 4, tag.top() + 4, metrics.horizontalAdvance(tagText()) + 1, metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, tagText());
}

// Qt also sends show and hide events when an ancestor is shown or hidden, so the pulse stops with
// the whole stage and needs no call from the owner.
void OnboardingTitleBarHighlight::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_pulse.setActive(true);
}

void OnboardingTitleBarHighlight::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_pulse.setActive(false);
}

} // namespace Vorazar
