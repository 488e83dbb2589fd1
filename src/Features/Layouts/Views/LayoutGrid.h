#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Shortcuts/ShortcutDefinition.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace Vorazar {

class MenuActionHighlight;
class MenuGlyphButton;
class Scheduler;

namespace Platform {
class KeyboardLayout;
}

// What the menu's glyph buttons ask of their owner.
struct MenuGlyphActions {
    std::function<std::optional<ShortcutDefinition>(WindowAction)> shortcut;
    std::function<bool(WindowAction)> canPerform;
    std::function<void(WindowAction)> perform;
};

// The 22 single-window layouts as six rows of glyph buttons in five equal columns; a row of fewer
// actions leaves its last columns empty, so every button keeps a fifth of the width. The button
// of the target's layout carries the dot.
class LayoutGrid : public QWidget {
public:
    static constexpr int spacing = 4;
    static constexpr int columns = 5;
    static constexpr int minimumColumnWidth = 10;

    LayoutGrid(Scheduler &scheduler, MenuActionHighlight &highlight, const Platform::KeyboardLayout *layout,
               MenuGlyphActions actions, QWidget *parent = nullptr);

    void setActiveAction(std::optional<WindowAction> action);
    // Reads the shortcuts and the enabled states again.
    void refresh();
    void setReduceMotion(bool reduceMotion);

    const QList<MenuGlyphButton *> &buttons() const { return m_buttons; }
    MenuGlyphButton *button(WindowAction action) const;

private:
    const Platform::KeyboardLayout *m_layout; // outlives the view
    MenuGlyphActions m_actions;
    std::optional<WindowAction> m_activeAction;
    QList<MenuGlyphButton *> m_buttons;
};

} // namespace Vorazar
