#pragma once

#include "Features/Shortcuts/ShortcutDefinition.h"

#include <QPointer>
#include <QWidget>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

// A key binding as a row of key caps, one per modifier symbol and one for the key, labelled for
// the current keyboard layout and relabelled when it changes. One accessibility element named
// with the binding's display string.
class KeyCombinationView : public QWidget {
public:
    static constexpr int capSpacing = 3;
    static constexpr int minimumCapWidth = 17;
    static constexpr double capRadius = 4;

    KeyCombinationView(ShortcutDefinition shortcut, const Platform::KeyboardLayout *layout, bool isProminent = false,
                       QWidget *parent = nullptr);

    ShortcutDefinition shortcut() const { return m_shortcut; }
    void setShortcut(ShortcutDefinition shortcut);
    QStringList tokens() const;
    // The caps' rectangles, left to right.
    QList<QRectF> capRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont capFont() const;
    void relabel();

    ShortcutDefinition m_shortcut;
    const Platform::KeyboardLayout *m_layout; // outlives the view
    bool m_isProminent;
};

} // namespace Vorazar
