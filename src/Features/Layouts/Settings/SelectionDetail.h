#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"
#include "Shared/Subscription.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Vorazar {

class PreferencesStore;
class WindowActionGlyph;

// The preview and the detail column of a selection: side by side from the preview's ideal width
// + spacing + minimum detail width up, else the detail below the preview. The preview always
// gets its own ideal size. With other than two children: zero size, nothing placed.
struct SelectionDetailMetrics {
    double spacing = 16;
    double minimumDetailWidth = 270;

    struct Arrangement {
        bool sideBySide = false;
        QSizeF preview;
        QSizeF detail;
        QSizeF size;
    };
    Arrangement arrangement(std::optional<double> width, const SettingsChildren &children) const;
    QSizeF sizeThatFits(std::optional<double> width, const SettingsChildren &children) const;
    SettingsPlacements place(const QRectF &bounds, const SettingsChildren &children) const;
};

class SelectionDetailLayout : public SettingsMeasuredLayout {
public:
    explicit SelectionDetailLayout(SelectionDetailMetrics metrics = {}, QWidget *parent = nullptr);
};

// Whether the selected action's shortcut may be edited: its feature (tiling for the five
// tilings, layouts otherwise) is available.
bool canEditShortcut(SettingsPageHost &host, WindowAction action);

// The full panel of a selection: its preview beside or above the name, the shortcut recorder and
// a caption line that stays reserved when empty. The recorder starts over when the action or
// whether it may be edited changes.
class SelectionDetail
    : public QWidget
    , public SettingsBoundView {
public:
    static constexpr double previewWidth = 211.2;

    SelectionDetail(QWidget *preview, WindowAction action, PreferencesStore &preferences,
                    ShortcutRecorderContext recorders, const SettingsEnvironment &environment,
                    QWidget *parent = nullptr);
    ~SelectionDetail() override;

    WindowAction action() const { return m_action; }
    void setAction(WindowAction action);
    QWidget &preview() const { return *m_preview; }
    bool canEdit() const;
    bool isRecording() const { return m_isRecording; }
    std::optional<QString> caption() const;
    QLabel &captionLabel() const { return *m_caption; }
    ShortcutCaptureButton &recorder() const { return *m_recorder; }

    void refresh() override;

private:
    void rebuildRecorder();

    QWidget *m_preview;
    WindowAction m_action;
    PreferencesStore &m_preferences;
    ShortcutRecorderContext m_recorders;
    bool m_isRecording = false;
    bool m_recorderCanEdit = false;
    quint64 m_recorderGeneration = 0;
    QLabel *m_title;
    QHBoxLayout *m_recorderRow;
    ShortcutCaptureButton *m_recorder = nullptr;
    QLabel *m_caption;
};

// The one-row inspector bar under the page: the action's glyph, name and a hint, and its
// recorder, which takes the keyboard focus on the page's request.
class CompactLayoutInspector
    : public QWidget
    , public SettingsBoundView {
public:
    struct Options {
        WindowAction action = WindowAction::leftHalf;
        std::optional<QUuid> focusRequest;
        int windowCount = 4;
        std::function<void(QUuid)> onFocusRequestHandled;
    };

    CompactLayoutInspector(Options options, PreferencesStore &preferences, ShortcutRecorderContext recorders,
                           const SettingsEnvironment &environment, QWidget *parent = nullptr);
    ~CompactLayoutInspector() override;

    WindowAction action() const { return m_options.action; }
    void setAction(WindowAction action);
    void setFocusRequest(std::optional<QUuid> request);
    void setWindowCount(int windowCount);
    bool canEdit() const;
    bool isRecording() const { return m_isRecording; }
    QString detail() const;
    ShortcutCaptureButton &recorder() const { return *m_recorder; }
    WindowActionGlyph &glyph() const { return *m_glyph; }

    void refresh() override;

private:
    void rebuildRecorder();
    void rebuildLabel();

    Options m_options;
    PreferencesStore &m_preferences;
    ShortcutRecorderContext m_recorders;
    SettingsEnvironment m_environment;
    bool m_isRecording = false;
    bool m_recorderCanEdit = false;
    quint64 m_recorderGeneration = 0;
    QString m_shownDetail;
    QHBoxLayout *m_labelRow;
    WindowActionGlyph *m_glyph = nullptr;
    QWidget *m_label = nullptr;
    QVBoxLayout *m_controlColumn;
    ShortcutCaptureButton *m_recorder = nullptr;
};

} // namespace Vorazar
