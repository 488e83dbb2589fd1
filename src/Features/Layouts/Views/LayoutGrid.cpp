/*
 * Builds one button per action of the catalog's rows and keeps them in m_buttons for later
 * updates. Each button reports its hover to the shared highlight and sends its click to the
 * owner's perform callback. Shortcuts and enabled states are pulled from the owner by refresh(),
 * which has to run again when they change; the active action, in contrast, is pushed in through
 * setActiveAction().
 */
#include "Features/Layouts/Views/LayoutGrid.h"

#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Layouts/Views/LayoutGlyph.h"
#include "Features/Layouts/Views/MenuActionHighlight.h"
#include "Features/Layouts/Views/MenuGlyphButton.h"

#include <QGridLayout>

namespace Vorazar {

LayoutGrid::LayoutGrid(Scheduler &scheduler, MenuActionHighlight &highlight, const Platform::KeyboardLayout *layout,
                       MenuGlyphActions actions, QWidget *parent)
    : QWidget(parent)
    , m_layout(layout)
    , m_actions(std::move(actions))
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(spacing);
    // Set for all five columns, so those left empty by a short row still take their share: at a
    // width of 216 the gaps use 16 and each column gets 40.
    for (int column = 0; column < columns; ++column) {
        grid->setColumnStretch(column, 1);
        grid->setColumnMinimumWidth(column, minimumColumnWidth);
    }
    int row = 0;
    for (const auto &actionsOfRow : LayoutCatalog::gridRows) {
        int column = 0;
        for (const WindowAction action : actionsOfRow) {
            // The callbacks capture the grid, which is also the button's parent, so the buttons
            // are destroyed with it. The highlight is captured by reference and must outlive them.
            auto *button = new MenuGlyphButton(
                scheduler, action, QStringLiteral("Applies this layout to the frontmost window"), highlight,
                [&highlight, action](bool entered) { highlight.hover(action, entered); },
                [this, action] {
                    if (m_actions.perform)
                        m_actions.perform(action);
                },
                [this, action](QPainter &painter, const QRectF &bounds, LayoutGlyphStyle style) {
                    LayoutGlyphDrawing::paintLayout(painter, bounds, action, style, palette());
                },
                this);
            grid->addWidget(button, row, column++);
            m_buttons.append(button);
        }
        ++row;
    }
    // Calls the owner's callbacks during construction, so they must be ready to answer by then.
    refresh();
}

MenuGlyphButton *LayoutGrid::button(WindowAction action) const
{
    for (MenuGlyphButton *button : m_buttons) {
        if (button->action() == action)
            return button;
    }
    return nullptr;
}

void LayoutGrid::setActiveAction(std::optional<WindowAction> action)
{
    m_activeAction = action;
    // An empty optional equals no action, so nullopt takes the dot off every button.
    for (MenuGlyphButton *button : m_buttons)
        button->setActive(action == button->action());
}

void LayoutGrid::refresh()
{
    for (MenuGlyphButton *button : m_buttons) {
        const WindowAction action = button->action();
        // A missing callback is allowed: without shortcut the button shows none, and without
        // canPerform it stays enabled.
        button->setShortcut(m_actions.shortcut ? m_actions.shortcut(action) : std::nullopt, m_layout);
        button->setEnabled(!m_actions.canPerform || m_actions.canPerform(action));
    }
}

void LayoutGrid::setReduceMotion(bool reduceMotion)
{
    for (MenuGlyphButton *button : m_buttons)
        button->setReduceMotion(reduceMotion);
}

} // namespace Vorazar
