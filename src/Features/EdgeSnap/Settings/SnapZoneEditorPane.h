#pragma once

#include "Features/EdgeSnap/EdgeSnapResolver.h"
#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/EdgeSnap/EdgeSnapZoneAssignment.h"
#include "Features/EdgeSnap/Settings/SnapZoneMapMotion.h"
#include "Features/Layouts/WindowAction.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Vorazar {

class PreferencesStore;
class SnapZoneAssignmentEditor;
class SnapZoneMap;
class SnapZoneStatusPreview;

// The texts of the editor pane's status box.
namespace SnapZoneEditorStatus {

// "Halves by drop position", a layout's title, or "Off".
QString assignmentSummary(const EdgeSnapZoneAssignment &assignment);
// What the map previews, else what the centre of the selected zone's cell resolves to.
std::optional<WindowAction>
localPreviewAction(std::optional<WindowAction> previewedAction,
                   const std::optional<EdgeSnapResolver::Resolution> &selectedZoneResolution);
// The preview's title; ", from the " and the other zone when the saved behaviour falls through.
QString localPreviewTitle(EdgeSnapZone selectedZone, std::optional<WindowAction> previewedAction,
                          const std::optional<EdgeSnapResolver::Resolution> &selectedZoneResolution);
// "Saved preview" or "Preview only".
QString previewCaption(std::optional<WindowAction> previewedAction);
// "Restore Left Half for the left edge."
QString resetZoneHelp(EdgeSnapZone zone);

} // namespace SnapZoneEditorStatus

// The zone map's editor pane: the zone picker with "Reset zone" (and "Reset all zones…" while
// narrow), the status box of the saved behaviour with its small preview, and a fresh assignment
// editor for each zone. It keeps no state: the map and the store hold it all.
class SnapZoneEditorPane : public QWidget {
    Q_OBJECT
public:
    SnapZoneEditorPane(SnapZoneMap &map, PreferencesStore &preferences, QWidget *parent = nullptr);

    // Reads the map and the store again; a new selected zone gets a new assignment editor.
    void refresh();
    // The map's "Reset all zones…" joins the action row (while narrow).
    void placeResetAllButton(QPushButton &button);
    // The map is going away: the editor reports nothing more.
    void detach();

    QString assignmentSummary() const;
    std::optional<WindowAction> localPreviewAction() const;
    QString localPreviewTitle() const;

    QComboBox &zonePicker() const { return *m_zonePicker; }
    QPushButton &resetZoneButton() const { return *m_resetZoneButton; }
    QWidget &actionRow() const { return *m_actionRow; }
    QWidget &statusBox() const { return *m_statusBox; }
    QLabel &summaryLabel() const { return *m_summary; }
    QLabel &previewCaptionLabel() const { return *m_previewCaption; }
    QLabel &previewTitleLabel() const { return *m_previewTitle; }
    SnapZoneStatusPreview &statusPreview() const { return *m_statusPreview; }
    SnapZoneAssignmentEditor *assignmentEditor() const { return m_editor; }

private:
    void replaceEditor();

    SnapZoneMap &m_map;
    PreferencesStore &m_preferences;
    QVBoxLayout *m_layout;
    QWidget *m_actionRow;
    QComboBox *m_zonePicker;
    QPushButton *m_resetZoneButton;
    QWidget *m_statusBox;
    QLabel *m_summary;
    QLabel *m_previewCaption;
    QLabel *m_previewTitle;
    SnapZoneStatusPreview *m_statusPreview;
    SnapZoneAssignmentEditor *m_editor = nullptr;
    bool m_refreshing = false;
};

// The status box's miniature desktop with one layout's windows. A new layout moves the windows
// there along the previews' window spring when the map has a scheduler and motion is not reduced.
class SnapZoneStatusPreview : public QWidget {
public:
    explicit SnapZoneStatusPreview(SnapZoneMapMotionSource motion = {}, QWidget *parent = nullptr);
    ~SnapZoneStatusPreview() override;

    std::optional<WindowAction> action() const { return m_action; }
    double previewHeight() const { return m_height; }
    void setPreview(std::optional<WindowAction> action, double gap, double height);
    QSize sizeHint() const override;
    bool isAnimating() const;
    // The windows as drawn now, in the widget's space, mid-move included.
    QList<QRectF> presentedFrames() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QRectF> targetFrames() const;

    SnapZoneMapMotionSource m_motion;
    std::unique_ptr<AnimationTicker> m_ticker;
    QList<QRectF> m_fromFrames;
    std::optional<WindowAction> m_action;
    bool m_hasPreview = false;
    double m_gap = 0;
    double m_height = 48;
};

} // namespace Vorazar
