#pragma once

#include "Core/Previews/WindowCard.h"
#include "Core/Windows/Activation/WindowActivationRetryPolicy.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Shared/Interface/Material.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class AnimationTicker;
class DockPreviewViewport;
class Scheduler;

// What every card of one preview view shares: the clock of its animations and the reduce-motion
// reading (no scheduler: every change shows at once).
struct DockPreviewCardEnvironment {
    Scheduler *scheduler = nullptr;
    std::function<bool()> reduceMotion;
    // Laid out one point a device pixel (on an overlay panel), not in the window's logical pixels.
    bool rootPixels = false;
    // Whether the desktop blurs what lies behind the panel; absent, nothing does.
    BackdropBlurQuery backdropBlurs;

    bool motionReduced() const { return !scheduler || (reduceMotion && reduceMotion()); }
    // The panel's ultra-thin material, whose inks the text on the panel is written in.
    MaterialLook panelMaterial(const QPalette &palette) const
    {
        return Materials::look(Material::ultraThin, palette, backdropBlurs);
    }
};

// What one card shows.
struct DockPreviewCardContent {
    WindowDescriptor descriptor;
    QImage thumbnail; // null: none
    bool isThumbnailLoading = false;
    WindowActivationSpace primaryActivationSpace = WindowActivationSpace::original;
    std::optional<bool> canClose; // absent: the descriptor decides
};

// One window of the Dock preview: the thumbnail well (or a placeholder), a badge for another
// Space or a minimized window, the title, and a close button while the pointer rests on it. A
// click on the card activates it. On a minimized window's card a right press, or a left press
// with Control, is the secondary click: taken at once and acted on once, on release inside the
// card. The card registers itself with the panel's viewport under its window's id while it lives.
class DockPreviewCard final : public WindowCard {
    Q_OBJECT
public:
    static constexpr double width = 208;
    static constexpr double verticalPadding = 4;
    static constexpr double previewHeight = 126;
    static constexpr double titleSpacing = 8;
    static constexpr double titleHorizontalPadding = 8;
    static constexpr double titleBottomPadding = 4;
    static constexpr double height = 165; // fills the strip's 145-point band plus its 20 of padding
    static constexpr double cardRadius = 13;
    static constexpr double buttonRadius = 12;
    static constexpr double badgeInset = 8;
    static constexpr double closeInset = 8;
    static constexpr double placeholderIconSide = 42;
    static constexpr double presenceDuration = 0.18;

    struct Actions {
        std::function<void()> activate;
        std::function<void()> secondaryActivate;
        std::function<void()> close;
        std::function<void(bool)> hoverChanged;
    };

    DockPreviewCard(const DockPreviewCardEnvironment &environment, std::weak_ptr<DockPreviewViewport> viewport,
                    QString windowID, Actions actions, QWidget *parent = nullptr);
    ~DockPreviewCard() override;

    const QString &windowID() const { return m_windowID; }
    const DockPreviewCardContent &content() const { return m_content; }
    void setContent(DockPreviewCardContent content);

    double rootScale() const override { return m_environment.rootPixels ? devicePixelRatioF() : 1; }

    // Puts the card at its place in the strip (in points), gliding there when `animate` (a list
    // change).
    void placeAt(QPoint target, bool animate);
    QPoint placeTarget() const { return m_slideTarget; }
    bool isPlaced() const { return m_placed; }

    // Fades in on entry; a leaving card fades out, then deletes itself.
    void appear();
    void leave();

    QString displayTitle() const { return m_content.descriptor.displayTitle(); }
    bool closable() const;
    bool closeButtonShown() const { return isHovered() && closable() && !isLeaving(); }
    bool takesSecondaryClick() const { return m_content.descriptor.isMinimized; }
    // A press the card took waits for its release.
    bool isPressed() const { return m_press != Press::none; }

    // In the card's points.
    QRectF buttonRect() const; // the 208-wide stack under the padding
    QRectF previewRect() const;
    QRectF titleRect() const;
    QRectF closeButtonRect() const;
    QRectF badgeRect() const;
    QString badgeText() const; // empty: no badge

    // What the pointer and assistive tools are told.
    QString activationHelp() const;
    QString buttonAccessibleName() const; // "Open <title>"
    QString closeLabel() const; // "Close <title>"
    // The card's custom actions, in order, each with what it does.
    struct AccessibilityAction {
        QString name;
        std::function<void()> perform;
    };
    QList<AccessibilityAction> accessibilityActions() const;
    QString toolTipAt(const QPointF &point) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hoverChanged(bool hovered) override;
    double presenceCurve(double elapsed) const override;

private:
    enum class Press { none, primary, close, secondary };

    void call(const std::function<void()> &action) const;
    // Sets the widget's geometry for a top left corner in the strip's points.
    void moveTo(QPointF point);
    // The fill, the outline, the empty well and the title for this hover state, drawn again only
    // when one of them changes.
    const QImage &chrome(double hover) const;
    struct ChromeKey {
        double hover = -1;
        QRgb primary = 0;
        QRgb accent = 0;
        qreal ratio = 0;
        QString title;
        QString font;
        bool operator==(const ChromeKey &) const = default;
    };

    const DockPreviewCardEnvironment &m_environment;
    std::weak_ptr<DockPreviewViewport> m_viewport;
    QString m_windowID;
    Actions m_actions;
    DockPreviewCardContent m_content;
    Press m_press = Press::none;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    mutable PreparedImage m_thumbnail;
    mutable PreparedImage m_icon;
    mutable ChromeKey m_chromeKey;
    mutable QImage m_chrome;
    std::unique_ptr<AnimationTicker> m_slideTicker;
    QPointF m_slideFrom;
    QPoint m_slideTarget;
    bool m_placed = false;
};

// Makes assistive tools see each card as one element named by its window's label, with its
// restore and close actions. Safe to call more than once.
void installDockPreviewCardAccessibility();

} // namespace Vorazar
