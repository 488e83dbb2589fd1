/*
 * Paints a miniature application window by hand and turns raw mouse events into callbacks for
 * dragging and activation. The active flag and the palette are resolved into one chrome value,
 * which feeds both the painting and the optional shadow effect, so the two agree. Child widgets
 * that draw nothing carry the title and the content's texts for accessibility, since painted text
 * has no objects of its own. A press records its starting point in stage coordinates, and moves
 * and the release are judged against that point until the button comes up.
 */
#include "Features/Onboarding/Views/OnboardingSampleWindowView.h"

#include "Features/Onboarding/Views/OnboardingSampleContent.h"
#include "Features/Onboarding/Views/OnboardingStageCoordinateSpace.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

namespace Vorazar {

namespace Kit = OnboardingDrawingKit;

// The title bar's place in the accessibility tree: a header announcing the app's title. It takes
// no pointer events; the window handles them.
class OnboardingSampleTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingSampleTitleBar(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

// One text of the content, for accessibility only: the content itself is painted.
class OnboardingSampleTextItem : public QWidget {
    Q_OBJECT
public:
    OnboardingSampleTextItem(const QString &text, QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(text);
        resize(0, 0);
    }
};

namespace {

// Qt offers each object to the installed factories; returning null leaves it to the others and to
// Qt's default. The class name goes unused because the casts already tell the types apart.
QAccessibleInterface *sampleTitleBarAccessible(const QString &, QObject *object)
{
    // The casts work only because both classes declare Q_OBJECT; the .moc include at the end
    // supplies their meta-objects.
    if (auto *bar = qobject_cast<OnboardingSampleTitleBar *>(object))
        return new QAccessibleWidget(bar, QAccessible::Heading);
    if (auto *text = qobject_cast<OnboardingSampleTextItem *>(object))
        return new QAccessibleWidget(text, QAccessible::StaticText);
    return nullptr;
}

} // namespace

OnboardingSampleWindowChrome OnboardingSampleWindowChrome::forState(bool isActive, const QPalette &palette)
{
    OnboardingSampleWindowChrome chrome;
    if (isActive) {
        for (Kit::NamedColor color : {Kit::NamedColor::red, Kit::NamedColor::yellow, Kit::NamedColor::green})
            chrome.dots.append(SemanticColors::withOpacity(Kit::namedColor(color, palette), 0.9));
        chrome.title = SemanticColors::primary(palette);
        chrome.border = SemanticColors::withOpacity(Qt::white, 0.22);
        // The offset is the same in both states, so activation changes only strength and spread:
        // 0.38 at radius 28 against 0.20 at radius 14.
        chrome.shadow = {SemanticColors::withOpacity(Qt::black, 0.38), 28, QPointF(0, 12)};
    } else {
        const QColor dot = SemanticColors::withOpacity(SemanticColors::secondary(palette), 0.35);
        chrome.dots = {dot, dot, dot};
        chrome.title = SemanticColors::secondary(palette);
        chrome.border = SemanticColors::withOpacity(Qt::white, 0.10);
        chrome.shadow = {SemanticColors::withOpacity(Qt::black, 0.20), 14, QPointF(0, 12)};
    }
    return chrome;
}

// The factory is installed before the names are set, because Qt keeps the first accessible
// interface it creates for an object. The text items need no member: as children they are deleted
// with the window.
OnboardingSampleWindowView::OnboardingSampleWindowView(OnboardingSampleApp app, bool isActive, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_isActive(isActive)
    , m_titleBar(new OnboardingSampleTitleBar(this))
{
    // Adding the same factory again is a no-op.
    QAccessible::installFactory(sampleTitleBarAccessible);
    setAccessibleName(title(app) + QStringLiteral(" practice window"));
    m_titleBar->setAccessibleName(title(app));
    // Set here as well as in resizeEvent, so the bar has a place before the first resize event
    // arrives.
    m_titleBar->setGeometry(0, 0, width(), int(titleBarHeight));
    for (const QString &text : OnboardingSampleContent::texts(app))
        new OnboardingSampleTextItem(text, this);
    applyChrome();
}

// Safe to call on each stage update: an unchanged state neither replaces the shadow effect nor
// repaints.
void OnboardingSampleWindowView::setActive(bool isActive)
{
    if (m_isActive == isActive)
        return;
    m_isActive = isActive;
    applyChrome();
    update();
}

// Computed afresh on each call and never cached, so it cannot fall behind the palette or the
// active flag.
OnboardingSampleWindowChrome OnboardingSampleWindowView::chrome() const
{
    return OnboardingSampleWindowChrome::forState(m_isActive, palette());
}

QWidget *OnboardingSampleWindowView::titleBar() const { return m_titleBar; }

void OnboardingSampleWindowView::setShadowEffectEnabled(bool enabled)
{
    if (m_shadowEffectEnabled == enabled)
        return;
    m_shadowEffectEnabled = enabled;
    // Passing null makes Qt delete the installed effect. applyChrome then does nothing while the
    // flag is off, and installs the effect again when it is on.
    if (!enabled)
        setGraphicsEffect(nullptr);
    applyChrome();
}

void OnboardingSampleWindowView::applyChrome()
{
    if (m_shadowEffectEnabled)
        Kit::applyShadow(*this, chrome().shadow);
}

// Only the effect needs handing over again here; paintEvent reads the palette on each repaint.
void OnboardingSampleWindowView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        applyChrome();
    QWidget::changeEvent(event);
}

void OnboardingSampleWindowView::resizeEvent(QResizeEvent *event)
{
    m_titleBar->setGeometry(0, 0, width(), int(titleBarHeight));
    QWidget::resizeEvent(event);
}

void OnboardingSampleWindowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPalette &pal = palette();
    const OnboardingSampleWindowChrome look = chrome();

    painter.save();
    // The clip holds until restore, so background, content and bar all share the rounded corners.
    // The border is drawn after restore, otherwise the clip would cut into its antialiased edge.
    painter.setClipPath(ContinuousCornerPath::roundedRect(bounds, cornerRadius));
    painter.fillRect(bounds, SemanticColors::windowBackground(pal));

    // Content below the bar, anchored at its top-left corner.
    const QRectF contentRect(0, titleBarHeight, bounds.width(), std::max(bounds.height() - titleBarHeight, 0.0));
    // A window shorter than the bar gets a content rectangle of height 0, not a negative one.
    OnboardingSampleContent::paint(painter, contentRect, m_app, pal);

    // Title bar: dots, the centred label, a divider along the bottom.
    const QRectF bar(0, 0, bounds.width(), titleBarHeight);
    painter.fillRect(bar, Kit::barMaterial(pal));
    painter.fillRect(QRectF(0, titleBarHeight - 1, bounds.width(), 1),
                     SemanticColors::withOpacity(Kit::divider(pal), 0.6));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < look.dots.size(); ++i) {
        painter.setBrush(look.dots[i]);
        // The dots start at 14, 34 and 54, so the last one ends at 66, which is the 14 + 52
        // reserved for them below.
        painter.drawEllipse(QRectF(14 + i * 20, (titleBarHeight - 12) / 2, 12, 12));
    }
    const QFont font = Kit::font(13, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double symbol = 14;
    // The dots' 74 units are kept free on both sides, so the label can be centred without touching
    // them. A window 400 wide leaves 252, of which 232 go to the text after the symbol and its
    // gap.
    const double labelRoom = std::max(bounds.width() - 2 * (14 + 52 + 8), 0.0);
    const QString text = metrics.elidedText(title(m_app), Qt::ElideRight, std::max(labelRoom - symbol - 6, 0.0));
    // Measured from the elided text, so symbol and text are centred together as one group.
    const double labelWidth = std::min(symbol + 6 + metrics.horizontalAdvance(text), labelRoom);
    const double labelLeft = bounds.center().x() - labelWidth / 2;
    Kit::drawSymbol(painter, systemImage(m_app), QPointF(labelLeft, (titleBarHeight - symbol) / 2), symbol, look.title);
    painter.setFont(font);
    painter.setPen(look.title);
    painter.drawText(QRectF(labelLeft + symbol + 6, 0, std::max(labelWidth - symbol - 6, 0.0), titleBarHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();

    painter.setPen(QPen(look.border, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousCornerPath::roundedBorder(bounds, cornerRadius, 1));
}

// mapTo accepts only a real ancestor, which this walk guarantees. A window without a parent is its
// own top level and needs no mapping.
QPointF OnboardingSampleWindowView::stagePoint(const QPointF &local) const
{
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (ancestor->objectName() == QLatin1String(onboardingStageCoordinateSpace))
            return mapTo(ancestor, local);
    }
    const QWidget *top = window();
    return top == this ? local : mapTo(top, local);
}

void OnboardingSampleWindowView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    // Decided once at the press, so a drag that leaves the bar goes on, and one begun in the
    // content never becomes a window drag.
    m_pressInTitleBar = event->position().y() < titleBarHeight;
    m_dragging = false;
    m_tapCancelled = false;
    m_pressStage = stagePoint(event->position());
    event->accept();
}

// Two thresholds apply. Past the platform's drag distance the click is lost anywhere; in the title
// bar a drag, and the loss of the click, already begin at 1. With a platform distance of 10, a
// move of 5 in the content still activates on release.
void OnboardingSampleWindowView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF location = stagePoint(event->position());
    const double distance = QLineF(m_pressStage, location).length();
    if (distance > QGuiApplication::styleHints()->startDragDistance())
        m_tapCancelled = true;
    if (!m_pressInTitleBar)
        return;
    if (!m_dragging && distance >= minimumDragDistance) {
        m_dragging = true;
        m_tapCancelled = true;
    }
    // Also runs for the move that started the drag, so the first callback already carries the full
    // offset from the press.
    if (m_dragging && onDragChanged)
        onDragChanged(location, m_pressStage);
}

void OnboardingSampleWindowView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    // Cleared before the callbacks run, so the gesture is over by the time they act. A finished
    // drag returns early and never counts as a click.
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        if (onDragEnded)
            onDragEnded(stagePoint(event->position()));
        return;
    }
    if (!m_tapCancelled && onActivate)
        onActivate();
}

} // namespace Vorazar

#include "OnboardingSampleWindowView.moc"
