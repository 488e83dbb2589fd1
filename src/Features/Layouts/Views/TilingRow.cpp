/*
 * Builds the menu row that tiles every window, and keeps its caption, dimming and buttons in step
 * with the window count. The row stores the count and two flags, and refresh() derives what is
 * shown from them and from the callbacks in MenuGlyphActions. A press runs the row's perform
 * callback with the button's action, while pointer hover goes straight to the shared
 * MenuActionHighlight.
 */
#include "Features/Layouts/Views/TilingRow.h"

#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Layouts/Views/LayoutGlyph.h"
#include "Features/Layouts/Views/MenuActionHighlight.h"
#include "Features/Layouts/Views/MenuCaptions.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace Vorazar {

// The glyph reads m_windowCount through `this` when it paints, so a later setWindowCount shows
// without a new glyph. The member is initialized after the base class, so the glyph must not run
// during base construction. `highlight` is held by reference and has to outlive the button.
TilingRowButton::TilingRowButton(Scheduler &scheduler, WindowAction action, int windowCount,
                                 MenuActionHighlight &highlight, std::function<void()> perform, QWidget *parent)
    : MenuGlyphButton(
        scheduler, action, QStringLiteral("Arranges every window on this display"), highlight,
        [&highlight, action](bool entered) { highlight.hover(action, entered); }, std::move(perform),
        [this, action](QPainter &painter, const QRectF &bounds, LayoutGlyphStyle style) {
            if (const auto arrangement = windowTilingArrangementFromAction(action))
                LayoutGlyphDrawing::paintTiling(painter, bounds, *arrangement, m_windowCount, style, palette());
        },
        parent)
    , m_windowCount(windowCount)
{
}

void TilingRowButton::setWindowCount(int windowCount)
{
    // refresh() calls this for each button every time, so an unchanged count costs no repaint.
    if (windowCount == m_windowCount)
        return;
    m_windowCount = windowCount;
    update();
}

TilingRow::TilingRow(Scheduler &scheduler, MenuActionHighlight &highlight, const Platform::KeyboardLayout *layout,
                     MenuGlyphActions actions, QWidget *parent)
    : QWidget(parent)
    , m_layout(layout)
    , m_actions(std::move(actions))
{
    const InterfaceTypography typography(font());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Tile every window"), this);
    QFont titleFont = typography.supporting();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_caption = new QLabel(this);
    m_caption->setFont(typography.metadata());
    QPalette captionPalette = m_caption->palette();
    captionPalette.setColor(QPalette::WindowText, SemanticColors::secondary(palette()));
    m_caption->setPalette(captionPalette);
    header->addWidget(title);
    header->addStretch(1);
    header->addSpacing(4);
    header->addWidget(m_caption);
    column->addLayout(header);

    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    for (const WindowAction action : LayoutCatalog::tilingActions) {
        // The 2 is only a starting value: refresh() at the end of the constructor sets the count.
        auto *button = new TilingRowButton(
            scheduler, action, 2, highlight,
            [this, action] {
                if (m_actions.perform)
                    m_actions.perform(action);
            },
            this);
        row->addWidget(button, 1);
        m_buttons.append(button);
    }
    column->addLayout(row);

    // The effect dims the row together with its children. It has to exist before refresh(), which
    // writes to both m_caption and m_opacity.
    m_opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_opacity);
    refresh();
}

void TilingRow::setState(int tileableWindowCount, bool tilingAvailable, bool isInteractive)
{
    m_count = tileableWindowCount;
    m_available = tilingAvailable;
    m_interactive = isInteractive;
    refresh();
}

QString TilingRow::countCaption() const { return MenuCaptions::tilingCountCaption(m_available, m_count); }

double TilingRow::rowOpacity() const { return m_interactive && m_available && m_count > 1 ? 1 : dimmedOpacity; }

void TilingRow::refresh()
{
    m_caption->setText(countCaption());
    m_opacity->setOpacity(rowOpacity());
    for (TilingRowButton *button : m_buttons) {
        const WindowAction action = button->action();
        // Counts of 0 and 1 still draw two windows; 5 draws five.
        button->setWindowCount(std::max(2, m_count));
        button->setShortcut(m_actions.shortcut ? m_actions.shortcut(action) : std::nullopt, m_layout);
        // Without a canPerform callback the action counts as allowed, but fewer than two windows
        // still disable the button.
        button->setEnabled((!m_actions.canPerform || m_actions.canPerform(action)) && m_count >= 2);
    }
}

void TilingRow::setReduceMotion(bool reduceMotion)
{
    for (TilingRowButton *button : m_buttons)
        button->setReduceMotion(reduceMotion);
}

} // namespace Vorazar
