#pragma once

#include "Features/Layouts/Views/LayoutGrid.h"
#include "Features/Layouts/Views/MenuGlyphButton.h"

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;

namespace Vorazar {

// A glyph button of one tiling action, drawing `windowCount` windows as the real tiling cuts them.
class TilingRowButton : public MenuGlyphButton {
public:
    TilingRowButton(Scheduler &scheduler, WindowAction action, int windowCount, MenuActionHighlight &highlight,
                    std::function<void()> perform, QWidget *parent = nullptr);

    int windowCount() const { return m_windowCount; }
    void setWindowCount(int windowCount);

private:
    int m_windowCount;
};

// "Tile every window" with the window count, over one button per tiling action. The buttons draw
// at least two windows; they are disabled below two tileable windows, and the row dims unless the
// menu is interactive, tiling is available and two or more windows can be tiled.
class TilingRow : public QWidget {
public:
    static constexpr double dimmedOpacity = 0.4;

    TilingRow(Scheduler &scheduler, MenuActionHighlight &highlight, const Platform::KeyboardLayout *layout,
              MenuGlyphActions actions, QWidget *parent = nullptr);

    void setState(int tileableWindowCount, bool tilingAvailable, bool isInteractive);
    // Reads the shortcuts and the enabled states again.
    void refresh();
    void setReduceMotion(bool reduceMotion);

    QString countCaption() const;
    double rowOpacity() const;
    const QList<TilingRowButton *> &buttons() const { return m_buttons; }

private:
    const Platform::KeyboardLayout *m_layout; // outlives the view
    MenuGlyphActions m_actions;
    int m_count = 0;
    bool m_available = true;
    bool m_interactive = true;
    QLabel *m_caption = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QList<TilingRowButton *> m_buttons;
};

} // namespace Vorazar
