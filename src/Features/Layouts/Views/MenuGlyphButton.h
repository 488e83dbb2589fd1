#pragma once

#include "Features/Layouts/Views/LayoutGlyphStyle.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Shared/Interface/AnimationTicker.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <optional>

class QPainter;

namespace Vorazar {

class MenuActionHighlight;

namespace Platform {
class KeyboardLayout;
}

// One glyph button of the menu's layout grid or tiling row: the drawing on a rounded plate that
// turns accent while highlighted, a dot while the target is in this layout, the action's title and
// shortcut as tooltip and accessibility text (the shortcut is its accessibility value). Pressing
// calls `perform`; pointer enter and leave call `hover`; taking focus (only Tab gives it) sets the
// menu's focused action to this one. It is highlighted while the menu's highlighted action is its
// own.
class MenuGlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    using Glyph = std::function<void(QPainter &, const QRectF &, LayoutGlyphStyle)>;

    static constexpr int labelHeight = 34;
    static constexpr int verticalSpace = 2;
    static constexpr double cornerRadius = 7;
    static constexpr double dotSize = 6;
    static constexpr double dotInset = 4;
    static constexpr int highlightMilliseconds = 100;

    MenuGlyphButton(Scheduler &scheduler, WindowAction action, QString hint, MenuActionHighlight &focus,
                    std::function<void(bool)> hover, std::function<void()> perform, Glyph glyph,
                    QWidget *parent = nullptr);

    WindowAction action() const { return m_action; }
    void setShortcut(std::optional<ShortcutDefinition> shortcut, const Platform::KeyboardLayout *layout);
    void setActive(bool active);
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }
    bool isActive() const { return m_active; }
    bool isHighlighted() const { return m_highlighted; }
    bool showsActiveDot() const { return m_active && !m_highlighted; }
    static QString activeDotAccessibilityLabel() { return QStringLiteral("Active layout"); }
    // The plate's colour and border opacity as drawn now (mid-animation included).
    QColor plateColor() const;
    double borderOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    void followHighlight();
    QRectF plateRect() const;
    void setHighlighted(bool highlighted);
    double highlightAmount() const;
    void refreshTexts();

    WindowAction m_action;
    QString m_hint;
    MenuActionHighlight &m_focus;
    std::function<void(bool)> m_hover;
    Glyph m_glyph;
    QString m_shortcutText;
    bool m_active = false;
    bool m_highlighted = false;
    bool m_reduceMotion = false;
    double m_highlightFrom = 0;
    AnimationTicker m_ticker;
};

} // namespace Vorazar
