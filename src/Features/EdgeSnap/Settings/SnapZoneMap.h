#pragma once

#include "Features/EdgeSnap/EdgeSnapResolver.h"
#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/EdgeSnap/Settings/SnapZoneCell.h"
#include "Features/EdgeSnap/Settings/SnapZoneEditorPane.h"
#include "Features/EdgeSnap/Settings/SnapZoneMapCaption.h"
#include "Features/EdgeSnap/Settings/SnapZoneMapMotion.h"
#include "Features/EdgeSnap/Settings/SnapZonePractice.h"
#include "Shared/Geometry.h"
#include "Shared/Subscription.h"

#include <QImage>
#include <QList>
#include <QRegion>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;
class QMessageBox;
class QPushButton;
class QToolButton;

namespace Vorazar {

class EdgePreviewModel;
class EdgePreviewView;
class PreferencesStore;
class SnapZoneMapDisplay;

// The Edge Snap zone section: the eight zones on a miniature display with a caption of what the
// zone under the pointer does, a practice window to drag onto it, and "Reset all zones…". Wide
// from 1.6 h + 24 + 440 on (practice pane left, editor right), narrow below (editor first, the
// map at most 160 high inside a collapsed "Practice map"). Its changes move along springs that
// reduced motion skips. Main thread only.
class SnapZoneMap : public QWidget {
    Q_OBJECT
public:
    struct Hover {
        EdgeSnapZone zone;
        Point point;
        bool operator==(const Hover &) const = default;
    };

    // One layer of the map as it is drawn now, mid-animation included.
    struct PreviewPresentation {
        std::optional<WindowAction> action;
        Rect frame;
        double opacity = 0;
    };
    struct TriggerRegionPresentation {
        Rect frame;
        SnapZoneMapCaption::TriggerRegionFill fill;
    };

    SnapZoneMap(QList<EdgeSnapZone> zones, PreferencesStore &preferences, double height,
                SnapZoneMapMotionSource motion = {}, QWidget *parent = nullptr);
    ~SnapZoneMap() override;

    const QList<EdgeSnapZone> &zones() const { return m_zones; }
    double preferredMapWidth() const { return 1.6 * m_height; }
    bool usesCompactMap() const { return m_usesCompactMap; }
    Rect mapBounds() const;
    std::map<EdgeSnapZone, Rect> zoneFrames() const;
    std::optional<EdgeSnapResolver::Resolution> resolution(Point mapPoint) const;
    EdgeSnapZone previewZone() const { return m_hover ? m_hover->zone : m_selectedZone; }
    std::optional<EdgeSnapResolver::Resolution> mapResolution() const;
    std::optional<EdgeSnapResolver::Resolution> selectedZoneResolution() const;
    std::optional<WindowAction> previewedAction() const;
    // The previewed layout on the map (map points), none without one.
    std::optional<Rect> previewFrame() const;
    QString caption() const;
    EdgeSnapPlaygroundCaptionState captionState() const;

    EdgeSnapZone selectedZone() const { return m_selectedZone; }
    void setSelectedZone(EdgeSnapZone zone);
    const std::optional<Hover> &hover() const { return m_hover; }
    std::optional<WindowAction> choicePreview() const { return m_choicePreview; }
    void setChoicePreview(std::optional<WindowAction> action);
    bool showsPracticeMap() const { return m_showsPracticeMap; }
    void setShowsPracticeMap(bool shows);

    const SnapZonePractice &practice() const { return m_practice; }
    SnapZonePracticeSettings practiceSettings() const;
    // The practice window in map points, where it is drawn now.
    Rect practiceWindowMapFrame() const;
    // Drawn now: the practice window, the previewed layout, the cells (frames and opacity) and
    // the trigger regions (their frames, and the opacity every fill is multiplied by).
    Rect presentedWindowMapFrame() const;
    PreviewPresentation presentedPreview() const;
    std::map<EdgeSnapZone, Rect> presentedCellFrames() const { return m_cellMotion.shown(); }
    double presentedCellOpacity() const;
    const QList<TriggerRegionPresentation> &presentedTriggerRegions() const { return m_regions; }
    double presentedTriggerRegionOpacity() const;
    // A change of reach cross-fades the regions: the current ones come in at this opacity (1 once
    // settled) over the ones of the earlier reach, which go at 1 minus it.
    double presentedTriggerRegionSwap() const;
    const QList<TriggerRegionPresentation> &presentedLeavingTriggerRegions() const { return m_leavingRegions; }
    bool isAnimating() const;

    // Held Alt, Super, Control and Shift (as modifier flags): a running drag is retargeted.
    void setHeldModifiers(std::uint64_t modifiers);

    SnapZoneMapDisplay &display() const { return *m_display; }
    QList<SnapZoneCell *> cells() const { return m_cells; }
    QLabel &captionLabel() const { return *m_caption; }
    // The caption's symbol (its name is the caption's "systemImage" property), drawn beside it.
    QLabel &captionSymbol() const { return *m_captionSymbol; }
    QPushButton &tryButton() const { return *m_tryButton; }
    QPushButton &floatButton() const { return *m_floatButton; }
    QPushButton &resetAllZonesButton() const { return *m_resetAllButton; }
    QLabel &instructions() const { return *m_instructions; }
    QToolButton &practiceDisclosure() const { return *m_disclosure; }
    SnapZoneEditorPane &editorPane() const { return *m_editorPane; }
    // Where the map's animations take their time, for the panes that move with it.
    const SnapZoneMapMotionSource &motionSource() const { return m_motion; }
    QWidget &practicePane() const { return *m_practicePane; }
    // The open confirmation of "Reset all zones…", none when closed.
    QMessageBox *resetConfirmation() const { return m_resetConfirmation; }

    // Practice drag steps in map points (the display's pointer events call them).
    void practiceDragChanged(Point location, Point startLocation);
    void practiceDragEnded(Point location, Point startLocation);
    // A drag that ends without a release: no drop.
    void cancelPracticeDrag();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Refreshes every view from the state and the store.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    void placePanes(int width);
    void rebuildCells();
    void confirmResetAll();
    void scheduleRefresh();
    void followTargets();
    void presentMotion();
    bool reducesMotion() const;

    QList<EdgeSnapZone> m_zones;
    PreferencesStore &m_preferences;
    double m_height;
    std::optional<Hover> m_hover;
    EdgeSnapZone m_selectedZone = EdgeSnapZone::bottom;
    std::optional<WindowAction> m_choicePreview;
    bool m_usesCompactMap = true;
    bool m_showsPracticeMap = false;
    SnapZonePractice m_practice;
    bool m_refreshScheduled = false;

    SnapZoneEditorPane *m_editorPane;
    QWidget *m_practicePane;
    QToolButton *m_disclosure;
    QLabel *m_instructions;
    SnapZoneMapDisplay *m_display;
    QList<SnapZoneCell *> m_cells;
    QLabel *m_caption;
    QLabel *m_captionSymbol;
    static constexpr int captionSymbolSize = 16;
    QPushButton *m_tryButton;
    QPushButton *m_floatButton;
    QPushButton *m_resetAllButton;
    // Clears itself when the dialog goes, with no handler of ours to outlive the map.
    QPointer<QMessageBox> m_resetConfirmation;
    Subscription m_storeChanges;

    SnapZoneMapMotionSource m_motion;
    bool m_motionReady = false; // the first refresh shows everything at once
    // What the last refresh saw, to pick the spring of a change.
    SnapZonePracticeWindow m_lastWindow = SnapZonePracticeWindow::floating(SnapZonePractice::defaultFloatingFrame);
    double m_lastGap = 0;
    double m_lastCornerSize = 0;
    bool m_lastDragging = false;
    SnapZoneMapTrack<Rect> m_windowMotion;
    SnapZoneMapTrack<Rect> m_previewFrameMotion;
    SnapZoneMapTrack<double> m_previewOpacityMotion;
    std::optional<WindowAction> m_previewAction; // kept while it fades out
    SnapZoneMapTrack<std::map<EdgeSnapZone, Rect>> m_cellMotion;
    SnapZoneMapTrack<double> m_dragPresence; // 1 while a practice drag runs
    QList<TriggerRegionPresentation> m_regions; // the drag's last, kept while they fade out
    QList<TriggerRegionPresentation> m_leavingRegions;
    std::optional<EdgeSnapReach> m_regionsReach;
    SnapZoneMapTrack<double> m_regionSwap;
};

// The miniature display: its background, the previewed layout, the practice window and, while
// dragging, the trigger regions. Presses on the practice window start practice drags.
class SnapZoneMapDisplay : public QWidget {
    Q_OBJECT
public:
    // The Edge Snap preview is laid out at the frame / 0.6 and drawn scaled by 0.6.
    static constexpr double previewScale = 0.6;

    explicit SnapZoneMapDisplay(SnapZoneMap &map, QWidget *parent = nullptr);
    ~SnapZoneMapDisplay() override;

    void setPreviewAction(std::optional<WindowAction> action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct PreviewImageKey {
        std::optional<WindowAction> action;
        Size size;
        QRgb accent = 0;
        double devicePixelRatio = 1;
        bool operator==(const PreviewImageKey &) const = default;
    };
    // The Edge Snap preview drawn at `size` (map points), kept while nothing it shows changes.
    const QImage &previewImage(Size size, const QColor &accent);

    SnapZoneMap &m_map;
    std::optional<Point> m_pressedAt;
    QImage m_previewImage;
    QRegion m_clip;
    QSize m_clipSize;
    std::optional<PreviewImageKey> m_previewImageKey;
    std::unique_ptr<EdgePreviewModel> m_previewModel;
    EdgePreviewView *m_preview; // never shown: drawn into the map
};

// Alt, Super, Control and Shift of a Qt modifier set as modifier flags (Alt is Option, Super is Command).
std::uint64_t practiceModifierFlags(Qt::KeyboardModifiers modifiers);
// The modifiers held once a key event is done (a modifier key's own press or release included).
Qt::KeyboardModifiers practiceModifiersAfter(const QKeyEvent &event);

} // namespace Vorazar
