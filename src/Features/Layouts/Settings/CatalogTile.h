#pragma once

#include "Features/Layouts/Views/LayoutGlyphStyle.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/Layouts/WindowTilingArrangement.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Shared/Interface/InterfaceContrast.h"
#include "Shared/Interface/MotionAnimation.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPainter;

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

class KeyCombinationView;

// One action of the layouts catalog: its drawing, its name and its shortcut. A click, Space or
// Enter selects it; Enter and "Edit Shortcut" also ask to edit its shortcut. The page owns the
// selection and passes it in. Every label of the shortcut (the key caps, the one-line text and
// the accessibility value) is spelled for the keyboard layout and spelled again when it changes.
class CatalogTile : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double hoverProgress READ hoverProgress WRITE setHoverProgress)
public:
    // Paints the glyph in `bounds` in a style.
    using Glyph = std::function<void(QPainter &, const QRectF &bounds, LayoutGlyphStyle, const QPalette &)>;

    struct Options {
        QString title;
        std::optional<ShortcutDefinition> shortcut;
        bool isSelected = false;
        std::function<void()> edit; // none: the tile offers no editing
        std::function<void()> select;
        Glyph glyph;
    };

    // How the tile is drawn in one state.
    struct Appearance {
        QColor fill;
        QColor border;
        double borderWidth = 1;
        LayoutGlyphStyle glyphStyle = LayoutGlyphStyle::neutral;
        QFont::Weight titleWeight = QFont::Medium;
        bool showsCheckMark = false;
        bool operator==(const Appearance &) const = default;
    };

    static constexpr double cornerRadius = 9;
    static constexpr double inset = 12;
    static constexpr double glyphHeight = 34;
    static constexpr double minimumTitleHeight = 34;
    static constexpr double minimumTextScale = 0.7;
    static constexpr MotionAnimation hoverAnimation{120, QEasingCurve::OutQuad};

    CatalogTile(Options options, const Platform::KeyboardLayout &keyboardLayout, InterfaceContrast contrast,
                QWidget *parent = nullptr);

    static Appearance appearance(bool selected, bool focused, bool hovered, InterfaceContrast contrast,
                                 const QPalette &palette);
    Appearance appearance() const;

    QString title() const { return m_options.title; }
    bool isSelected() const { return m_options.isSelected; }
    bool isHovered() const { return m_isHovered; }
    bool canEdit() const { return bool(m_options.edit); }
    void setShortcut(std::optional<ShortcutDefinition> shortcut);
    void setSelected(bool selected);
    void setEdit(std::function<void()> edit);
    void setGlyph(Glyph glyph);
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }

    // The shortcut line: the key caps when they fit, else the text.
    bool showsKeyCaps() const;
    QString shortcutText() const; // "No shortcut" or the display string
    QLabel &titleLabel() const { return *m_title; }
    QLabel &shortcutLabel() const { return *m_text; }
    KeyCombinationView *keyCaps() const { return m_keyCaps; }
    // The context menu's items; empty without `edit`.
    QMenu *makeContextMenu(QWidget *parent = nullptr);

    double hoverProgress() const { return m_hoverProgress; }
    void setHoverProgress(double progress);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void fitShortcutLine();
    void setHovered(bool hovered);
    int contentHeight(int width) const;

    Options m_options;
    const Platform::KeyboardLayout &m_keyboardLayout; // outlives the tile
    InterfaceContrast m_contrast;
    bool m_isHovered = false;
    bool m_reduceMotion = false;
    bool m_pressed = false;
    double m_hoverProgress = 0;
    QLabel *m_title;
    QLabel *m_text;
    KeyCombinationView *m_keyCaps = nullptr;
};

// A fixed layout's tile: its title and its drawing.
CatalogTile::Options layoutCatalogTile(WindowAction action, std::optional<ShortcutDefinition> shortcut, bool isSelected,
                                       std::function<void()> edit, std::function<void()> select);
// An arrangement's tile: the short title ("Main Left") and the tiling for `windowCount` windows.
CatalogTile::Options tilingCatalogTile(WindowTilingArrangement arrangement, int windowCount,
                                       std::optional<ShortcutDefinition> shortcut, bool isSelected,
                                       std::function<void()> edit, std::function<void()> select);
// The glyph of a display or hide action: its symbol, in the accent when selected, else secondary.
CatalogTile::Glyph workspaceActionGlyph(WindowAction action);

} // namespace Vorazar
