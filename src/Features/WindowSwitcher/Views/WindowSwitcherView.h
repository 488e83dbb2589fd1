#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Features/WindowSwitcher/Views/SwitcherCard.h"
#include "Shared/Interface/SpringCurve.h"
#include "Shared/Subscription.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;

namespace Vorazar {

class AnimationTicker;
class PreferencesStore;
class WindowListOverlayModel;

// The switcher panel's content: a row of window cards that scrolls sideways without bars, above
// a footer of key hints, on a translucent rounded panel. It draws the model and reports the
// pointer: hovering a card selects it, a click activates, the close button closes. It never
// changes the model. Model changes are drawn on the next turn of the event loop (an opening at
// once); the row
// scrolls only when the model asks (its scroll counter changes).
class WindowSwitcherView : public QWidget {
public:
    using WindowCallback = std::function<void(const WindowDescriptor &)>;

    struct Callbacks {
        WindowCallback select;
        WindowCallback activate;
        WindowCallback close;
    };

    struct FooterHint {
        QString keys;
        QString label;
        bool operator==(const FooterHint &) const = default;
    };

    static constexpr double panelRadius = 24;
    static constexpr double panelMargin = 4;
    static constexpr double cardSpacing = 12;
    static constexpr double rowPadding = 18;
    static constexpr double footerHintSpacing = 16;
    static constexpr double footerTopPadding = 2;
    static constexpr double footerBottomPadding = 6;
    static constexpr double keyCapSpacing = 4;
    static constexpr double keyCapHorizontalPadding = 5;
    static constexpr double keyCapVerticalPadding = 1.5;
    static constexpr SpringCurve scrollSpring{0.2, 0.85};
    static constexpr SpringCurve listChangeSpring{0.22, 0.85};

    // `environment.preferences` is replaced by `preferences`. `allowsClose` defaults to the
    // descriptor's own canClose().
    WindowSwitcherView(WindowListOverlayModel &model, PreferencesStore &preferences, Callbacks callbacks,
                       SwitcherCardEnvironment environment,
                       std::function<bool(const WindowDescriptor &)> allowsClose = {}, QWidget *parent = nullptr);
    ~WindowSwitcherView() override;

    // The cards in list order, without those still fading out.
    const QList<SwitcherCard *> &cards() const { return m_cards; }
    QList<FooterHint> footerHints() const;
    QWidget *footer() const;
    QScrollArea *row() const { return m_scroll; }
    int scrollOffset() const;
    // Points a logical pixel: the window's ratio on an overlay panel (one point a device pixel),
    // else 1. The layout and the paint are in points, the row's scrolling in logical pixels.
    double rootScale() const { return m_environment.rootPixels ? devicePixelRatioF() : 1; }
    // Draws the model now as an opening shows it: every card at full presence, none fading in
    // or out. The host calls it before it shows the panel, so the first frame is complete.
    void drawForOpening();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Footer;

    void scheduleSync();
    void sync(bool animated);
    void layoutCards();
    // The layout's margins and heights for the current scale.
    void applyScale();
    void scrollToSelection();
    void repaintCards();

    WindowListOverlayModel &m_model;
    Callbacks m_callbacks;
    SwitcherCardEnvironment m_environment;
    std::function<bool(const WindowDescriptor &)> m_allowsClose;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rowContent = nullptr;
    Footer *m_footer = nullptr;
    QList<SwitcherCard *> m_cards;
    bool m_syncPending = false;
    bool m_scrollPending = false;
    bool m_firstScrollValue = true;
    int m_scrollFrom = 0;
    int m_scrollTarget = 0;
    std::unique_ptr<AnimationTicker> m_scrollTicker;
    double m_appliedScale = 0;
    QImage m_panel;
    QRgb m_panelMaterial = 0;
    QRgb m_panelOutline = 0;
    Subscription m_modelSubscription;
    Subscription m_scrollSubscription;
    Subscription m_preferencesSubscription;
};

} // namespace Vorazar
