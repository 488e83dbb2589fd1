/*
 * Draws one selectable tile, handles its input and builds the options for the different kinds of
 * tile. A new shortcut or selection goes through refresh, which sets the labels, creates or
 * deletes the key caps and has fitShortcutLine place them for the current width. Painting computes
 * its look afresh from selection, focus and hover. Input does not change the selection itself: it
 * calls the select and edit callbacks, and the owner answers with setSelected. A change of
 * keyboard layout runs refresh again, since the shortcut may be spelled differently.
 */
#include "Features/Layouts/Settings/CatalogTile.h"

#include "Features/Layouts/Views/KeyCombinationView.h"
#include "Features/Layouts/Views/LayoutGlyph.h"
#include "Features/Settings/Views/KeyPress.h"
#include "Platform/KeyboardLayout.h"
#include "Shared/Interface/AccessibleValue.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

constexpr double tileSpacing = 4;
constexpr double checkMarkInset = 4;

QFont captionTwoFont(QFont::Weight weight) { return scaledFont(QApplication::font(), 0.77, weight); }

QFont titleFont(bool selected)
{
    return scaledFont(QApplication::font(), 0.92, selected ? QFont::DemiBold : QFont::Medium);
}

// Blends each channel in a straight line: from 0.2 to 0.6 at progress 0.25 gives 0.3. Alpha is
// blended too, so a fill can fade in from transparent.
QColor mix(const QColor &from, const QColor &to, double progress)
{
    auto channel = [progress](float a, float b) { return a + (b - a) * float(progress); };
    QColor result;
    result.setRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                   channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
    return result;
}

} // namespace

CatalogTile::CatalogTile(Options options, const Platform::KeyboardLayout &keyboardLayout, InterfaceContrast contrast,
                         QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_keyboardLayout(keyboardLayout)
    , m_contrast(contrast)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // The title wraps, so a narrower tile needs more height; the policy lets a layout ask for the
    // height that goes with a width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_title = new QLabel(this);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The labels cover much of the tile, so they let mouse events through; presses, releases and
    // context menus then reach the tile itself.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text = new QLabel(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(false);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleDescription(QStringLiteral("Select to preview and edit its shortcut"));
    // The tile is the receiver, so the connection ends with it. The first refresh comes last
    // because it writes to both labels.
    connect(&m_keyboardLayout, &Platform::KeyboardLayout::layoutChanged, this, &CatalogTile::refresh);
    refresh();
}

// Selection wins over focus, and focus over hover, so hovering changes only a tile that has
// neither. Focus on a selected tile shows just as a border of 2 instead of 1.
CatalogTile::Appearance CatalogTile::appearance(bool selected, bool focused, bool hovered, InterfaceContrast contrast,
                                                const QPalette &palette)
{
    const QColor accent = SemanticColors::accent(palette);
    const QColor rest =
        SemanticColors::withOpacity(SemanticColors::primary(palette), contrast.borderOpacity(0.12, 0.6));
    Appearance look;
    if (selected) {
        look.fill = SemanticColors::withOpacity(accent, 0.14);
        look.border = accent;
        look.borderWidth = focused ? 2 : 1;
        look.glyphStyle = LayoutGlyphStyle::accented;
        look.titleWeight = QFont::DemiBold;
        look.showsCheckMark = true;
    } else if (focused) {
        look.fill = SemanticColors::quaternary(palette);
        look.border = accent;
        look.borderWidth = 2;
    } else {
        look.fill = hovered ? SemanticColors::quaternary(palette) : QColor(Qt::transparent);
        look.border = rest;
        look.borderWidth = 1;
    }
    return look;
}

CatalogTile::Appearance CatalogTile::appearance() const
{
    return appearance(m_options.isSelected, hasFocus(), m_isHovered, m_contrast, palette());
}

// The settings page passes the shortcut to each tile on every render, so an unchanged value
// returns before the labels are laid out again. setSelected does the same.
void CatalogTile::setShortcut(std::optional<ShortcutDefinition> shortcut)
{
    if (shortcut == m_options.shortcut)
        return;
    m_options.shortcut = shortcut;
    refresh();
}

void CatalogTile::setSelected(bool selected)
{
    if (selected == m_options.isSelected)
        return;
    m_options.isSelected = selected;
    refresh();
}

// Nothing that is drawn depends on this callback, so no repaint follows.
void CatalogTile::setEdit(std::function<void()> edit) { m_options.edit = std::move(edit); }

// Two functions can't be compared, so each call repaints. The glyph's area has a fixed height, so
// the labels need no new layout.
void CatalogTile::setGlyph(Glyph glyph)
{
    m_options.glyph = std::move(glyph);
    update();
}

QString CatalogTile::shortcutText() const
{
    if (!m_options.shortcut)
        return QStringLiteral("No shortcut");
    return m_options.shortcut->displayString(&m_keyboardLayout);
}

// Asks isHidden and not isVisible, so the answer is right even while the window itself is not on
// screen.
bool CatalogTile::showsKeyCaps() const { return m_keyCaps && !m_keyCaps->isHidden(); }

void CatalogTile::refresh()
{
    m_title->setText(m_options.title);
    m_title->setFont(titleFont(m_options.isSelected));
    setAccessibleName(m_options.title);
    setToolTip(QStringLiteral("Preview %1 and edit its shortcut").arg(m_options.title));
    // The accessibility value gets the full shortcut text, whatever fitShortcutLine later shrinks
    // or cuts on screen.
    AccessibleValue::set(*this, shortcutText(), m_options.isSelected);

    // The caps exist exactly while there is a shortcut. An existing view is updated in place, and
    // clearing the shortcut deletes it and nulls the pointer, which contentHeight and
    // fitShortcutLine test.
    if (m_options.shortcut) {
        if (!m_keyCaps) {
            m_keyCaps = new KeyCombinationView(*m_options.shortcut, &m_keyboardLayout, false, this);
            m_keyCaps->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else {
            m_keyCaps->setShortcut(*m_options.shortcut);
        }
        // The text is styled even though caps exist, because it takes their place when the tile is
        // too narrow for them.
        m_text->setFont(captionTwoFont(QFont::DemiBold));
        QPalette textPalette = m_text->palette();
        textPalette.setColor(QPalette::WindowText, SemanticColors::secondary(palette()));
        m_text->setPalette(textPalette);
    } else {
        delete m_keyCaps;
        m_keyCaps = nullptr;
        m_text->setFont(captionTwoFont(QFont::Normal));
        QPalette textPalette = m_text->palette();
        textPalette.setColor(QPalette::WindowText, SemanticColors::tertiary(palette()));
        m_text->setPalette(textPalette);
    }
    m_text->setText(shortcutText());
    // A new title or new caps can change the needed height, so the layout is told to ask again.
    // The line is also fitted right here, since no resize event comes when the size stays the
    // same.
    updateGeometry();
    fitShortcutLine();
    update();
}

// The fixed part is 2 * 12 + 34 + 2 * 4 = 66; the title adds at least 34 and the shortcut line the
// taller of caps and text. fitShortcutLine stacks the same parts, so a change to one must be made
// in the other.
int CatalogTile::contentHeight(int width) const
{
    // A tile narrower than its two insets would give a negative width, so one pixel is the least.
    const int inner = std::max(1, width - int(2 * inset));
    const int titleHeight = std::max(int(minimumTitleHeight), m_title->heightForWidth(inner));
    const int lineHeight = std::max(m_keyCaps ? m_keyCaps->sizeHint().height() : 0,
                                    QFontMetrics(captionTwoFont(QFont::DemiBold)).height());
    return int(2 * inset + glyphHeight + 2 * tileSpacing) + titleHeight + lineHeight;
}

int CatalogTile::heightForWidth(int width) const { return contentHeight(width); }

QSize CatalogTile::sizeHint() const { return {120, contentHeight(120)}; }

// The least width is 2 * 12 + 20 = 44, with the height the wrapped title needs at that width.
QSize CatalogTile::minimumSizeHint() const { return {int(2 * inset) + 20, contentHeight(int(2 * inset) + 20)}; }

void CatalogTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitShortcutLine();
}

// Places the title, then one line below it with either the caps or the text. With a one-line title
// the title starts at 12 + 34 + 4 = 50 and the shortcut line at 50 + 34 + 4 = 88.
void CatalogTile::fitShortcutLine()
{
    const int inner = std::max(1, width() - int(2 * inset));
    const int titleTop = int(inset + glyphHeight + tileSpacing);
    const int titleHeight = std::max(int(minimumTitleHeight), m_title->heightForWidth(inner));
    m_title->setGeometry(int(inset), titleTop, inner, titleHeight);
    const int lineTop = titleTop + titleHeight + int(tileSpacing);

    // At a width of 120 there are 96 pixels inside the insets. Caps 60 wide fit and start at 12 +
    // (96 - 60) / 2 = 30; caps 100 wide are hidden and the text shows instead.
    const bool capsFit = m_keyCaps && m_keyCaps->sizeHint().width() <= inner;
    if (m_keyCaps) {
        m_keyCaps->setVisible(capsFit);
        const QSize caps = m_keyCaps->sizeHint();
        m_keyCaps->setGeometry(int(inset) + (inner - caps.width()) / 2, lineTop, caps.width(), caps.height());
    }
    m_text->setVisible(!capsFit);
    // One line that may shrink to 70 % before it is cut short.
    QFont font = captionTwoFont(m_options.shortcut ? QFont::DemiBold : QFont::Normal);
    const double natural = QFontMetricsF(font).horizontalAdvance(shortcutText());
    // A text 120 wide in 96 pixels shrinks to 0.8 of its size. One 192 wide would need 0.5, stops
    // at 0.7, and is cut with an ellipsis below.
    if (natural > inner && natural > 0) {
        const double scale = std::max(minimumTextScale, inner / natural);
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * scale));
    }
    m_text->setFont(font);
    m_text->setText(QFontMetrics(font).elidedText(shortcutText(), Qt::ElideRight, inner));
    m_text->setGeometry(int(inset), lineTop, inner, QFontMetrics(font).height());
}

void CatalogTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearance();
    const QRectF bounds = rect();
    // Hover eases the fill and the border in; focus and selection do not wait for it.
    QColor fill = look.fill;
    QColor border = look.border;
    if (!m_options.isSelected && !hasFocus()) {
        // Blends between the two end states by the animated progress. m_isHovered flips at once,
        // so the look computed from it would jump.
        const Appearance rest = appearance(false, false, false, m_contrast, palette());
        const Appearance hovered = appearance(false, false, true, m_contrast, palette());
        fill = mix(rest.fill, hovered.fill, m_hoverProgress);
        border = mix(rest.border, hovered.border, m_hoverProgress);
    }
    painter.fillPath(ContinuousCornerPath::roundedRect(bounds, cornerRadius), fill);
    QPen pen(border, look.borderWidth);
    painter.strokePath(ContinuousCornerPath::roundedBorder(bounds, cornerRadius, look.borderWidth), pen);

    if (m_options.glyph) {
        // On a tile 120 wide the glyph gets 96 by 34 pixels, the space that contentHeight sets
        // aside above the title.
        const QRectF glyphBounds(inset, inset, bounds.width() - 2 * inset, glyphHeight);
        m_options.glyph(painter, glyphBounds, look.glyphStyle, palette());
    }
    if (look.showsCheckMark) {
        // The mark is as tall as a line of the scaled font and sits 4 pixels in from the top and
        // right edges: at size 14 on a tile 120 wide it starts at 102.
        const int size = QFontMetrics(scaledFont(QApplication::font(), 0.83, QFont::Normal)).height();
        const QPixmap mark = SymbolGlyph::draw(QStringLiteral("checkmark.circle.fill"), size,
                                               SemanticColors::accent(palette()), devicePixelRatioF());
        painter.drawPixmap(QPointF(bounds.right() - checkMarkInset - size, bounds.top() + checkMarkInset), mark);
    }
}

// Space only selects, while Enter also edits. Other keys, a disabled tile or extra modifiers leave
// the event ignored, so that a parent can still handle it.
void CatalogTile::keyPressEvent(QKeyEvent *event)
{
    const bool space = event->key() == Qt::Key_Space;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!(space || enter) || !isEnabled() || !KeyPress::isPlain(event->modifiers())) {
        event->ignore();
        return;
    }
    // Select must run before edit: the page's selectAction drops a pending edit request, so the
    // other order would lose it.
    if (m_options.select)
        m_options.select();
    if (enter && m_options.edit)
        m_options.edit();
    event->accept();
}

void CatalogTile::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button clears the flag, so a left release afterwards is no click.
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void CatalogTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs both press and release of the left button on the tile; dragging off it before
    // letting go cancels.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && isEnabled() && m_options.select)
        m_options.select();
}

QMenu *CatalogTile::makeContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    if (m_options.edit) {
        menu->addAction(QStringLiteral("Edit Shortcut"), this, [this] {
            // The callbacks are tested again when the entry is chosen, because setEdit may have
            // replaced them while the menu was open.
            if (m_options.select)
                m_options.select();
            if (m_options.edit)
                m_options.edit();
        });
    }
    return menu;
}

void CatalogTile::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_options.edit || !isEnabled())
        return;
    QMenu *menu = makeContextMenu(this);
    // popup returns at once, so the menu can't be deleted here and instead deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CatalogTile::setHovered(bool hovered)
{
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    // The name has to match the Q_PROPERTY of the class, through which setHoverProgress is called
    // for each step. The check above keeps a repeated enter or leave from starting the motion
    // again.
    applyWithMotion(*this, "hoverProgress", hovered ? 1.0 : 0.0, m_reduceMotion, hoverAnimation, std::nullopt);
}

void CatalogTile::setHoverProgress(double progress)
{
    m_hoverProgress = progress;
    update();
}

void CatalogTile::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void CatalogTile::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void CatalogTile::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The look asks hasFocus while painting and no label depends on focus, so a repaint is enough.
    update();
}

void CatalogTile::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CatalogTile::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // refresh changes the fonts and palettes of the labels and not the tile's own, so it does not
    // set off this event again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        refresh();
}

// The glyph outlives this call, so it captures the action by value.
CatalogTile::Options layoutCatalogTile(WindowAction action, std::optional<ShortcutDefinition> shortcut, bool isSelected,
                                       std::function<void()> edit, std::function<void()> select)
{
    return {title(action),
            shortcut,
            isSelected,
            std::move(edit),
            std::move(select),
            [action](QPainter &painter, const QRectF &bounds, LayoutGlyphStyle style, const QPalette &palette) {
                LayoutGlyphDrawing::paintLayout(painter, bounds, action, style, palette);
            }};
}

// The window count is fixed in the glyph when it is made. A new count shows only once the tile
// gets a new glyph through setGlyph.
CatalogTile::Options tilingCatalogTile(WindowTilingArrangement arrangement, int windowCount,
                                       std::optional<ShortcutDefinition> shortcut, bool isSelected,
                                       std::function<void()> edit, std::function<void()> select)
{
    return {shortTitle(action(arrangement)),
            shortcut,
            isSelected,
            std::move(edit),
            std::move(select),
            [arrangement, windowCount](QPainter &painter, const QRectF &bounds, LayoutGlyphStyle style,
                                       const QPalette &palette) {
                LayoutGlyphDrawing::paintTiling(painter, bounds, arrangement, windowCount, style, palette);
            }};
}

CatalogTile::Glyph workspaceActionGlyph(WindowAction action)
{
    // The selection shows by the colour alone: accent when selected, secondary otherwise.
    return [action](QPainter &painter, const QRectF &bounds, LayoutGlyphStyle style, const QPalette &palette) {
        // The symbol is as tall as a line of the large font but no taller than the bounds: a line
        // of 40 in a glyph area of 34 gives 34.
        const int size =
            std::min(int(bounds.height()), QFontMetrics(scaledFont(QApplication::font(), 1.6, QFont::Normal)).height());
        const QColor tint =
            style == LayoutGlyphStyle::accented ? SemanticColors::accent(palette) : SemanticColors::secondary(palette);
        // Takes the pixel ratio of the device being painted on, so the symbol is drawn at that
        // device's resolution.
        const QPixmap symbol =
            SymbolGlyph::draw(systemImage(action), size, tint, painter.device()->devicePixelRatioF());
        painter.drawPixmap(QPointF(bounds.center().x() - size / 2.0, bounds.center().y() - size / 2.0), symbol);
    };
}

} // namespace Vorazar
