#include "Features/DockPreviews/Views/DockPreviewCard.h"

#include "Core/Capture/WindowThumbnailPresentation.h"
#include "Core/Previews/WindowCardParts.h"
#include "Features/DockPreviews/Views/DockPreviewViewport.h"
#include "Shared/DevicePixels.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace Vorazar {

DockPreviewCard::DockPreviewCard(const DockPreviewCardEnvironment &environment,
                                 std::weak_ptr<DockPreviewViewport> viewport, QString windowID, Actions actions,
                                 QWidget *parent)
    : WindowCard(
        environment.scheduler, [&environment] { return environment.motionReduced(); }, parent)
    , m_environment(environment)
    , m_viewport(std::move(viewport))
    , m_windowID(std::move(windowID))
    , m_actions(std::move(actions))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    moveTo(QPointF());
    if (m_environment.scheduler) {
        m_slideTicker = std::make_unique<AnimationTicker>(*m_environment.scheduler, [this] {
            const double t = std::clamp(m_slideTicker->elapsed() / presenceDuration, 0.0, 1.0);
            const double progress = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
            moveTo(m_slideFrom + (QPointF(m_slideTarget) - m_slideFrom) * progress);
        });
    }
    if (const auto viewportNow = m_viewport.lock())
        viewportNow->registerCard(this, m_windowID);
}

DockPreviewCard::~DockPreviewCard()
{
    if (const auto viewportNow = m_viewport.lock())
        viewportNow->unregisterCard(this, m_windowID);
}

void DockPreviewCard::setContent(DockPreviewCardContent content)
{
    m_content = std::move(content);
    if (!closable())
        m_press = m_press == Press::close ? Press::none : m_press;
    update();
}

void DockPreviewCard::placeAt(QPoint target, bool animate)
{
    const bool gliding = m_slideTicker && m_slideTicker->isRunning();
    if (m_placed && target == m_slideTarget) {
        if (!gliding)
            moveTo(target); // the same points; the ratio may have changed
        return;
    }
    const bool glide = animate && m_placed && !m_environment.motionReduced();
    m_placed = true;
    m_slideTarget = target;
    if (!glide) {
        if (m_slideTicker)
            m_slideTicker->stop();
        moveTo(target);
        return;
    }
    m_slideFrom = QPointF(pos()) * rootScale();
    m_slideTicker->start(presenceDuration);
}

void DockPreviewCard::moveTo(QPointF point)
{
    const QRect geometry = logicalFromRoot(QRectF(point, QSizeF(width, height)), rootScale());
    if (geometry != this->geometry())
        setGeometry(geometry);
}

void DockPreviewCard::appear() { fadeIn(presenceDuration); }

void DockPreviewCard::leave()
{
    if (!isLeaving())
        fadeOut(presence(), presenceDuration);
}

double DockPreviewCard::presenceCurve(double elapsed) const
{
    const double t = std::clamp(elapsed / presenceDuration, 0.0, 1.0);
    return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
}

bool DockPreviewCard::closable() const { return m_content.canClose.value_or(m_content.descriptor.canClose()); }

QRectF DockPreviewCard::buttonRect() const { return QRectF(0, verticalPadding, width, height - 2 * verticalPadding); }

QRectF DockPreviewCard::previewRect() const { return QRectF(0, verticalPadding, width, previewHeight); }

QRectF DockPreviewCard::titleRect() const
{
    const double top = previewRect().bottom() + titleSpacing;
    const double bottom = buttonRect().bottom() - titleBottomPadding;
    return QRectF(titleHorizontalPadding, top, width - 2 * titleHorizontalPadding, std::max(0.0, bottom - top));
}

QRectF DockPreviewCard::closeButtonRect() const
{
    const double side = WindowCardParts::closeButtonSide;
    return QRectF(width - closeInset - side, verticalPadding + closeInset, side, side);
}

QString DockPreviewCard::badgeText() const { return WindowCardParts::stateBadgeText(m_content.descriptor); }

QRectF DockPreviewCard::badgeRect() const
{
    return WindowCardParts::stateBadgeRect(previewRect(), badgeText(), font(), badgeInset);
}

QString DockPreviewCard::activationHelp() const
{
    if (m_content.descriptor.isMinimized) {
        if (m_content.primaryActivationSpace == WindowActivationSpace::current)
            return QStringLiteral(
                "Left-click to restore in this workspace. Right-click to restore in its original workspace.");
        return QStringLiteral(
            "Left-click to restore in its original workspace. Right-click to restore in this workspace.");
    }
    return m_content.descriptor.appName + QStringLiteral(" · ") + displayTitle();
}

QString DockPreviewCard::buttonAccessibleName() const { return QStringLiteral("Open ") + displayTitle(); }
QString DockPreviewCard::closeLabel() const { return QStringLiteral("Close ") + displayTitle(); }

QList<DockPreviewCard::AccessibilityAction> DockPreviewCard::accessibilityActions() const
{
    QList<AccessibilityAction> actions;
    if (m_content.descriptor.isMinimized) {
        const bool primaryToCurrent = m_content.primaryActivationSpace == WindowActivationSpace::current;
        const auto activate = [this] { call(m_actions.activate); };
        const auto secondary = [this] { call(m_actions.secondaryActivate); };
        actions.append({QStringLiteral("Restore in current workspace"),
                        primaryToCurrent ? std::function<void()>(activate) : std::function<void()>(secondary)});
        actions.append({QStringLiteral("Restore in original workspace"),
                        primaryToCurrent ? std::function<void()>(secondary) : std::function<void()>(activate)});
    }
    if (closable())
        actions.append({closeLabel(), [this] { call(m_actions.close); }});
    return actions;
}

QString DockPreviewCard::toolTipAt(const QPointF &point) const
{
    if (closeButtonShown() && closeButtonRect().contains(point))
        return closeLabel();
    if (buttonRect().contains(point))
        return activationHelp();
    return {};
}

void DockPreviewCard::call(const std::function<void()> &action) const
{
    if (action)
        action();
}

void DockPreviewCard::hoverChanged(bool hovered)
{
    if (m_actions.hoverChanged)
        m_actions.hoverChanged(hovered);
}

void DockPreviewCard::enterEvent(QEnterEvent *)
{
    if (!isLeaving())
        setHovered(true);
}

void DockPreviewCard::leaveEvent(QEvent *) { setHovered(false); }

void DockPreviewCard::mousePressEvent(QMouseEvent *event)
{
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    m_press = Press::none;
    m_pressButton = event->button();
    if (takesSecondaryClick()
        && (event->button() == Qt::RightButton || (event->button() == Qt::LeftButton && control))) {
        m_press = Press::secondary;
    } else if (event->button() == Qt::LeftButton) {
        const QPointF point = event->position() * rootScale();
        m_press = closeButtonShown() && closeButtonRect().contains(point) ? Press::close : Press::primary;
    } else {
        event->ignore(); // a right press on another card is not the card's
        return;
    }
    event->accept();
}

void DockPreviewCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != m_pressButton)
        return;
    const Press press = std::exchange(m_press, Press::none);
    const QPointF point = event->position() * rootScale();
    if (press == Press::none || isLeaving())
        return;
    // Acts once, only when released inside where it was pressed.
    switch (press) {
    case Press::secondary:
        if (QRectF(0, 0, width, height).contains(point))
            call(m_actions.secondaryActivate);
        break;
    case Press::close:
        if (closeButtonShown() && closeButtonRect().contains(point))
            call(m_actions.close);
        break;
    case Press::primary:
        if (ContinuousCornerPath::roundedRect(buttonRect(), buttonRadius).contains(point)
            && !(closeButtonShown() && closeButtonRect().contains(point)))
            call(m_actions.activate);
        break;
    case Press::none:
        break;
    }
}

const QImage &DockPreviewCard::chrome(double hover) const
{
    const QPalette &colours = palette();
    const QColor primary = m_environment.panelMaterial(colours).primary;
    const QColor accent = SemanticColors::accent(colours);
    ChromeKey key{hover, primary.rgba(), accent.rgba(), paintRatio(), displayTitle(), font().key()};
    if (!m_chrome.isNull() && key == m_chromeKey)
        return m_chrome;
    m_chromeKey = key;
    m_chrome = QImage((QSizeF(width, height) * key.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_chrome.setDevicePixelRatio(key.ratio);
    m_chrome.fill(Qt::transparent);
    QPainter painter(&m_chrome);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card's fill and outline, moving between the plain and the hovered look.
    const QRectF card = QRectF(0, 0, width, height).adjusted(0.75, 0.75, -0.75, -0.75);
    const QPainterPath shape = ContinuousCornerPath::roundedRect(card, cardRadius);
    painter.fillPath(shape,
                     WindowCardParts::mix(SemanticColors::withOpacity(primary, 0.025),
                                          SemanticColors::withOpacity(accent, 0.1), hover));
    painter.setPen(QPen(WindowCardParts::mix(SemanticColors::withOpacity(primary, 0.08),
                                             SemanticColors::withOpacity(accent, 0.7), hover),
                        1 + 0.5 * hover));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    WindowCardParts::paintThumbnailWell(painter, previewRect(), QImage(), colours);
    const QRectF title = titleRect();
    const QFont titleFont = WindowCardParts::callout(font(), QFont::DemiBold);
    painter.setFont(titleFont);
    painter.setPen(primary);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(key.title, Qt::ElideRight, title.width()));
    return m_chrome;
}

void DockPreviewCard::paintEvent(QPaintEvent *)
{
    const double shown = std::clamp(presence(), 0.0, 1.0);
    if (shown <= 0)
        return;
    QPainter painter(this);
    painter.scale(1 / rootScale(), 1 / rootScale());
    painter.setOpacity(shown);
    const QPalette &colours = palette();
    const double hover = std::clamp(hoverProgress(), 0.0, 1.0);
    painter.drawImage(QPointF(0, 0), chrome(hover));

    const QRectF well = previewRect();
    const auto presentation =
        WindowThumbnailPresentation::resolve(!m_content.thumbnail.isNull(), m_content.isThumbnailLoading);
    if (presentation == WindowThumbnailPresentation::Kind::thumbnail) {
        const QImage &thumbnail = preparedThumbnail(m_thumbnail, m_content.thumbnail, well.size());
        const QSizeF size = thumbnail.deviceIndependentSize();
        painter.drawImage(QPointF(well.center().x() - size.width() / 2, well.center().y() - size.height() / 2),
                          thumbnail);
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        WindowCardParts::paintPlaceholder(painter, well,
                                          preparedIcon(m_icon, m_content.descriptor.icon, placeholderIconSide),
                                          presentation == WindowThumbnailPresentation::Kind::loading,
                                          placeholderIconSide, font(), m_environment.panelMaterial(colours).secondary);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    paintStateBadge(painter, badgeRect(), m_content.descriptor);
    if (closable() && !isLeaving())
        paintCloseButton(painter, closeButtonRect(), hover);
}

namespace {

// The card as one element: its window's label, its custom actions in order.
class DockPreviewCardAccessible final : public QAccessibleWidget {
public:
    explicit DockPreviewCardAccessible(DockPreviewCard *card)
        : QAccessibleWidget(card, QAccessible::Grouping)
    {
    }

    DockPreviewCard *card() const { return static_cast<DockPreviewCard *>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return card()->content().descriptor.accessibilityLabel();
        if (kind == QAccessible::Help || kind == QAccessible::Description)
            return card()->activationHelp();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        QStringList names;
        for (const auto &action : card()->accessibilityActions())
            names.append(action.name);
        return names;
    }

    void doAction(const QString &name) override
    {
        for (const auto &action : card()->accessibilityActions())
            if (action.name == name) {
                action.perform();
                return;
            }
    }
};

QAccessibleInterface *dockPreviewCardAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("Vorazar::DockPreviewCard") && object && object->isWidgetType())
        return new DockPreviewCardAccessible(static_cast<DockPreviewCard *>(object));
    return nullptr;
}

} // namespace

void installDockPreviewCardAccessibility()
{
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    QAccessible::installFactory(dockPreviewCardAccessibleFactory);
}

} // namespace Vorazar
