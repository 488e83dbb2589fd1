/*
 * Paints one switcher card and turns pointer events into the callbacks it was given. setContent()
 * stores the state and starts the selection spring, the base class supplies hover and presence,
 * and paintEvent() blends these into a cached background, the thumbnail or placeholder, the
 * badges, the labels and the close button. Painting, hit tests and tooltips share the same
 * rectangle methods, so what is drawn and what reacts stay aligned. Those rectangles are in the
 * card's points, and rootScale() converts between them and the widget's logical pixels.
 */
#include "Features/WindowSwitcher/Views/SwitcherCard.h"

#include "Core/Previews/WindowCardParts.h"
#include "Core/Capture/WindowThumbnailPresentation.h"
#include "Features/WindowSwitcher/Views/SwitcherIconColor.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/DevicePixels.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorazar {

// Both m_environment and the lambda given to the base class refer to the caller's environment
// object, so that object has to outlive the card. A ticker is created only when the environment
// has a scheduler at this moment.
SwitcherCard::SwitcherCard(const SwitcherCardEnvironment &environment, Actions actions, QWidget *parent)
    : WindowCard(
        environment.scheduler, [&environment] { return environment.motionReduced(); }, parent)
    , m_environment(environment)
    , m_actions(std::move(actions))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt reports moves only while a button is held, and hovering could not
    // select.
    setMouseTracking(true);
    // Gives the widget its size from the start, before a host has placed it.
    placeAt(QPointF());
    if (m_environment.scheduler)
        m_selectionTicker = std::make_unique<AnimationTicker>(*m_environment.scheduler, [this] { frame(); });
}

SwitcherCard::~SwitcherCard() = default;

// The size comes from pointSize() and the conversion from the current rootScale(). When the card
// is laid out in root pixels, a changed device pixel ratio therefore needs another call.
void SwitcherCard::placeAt(QPointF corner)
{
    const QRect geometry = logicalFromRoot(QRectF(corner, pointSize()), rootScale());
    if (geometry != this->geometry())
        setGeometry(geometry);
}

void SwitcherCard::setContent(SwitcherCardContent content)
{
    // A new card shows its first state as it is; later changes of selection move.
    const bool selectionChanged = m_hasContent && content.selected != m_content.selected;
    m_hasContent = true;
    if (selectionChanged) {
        // Read before m_content is replaced and the ticker restarts, because selectionProgress()
        // depends on both. A card deselected while at 0.4 then moves from 0.4 to 0 instead of
        // jumping to 1 first.
        m_selectionFrom = selectionProgress();
        if (m_environment.motionReduced()) {
            // With the ticker stopped, selectionProgress() returns the target, so the change shows
            // at once.
            if (m_selectionTicker)
                m_selectionTicker->stop();
        } else {
            // No null check is needed as long as the scheduler is the one seen at construction:
            // without a scheduler motionReduced() is true and this branch is not reached.
            m_selectionTicker->start(selectionSpring.settlingTime());
        }
    }
    m_content = std::move(content);
    if (selectionChanged && QAccessible::isActive()) {
        // The flags in this event name the states that changed, not their new values, so selected
        // is set for a deselection too. The event goes out after m_content is replaced, so that a
        // client asking back reads the new state.
        QAccessible::State state;
        state.selected = true;
        QAccessibleStateChangeEvent event(this, state);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

// presenceCurve() evaluates m_presenceSpring, so the spring is stored before the fade starts.
void SwitcherCard::appear(const SpringCurve &spring)
{
    m_presenceSpring = spring;
    fadeIn(spring.settlingTime());
}

// Fades out from whatever presence the card has now, so a card still appearing does not jump to
// full opacity. A second call while leaving returns early and does not restart the fade.
void SwitcherCard::leave(const SpringCurve &spring)
{
    if (isLeaving())
        return;
    // Taken before m_presenceSpring is replaced, since the presence of a running fade is evaluated
    // with the old spring.
    const double from = presence();
    m_presenceSpring = spring;
    dropHover();
    fadeOut(from, spring.settlingTime());
}

// Interpolates from the value held when the selection last changed. From 0.4 towards 0, a spring
// value of 0.5 gives 0.2. The result is not clamped here; paintEvent() does that.
double SwitcherCard::selectionProgress() const
{
    const double target = m_content.selected ? 1 : 0;
    if (!m_selectionTicker || !m_selectionTicker->isRunning())
        return target;
    return m_selectionFrom + (target - m_selectionFrom) * selectionSpring.value(m_selectionTicker->elapsed());
}

// Without a preferences store, large icons, name-first order and the colour tint all count as
// switched on.
bool SwitcherCard::largeAppIcons() const
{
    return !m_environment.preferences || m_environment.preferences->switcherLargeAppIcons.value();
}

bool SwitcherCard::appNameFirst() const
{
    return !m_environment.preferences || m_environment.preferences->switcherAppNameFirst.value();
}

bool SwitcherCard::closable() const { return m_content.canClose.value_or(m_content.descriptor.canClose()); }

// A card without an icon, or without a colour cache in the environment, is drawn untinted whatever
// the preference says.
std::optional<QColor> SwitcherCard::appTint() const
{
    const bool tint = !m_environment.preferences || m_environment.preferences->switcherAppColorTint.value();
    if (!tint || m_content.descriptor.icon.isNull() || !m_environment.iconColors)
        return std::nullopt;
    return m_environment.iconColors->cachedColor(m_content.descriptor.icon);
}

QString SwitcherCard::shortcutLabel() const
{
    if (!m_content.selectionShortcut)
        return {};
    return m_content.selectionShortcut->displayString(&m_environment.keyboardLayout);
}

// A leaving card has no close button even if it is still selected. Clicks, tooltips and the
// accessible children all consult this method, so they agree on whether the button exists.
bool SwitcherCard::closeButtonShown() const
{
    return !isLeaving() && (isHovered() || m_content.selected) && closable();
}

// The card starts at (2, 2) inside a widget of 214 × 196 points; the margin around it belongs to
// the outline.
QRectF SwitcherCard::cardRect() const { return QRectF(outlineMargin, outlineMargin, cardWidth, cardHeight); }

QRectF SwitcherCard::buttonRect() const { return cardRect().adjusted(padding, padding, -padding, -padding); }

// The well starts at the button's top left corner. Its height plus the label spacing and label
// height is 132 + 8 + 36 = 176, exactly the button's height, and contentWidth equals cardWidth
// minus twice the padding. Changing one of these constants means adjusting the others.
QRectF SwitcherCard::thumbnailRect() const
{
    const QRectF button = buttonRect();
    return QRectF(button.left(), button.top(), contentWidth, thumbnailHeight);
}

QRectF SwitcherCard::closeButtonRect() const
{
    const double side = WindowCardParts::closeButtonSide;
    const QRectF content = buttonRect();
    return QRectF(content.right() - badgeInset - side, content.top() + badgeInset, side, side);
}

// An empty rectangle means no badge, and paintEvent() relies on that. The text width is rounded up
// and is at least 24 before padding: a label 30.2 points wide gives 31 + 8 = 39, a very short one
// 32. The font has to match the one paintEvent() draws the label with, or the text may not fit.
QRectF SwitcherCard::numberBadgeRect() const
{
    const QString label = shortcutLabel();
    if (label.isEmpty())
        return {};
    const QFontMetricsF metrics(WindowCardParts::caption(font(), QFont::Medium));
    const double textWidth = std::max(numberBadgeMinimum, std::ceil(metrics.horizontalAdvance(label)));
    const QRectF well = thumbnailRect();
    return QRectF(well.left() + badgeInset, well.top() + badgeInset, textWidth + 2 * numberBadgePadding,
                  std::max(numberBadgeMinimum, std::ceil(metrics.height())));
}

QString SwitcherCard::stateBadgeText() const { return WindowCardParts::stateBadgeText(m_content.descriptor); }

QRectF SwitcherCard::stateBadgeRect() const
{
    return WindowCardParts::stateBadgeRect(thumbnailRect(), stateBadgeText(), font(), badgeInset);
}

QString SwitcherCard::buttonToolTip() const
{
    return m_content.descriptor.appName + QStringLiteral(" · ") + displayTitle();
}

QString SwitcherCard::closeToolTip() const { return QStringLiteral("Close ") + displayTitle(); }
QString SwitcherCard::closeActionName() const { return QStringLiteral("Close ") + displayTitle(); }

QString SwitcherCard::buttonAccessibleName() const
{
    return QStringLiteral("Open ") + m_content.descriptor.appName + QStringLiteral(", ") + displayTitle();
}

// The shortcut takes precedence over the number; a card with neither has an empty hint.
QString SwitcherCard::buttonAccessibleHint() const
{
    if (m_content.selectionShortcut)
        return QStringLiteral("Select with ") + shortcutLabel();
    if (m_content.number)
        return QStringLiteral("Window ") + QString::number(*m_content.number);
    return {};
}

// The close button lies inside the open button's area, so it is tested first. The point is in the
// card's points.
QString SwitcherCard::toolTipAt(const QPointF &point) const
{
    if (closeButtonShown() && closeButtonRect().contains(point))
        return closeToolTip();
    if (ContinuousCornerPath::roundedRect(buttonRect(), cardRadius).contains(point))
        return buttonToolTip();
    return {};
}

// Actions may be left unset, and calling an empty std::function throws, hence the test here and in
// triggerClose().
void SwitcherCard::triggerActivate()
{
    if (m_actions.activate)
        m_actions.activate();
}

void SwitcherCard::triggerClose()
{
    if (m_actions.close)
        m_actions.close();
}

// Takes a point in the card's points. The outline margin counts as outside, so the pointer can be
// over the widget without the card being hovered.
void SwitcherCard::pointerAt(const QPointF &point)
{
    if (isLeaving())
        return;
    if (!cardRect().contains(point)) {
        setHovered(false);
        return;
    }
    setHovered(true);
    // Every movement inside selects, not only the entry: the host decides what to honour.
    if (m_actions.select)
        m_actions.select();
}

// Qt reports logical pixels; at a root scale of 2, position (50, 60) is point (100, 120).
void SwitcherCard::mouseMoveEvent(QMouseEvent *event) { pointerAt(event->position() * rootScale()); }
void SwitcherCard::enterEvent(QEnterEvent *event) { pointerAt(event->position() * rootScale()); }
void SwitcherCard::leaveEvent(QEvent *) { setHovered(false); }

// Only records where the press began; the action waits for the release. Pressing another button
// clears a left press that was under way.
void SwitcherCard::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    m_pressedOnClose = m_pressed && closeButtonShown() && closeButtonRect().contains(event->position() * rootScale());
}

// A click has to begin and end on the same target. A press on the close button that is released
// elsewhere does nothing, and so does one that begins elsewhere and ends on the close button.
void SwitcherCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool pressed = m_pressed && event->button() == Qt::LeftButton;
    const bool onClose = m_pressedOnClose;
    // Cleared before the early returns and the callbacks, so no release leaves a press armed.
    // Releasing a different button also cancels the press.
    m_pressed = m_pressedOnClose = false;
    if (!pressed || isLeaving())
        return;
    const QPointF point = event->position() * rootScale();
    if (onClose) {
        if (closeButtonShown() && closeButtonRect().contains(point))
            triggerClose();
        return;
    }
    // The padding ring around the button takes no click.
    if (ContinuousCornerPath::roundedRect(buttonRect(), cardRadius).contains(point)
        && !(closeButtonShown() && closeButtonRect().contains(point)))
        triggerActivate();
}

// Stacks two lines one point apart and centres them as a block in the row. With line heights of 16
// and 13 the block is 30 high, so in the 36-point row the lines start at 3 and 20.
void SwitcherCard::paintLabels(QPainter &painter, const QRectF &row) const
{
    const WindowDescriptor &window = m_content.descriptor;
    const bool hasIcon = !window.icon.isNull();
    const bool large = largeAppIcons();
    double x = row.left();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (large && hasIcon) {
        painter.drawImage(QPointF(x, row.center().y() - largeIconSide / 2),
                          preparedIcon(m_largeIcon, window.icon, largeIconSide));
        // Both lines move right of the large icon, which leaves them 194 - 40 = 154 points.
        x += largeIconSide + 8;
    }
    const QFont firstFont = WindowCardParts::callout(font(), QFont::DemiBold);
    const QFont secondFont = WindowCardParts::caption(font());
    const QFontMetricsF first(firstFont);
    const QFontMetricsF second(secondFont);
    const double height = first.height() + 1 + second.height();
    const bool nameFirst = appNameFirst();
    // The small icon stands in when large icons are off. It goes on the line holding the
    // application name, whichever that is, and only that line loses 16 points of width.
    const bool smallIcon = !large && hasIcon;
    struct Line {
        QString text;
        QFont font;
        QColor color;
        bool icon;
        double top;
        double height;
    };
    const double top = row.center().y() - height / 2;
    const MaterialLook material = m_environment.panelMaterial(palette());
    const Line lines[] = {
        {nameFirst ? window.appName : displayTitle(), firstFont, material.primary, nameFirst && smallIcon, top,
         first.height()},
        {nameFirst ? displayTitle() : window.appName, secondFont, material.secondary, !nameFirst && smallIcon,
         top + first.height() + 1, second.height()},
    };
    for (const Line &line : lines) {
        double left = x;
        if (line.icon) {
            painter.drawImage(QPointF(left, line.top + (line.height - smallIconSide) / 2),
                              preparedIcon(m_smallIcon, window.icon, smallIconSide));
            left += smallIconSide + 4;
        }
        painter.setFont(line.font);
        painter.setPen(line.color);
        const double width = std::max(0.0, row.right() - left);
        painter.drawText(QRectF(left, line.top, width, line.height), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(line.font).elidedText(line.text, Qt::ElideRight, width));
    }
}

// Returns the cached image while the key is unchanged, which spares the path and gradient work on
// most animation frames of other parts. Whatever affects these pixels must be in BackgroundKey, or
// a stale image is shown.
QImage SwitcherCard::background(double selection, double hover, const std::optional<QColor> &tint) const
{
    const QPalette &colours = palette();
    const QColor primary = SemanticColors::primary(colours);
    const QColor accent = SemanticColors::accent(colours);
    // The separate flag tells an absent tint from a fully transparent black one, whose rgba() is 0
    // as well.
    const BackgroundKey key{selection,      hover,       tint ? tint->rgba() : 0, tint.has_value(), accent.rgba(),
                            primary.rgba(), paintRatio()};
    if (!m_background.isNull() && key == m_backgroundKey)
        return m_background;
    m_backgroundKey = key;
    // Allocated in device pixels, 428 × 392 at a ratio of 2. Setting the ratio on the image lets
    // the painter below keep working in points.
    m_background = QImage((pointSize() * key.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_background.setDevicePixelRatio(key.ratio);
    m_background.fill(Qt::transparent);
    QPainter painter(&m_background);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = ContinuousCornerPath::roundedRect(cardRect(), cardRadius);
    if (tint) {
        QLinearGradient gradient(cardRect().topLeft(), cardRect().bottomRight());
        gradient.setColorAt(0, SemanticColors::withOpacity(*tint, 0.18));
        gradient.setColorAt(1, SemanticColors::withOpacity(*tint, 0.06));
        painter.fillPath(shape, gradient);
    }
    // Hover raises the opacity from 0.025 to 0.06, so half hover gives 0.0425.
    const QColor neutralFill = SemanticColors::withOpacity(primary, 0.025 + (0.06 - 0.025) * hover);
    painter.fillPath(shape, WindowCardParts::mix(neutralFill, SemanticColors::withOpacity(accent, 0.14), selection));

    // The outline, centred on the card's edge.
    const QColor neutralOutline = tint ? SemanticColors::withOpacity(*tint, 0.45 + (0.7 - 0.45) * hover)
                                       : SemanticColors::withOpacity(primary, 0.08 + (0.16 - 0.08) * hover);
    painter.setBrush(Qt::NoBrush);
    // At either end of the selection only one outline is drawn; in between, both are.
    if (selection < 1) {
        painter.setPen(QPen(SemanticColors::withOpacity(neutralOutline, 1 - selection), 1));
        painter.drawPath(shape);
    }
    // The pen grows from 1 to 2.5 points. Half of it lies outside the edge, at most 1.25 points,
    // which fits the margin of 2.
    if (selection > 0) {
        painter.setPen(QPen(SemanticColors::withOpacity(accent, selection), 1 + 1.5 * selection));
        painter.drawPath(shape);
    }
    return m_background;
}

// Paints back to front in the card's points: background, well, badges, labels, close button. The
// last step asks closable() rather than closeButtonShown(), because the latter turns false as soon
// as the hover ends and would cut off the button's fade.
void SwitcherCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Undoes the root scale, so that all drawing below can use the card's points.
    painter.scale(1 / rootScale(), 1 / rootScale());
    painter.setRenderHint(QPainter::Antialiasing);
    const double shown = std::clamp(presence(), 0.0, 1.0);
    if (shown <= 0)
        return;
    painter.setOpacity(shown);
    if (isLeaving()) {
        // Runs from 1 down to 0.88 as the presence falls, for example 0.94 at half presence. The
        // two translations around the scaling keep the card's centre in place.
        const double scale = leavingScale + (1 - leavingScale) * shown;
        const QPointF centre = cardRect().center();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    const QPalette &colours = palette();
    // Clamped because background() uses these values as opacities and weights, and its outline
    // tests expect the ends 0 and 1.
    const double selection = std::clamp(selectionProgress(), 0.0, 1.0);
    const double hover = std::clamp(hoverProgress(), 0.0, 1.0);
    const std::optional<QColor> tint = appTint();
    // Fill and outline change only with the state; the content never reaches the outline.
    painter.drawImage(QPointF(0, 0), background(selection, hover, tint));

    const QRectF well = thumbnailRect();
    const auto presentation =
        WindowThumbnailPresentation::resolve(!m_content.thumbnail.isNull(), m_content.isThumbnailLoading);
    const bool showsThumbnail = presentation == WindowThumbnailPresentation::Kind::thumbnail;
    WindowCardParts::paintThumbnailWell(
        painter, well, showsThumbnail ? preparedThumbnail(m_thumbnail, m_content.thumbnail, well.size()) : QImage(),
        colours);
    if (!showsThumbnail)
        WindowCardParts::paintPlaceholder(
            painter, well, preparedIcon(m_placeholderIcon, m_content.descriptor.icon, placeholderIconSide),
            presentation == WindowThumbnailPresentation::Kind::loading, placeholderIconSide, font(),
            m_environment.panelMaterial(colours).secondary);
    if (const QRectF badge = numberBadgeRect(); !badge.isEmpty()) {
        // Over the thumbnail, whatever it shows: the badge's own backing carries its label.
        const MaterialLook material = WindowCardParts::badgeMaterial(colours);
        const QPainterPath badgeShape = ContinuousCornerPath::roundedRect(badge, numberBadgeRadius);
        painter.fillPath(badgeShape, material.fill);
        painter.setPen(QPen(SemanticColors::withOpacity(material.primary, 0.12), 1));
        painter.drawPath(badgeShape);
        painter.setFont(WindowCardParts::caption(font(), QFont::Medium));
        painter.setPen(material.secondary);
        painter.drawText(badge, Qt::AlignCenter, shortcutLabel());
    }
    paintStateBadge(painter, stateBadgeRect(), m_content.descriptor);
    // The row runs from 150 to 186 points, ending at the button's lower edge.
    paintLabels(painter, QRectF(well.left(), well.bottom() + labelSpacing, contentWidth, labelHeight));

    // The close button fades with the hover or selection that shows it.
    if (closable() && !isLeaving())
        paintCloseButton(painter, closeButtonRect(), std::max(hover, selection));
}

} // namespace Vorazar
