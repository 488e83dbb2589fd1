#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Features/DockPreviews/DockPreviewBehavior.h"
#include "Features/DockPreviews/DockPreviewScrollState.h"
#include "Features/DockPreviews/FinderDisk.h"
#include "Features/DockPreviews/Views/DockPreviewCard.h"
#include "Shared/Subscription.h"

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace Vorazar {

class AnimationTicker;
class DockPreviewScrollObserver;
class DockPreviewViewport;
class FinderDiskController;
class FinderDiskSection;
class PreferencesStore;
class WindowListOverlayModel;

// One of the header's paging buttons: a chevron centred on a faint 24-point circle.
class DockPreviewScrollButton final : public QAbstractButton {
    Q_OBJECT
public:
    DockPreviewScrollButton(DockPreviewScrollDirection direction, QWidget *parent);
    DockPreviewScrollDirection direction() const { return m_direction; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DockPreviewScrollDirection m_direction;
};

// The Dock preview panel's content: a rounded translucent card naming the application and
// counting its windows, one card a window in a horizontally scrolling strip (paged by the header's
// buttons while it overflows, with fades over the edges that hide cards), and for the file manager
// the disk section below. It draws the model and reports gestures; it decides nothing else.
class DockPreviewView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double panelRadius = 17;
    static constexpr double headerHeight = 34;
    static constexpr double headerPadding = 12;
    static constexpr double headerSpacing = 8;
    static constexpr double headerIconSide = 16;
    static constexpr double scrollButtonSide = 24;
    static constexpr double separatorInset = 12;
    static constexpr double stripHorizontalPadding = 12;
    static constexpr double stripVerticalPadding = 10;
    static constexpr double edgeFadeWidth = 28;
    static constexpr double windowAreaMaximum = 220;
    static constexpr double pagingDuration = 0.2;

    struct Callbacks {
        std::function<void(const WindowDescriptor &, DockPreviewClick)> activate;
        std::function<void(const WindowDescriptor &)> close;
        std::function<bool(const WindowDescriptor &)> allowsClose; // none: the window's canClose
        std::function<void(const FinderDisk &)> openDisk;
        std::function<void(const FinderDisk &)> ejectDisk;
        std::function<void()> ejectAllDisks;
        std::function<void(const WindowDescriptor &, bool)> hoverWindow;
    };

    // `finderDisks` only for the file manager; `fileManagerName` names it in the header while it
    // has no windows ("File Manager" without one).
    DockPreviewView(WindowListOverlayModel &model, PreferencesStore *preferences, Callbacks callbacks,
                    std::shared_ptr<DockPreviewViewport> viewport = {},
                    std::shared_ptr<FinderDiskController> finderDisks = {},
                    std::optional<QString> fileManagerName = std::nullopt, DockPreviewCardEnvironment environment = {},
                    QWidget *parent = nullptr);
    ~DockPreviewView() override;

    // Draws the model and the disk list as they are now (also run on the turn after each change).
    void sync();

    // Points a logical pixel: the window's ratio on an overlay panel (one point a device pixel),
    // else 1. The layout, the paint and the strip's offsets are in points.
    double rootScale() const { return m_environment.rootPixels ? devicePixelRatioF() : 1; }
    QSizeF pointSize() const { return QSizeF(size()) * rootScale(); }

    DockPreviewScrollState scrollState() const;
    double contentOffset() const { return m_contentOffset; }
    QString headerTitle() const;
    QString countLabel() const { return scrollState().windowCountLabel(); }
    WindowActivationSpace primaryActivationSpace(const WindowDescriptor &window) const;
    // The window area's height: 34 without windows, else what the disk section leaves (34 to 220).
    double windowAreaHeight() const;

    DockPreviewScrollButton *scrollButton(DockPreviewScrollDirection direction) const;
    bool scrollButtonsShown() const;
    bool edgeFadeShown(DockPreviewScrollDirection direction) const;
    QScrollArea *strip() const { return m_strip; }
    FinderDiskSection *diskSection() const { return m_diskSection; }
    QList<DockPreviewCard *> cards() const { return m_cards; }
    DockPreviewCard *card(const QString &windowID) const;

    // One paging step, as the header's buttons do it: nothing when it cannot go that way.
    void page(DockPreviewScrollDirection direction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class EdgeFade;

    void scheduleSync();
    void rebuildStrip();
    void syncCards();
    void syncDiskSection();
    void layoutContents();
    void updateHeader();
    void setContentOffset(double offset);
    void scrollTo(int x);
    const QImage &headerIcon() const;

    WindowListOverlayModel &m_model;
    PreferencesStore *m_preferences = nullptr;
    Callbacks m_callbacks;
    std::shared_ptr<DockPreviewViewport> m_viewport;
    std::shared_ptr<FinderDiskController> m_finderDisks;
    std::optional<QString> m_fileManagerName;
    DockPreviewCardEnvironment m_environment;
    double m_contentOffset = 0;
    bool m_syncPending = false;
    bool m_listChanged = false;
    bool m_hasStripProcess = false;
    std::optional<std::int32_t> m_stripProcess;
    QScrollArea *m_strip = nullptr;
    QWidget *m_stripContent = nullptr;
    DockPreviewScrollObserver *m_observer = nullptr;
    QList<DockPreviewCard *> m_cards;
    DockPreviewScrollButton *m_buttons[2] = {nullptr, nullptr};
    EdgeFade *m_fades[2] = {nullptr, nullptr};
    FinderDiskSection *m_diskSection = nullptr;
    std::unique_ptr<AnimationTicker> m_pagingTicker;
    int m_pagingFrom = 0;
    int m_pagingTarget = 0;
    mutable qint64 m_headerIconKey = 0;
    mutable qreal m_headerIconRatio = 0;
    mutable QImage m_headerIcon;
    // The material, the outline and the separator, drawn again only when the size or the colours
    // change.
    QImage m_panel;
    QRgb m_panelPrimary = 0;
    QRgb m_panelMaterial = 0;
    bool m_panelSeparator = false;
    Subscription m_modelSubscription;
    Subscription m_preferencesSubscription;
    Subscription m_disksSubscription;
};

} // namespace Vorazar
