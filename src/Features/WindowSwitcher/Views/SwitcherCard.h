#pragma once

#include "Core/Previews/WindowCard.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Shared/Interface/Material.h"
#include "Shared/Interface/SpringCurve.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class AnimationTicker;
class PreferencesStore;
class Scheduler;
class SwitcherIconColorCache;

namespace Platform {
class KeyboardLayout;
}

// What every card of one view shares: the settings it reads at each paint, the keyboard layout
// its key labels are written for, the icon colours, and the clock and reduce-motion reading of
// its animations (no scheduler: every change shows at once).
struct SwitcherCardEnvironment {
    const Platform::KeyboardLayout &keyboardLayout;
    PreferencesStore *preferences = nullptr;
    SwitcherIconColorCache *iconColors = nullptr;
    Scheduler *scheduler = nullptr;
    std::function<bool()> reduceMotion;
    // Laid out one point a device pixel (on an overlay panel), not in the window's logical pixels.
    bool rootPixels = false;
    // Whether the desktop blurs what lies behind the panel; absent, nothing does.
    BackdropBlurQuery backdropBlurs;

    bool motionReduced() const { return !scheduler || (reduceMotion && reduceMotion()); }
    // The panel's ultra-thin material, whose inks the cards' text is written in.
    MaterialLook panelMaterial(const QPalette &palette) const
    {
        return Materials::look(Material::ultraThin, palette, backdropBlurs);
    }
};

// What one card shows.
struct SwitcherCardContent {
    WindowDescriptor descriptor;
    QImage thumbnail; // null: none yet
    bool isThumbnailLoading = false;
    std::optional<int> number; // 1 to 9 for the first nine cards
    bool selected = false;
    std::optional<bool> canClose; // absent: the descriptor decides
    std::optional<ShortcutDefinition> selectionShortcut;
};

// One window card of the switcher: thumbnail well, badges and two label lines, tinted with its
// application's colour, with a close button while hovered or selected. The widget is the card
// plus a margin for the centred outline; the pointer counts only inside the card itself.
class SwitcherCard : public WindowCard {
    Q_OBJECT
public:
    static constexpr double cardWidth = 210;
    static constexpr double cardHeight = 192;
    static constexpr double padding = 8;
    static constexpr double contentWidth = 194;
    static constexpr double thumbnailHeight = 132;
    static constexpr double labelSpacing = 8;
    static constexpr double labelHeight = 36;
    static constexpr double cardRadius = 14;
    static constexpr double outlineMargin = 2; // room for the 2.5-point outline centred on the edge
    static constexpr double badgeInset = 8;
    static constexpr double numberBadgeMinimum = 24;
    static constexpr double numberBadgePadding = 4;
    static constexpr double numberBadgeRadius = 6;
    static constexpr double largeIconSide = 32;
    static constexpr double smallIconSide = 12;
    static constexpr double placeholderIconSide = 44;
    static constexpr double leavingScale = 0.88;
    static constexpr SpringCurve selectionSpring{0.16, 0.85};

    struct Actions {
        std::function<void()> select;
        std::function<void()> activate;
        std::function<void()> close;
    };

    SwitcherCard(const SwitcherCardEnvironment &environment, Actions actions, QWidget *parent = nullptr);
    ~SwitcherCard() override;

    void setActions(Actions actions) { m_actions = std::move(actions); }
    const SwitcherCardContent &content() const { return m_content; }
    void setContent(SwitcherCardContent content);

    // Presence: fades in on entry; a leaving card fades out shrinking, then deletes itself.
    double rootScale() const override { return m_environment.rootPixels ? devicePixelRatioF() : 1; }
    // The card's size with the room for its outline, in points.
    static QSizeF pointSize() { return QSizeF(cardWidth + 2 * outlineMargin, cardHeight + 2 * outlineMargin); }
    // Puts the card's top left corner at `corner`, in its parent's points.
    void placeAt(QPointF corner);

    void appear(const SpringCurve &spring);
    void leave(const SpringCurve &spring);

    // Derived values, computed on every paint.
    QString displayTitle() const { return m_content.descriptor.displayTitle(); }
    bool closable() const;
    std::optional<QColor> appTint() const;
    QString shortcutLabel() const; // empty without a selection shortcut
    bool closeButtonShown() const; // hovered or selected, and closable

    // In the card's points.
    QRectF cardRect() const;
    QRectF buttonRect() const; // the 194 × 176 area that takes a click
    QRectF thumbnailRect() const;
    QRectF closeButtonRect() const;
    QRectF numberBadgeRect() const;
    QRectF stateBadgeRect() const;
    QString stateBadgeText() const; // empty: no badge

    // What the pointer and assistive tools are told.
    QString buttonToolTip() const; // "<app> · <title>"
    QString closeToolTip() const; // "Close <title>"
    QString buttonAccessibleName() const; // "Open <app>, <title>"
    QString buttonAccessibleHint() const;
    QString closeActionName() const; // "Close <title>"
    QString toolTipAt(const QPointF &point) const override;

    void triggerActivate();
    void triggerClose();

    // 0 to 1, moving while an animation runs.
    double selectionProgress() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    double presenceCurve(double elapsed) const override { return m_presenceSpring.value(elapsed); }

private:
    void pointerAt(const QPointF &point);
    void paintLabels(QPainter &painter, const QRectF &row) const;
    bool largeAppIcons() const;
    bool appNameFirst() const;
    // The tint, fill and outline for these states, drawn again only when one changes.
    QImage background(double selection, double hover, const std::optional<QColor> &tint) const;
    struct BackgroundKey {
        double selection = -1;
        double hover = -1;
        QRgb tint = 0;
        bool tinted = false;
        QRgb accent = 0;
        QRgb primary = 0;
        qreal ratio = 0;
        bool operator==(const BackgroundKey &) const = default;
    };

    const SwitcherCardEnvironment &m_environment;
    mutable PreparedImage m_thumbnail;
    mutable PreparedImage m_largeIcon;
    mutable PreparedImage m_smallIcon;
    mutable PreparedImage m_placeholderIcon;
    mutable BackgroundKey m_backgroundKey;
    mutable QImage m_background;
    Actions m_actions;
    SwitcherCardContent m_content;
    bool m_hasContent = false;
    bool m_pressed = false;
    bool m_pressedOnClose = false;
    double m_selectionFrom = 0;
    SpringCurve m_presenceSpring;
    std::unique_ptr<AnimationTicker> m_selectionTicker;
};

} // namespace Vorazar
