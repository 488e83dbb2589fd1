#pragma once

#include "Features/Updates/Views/AppVariantSwitchButton.h"
#include "Features/Analytics/ProductFeature.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/MenuBar/MenuBarWindowDismissal.h"
#include "Features/Settings/SettingsOperationalStatus.h"
#include "Shared/DeferredRefresh.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"
#include "Shared/TaskSlot.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <stop_token>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QScrollArea;

namespace Vorazar {

class AppUpdateServiceInterface;
class AppVariantCoordinatorInterface;
class CaptionRow;
class IssueDemoRecorderInterface;
class LayoutGrid;
class MenuActionHighlight;
class MenuBarFooter;
class MenuBarRecordingRow;
class MenuTargetSession;
class PermissionService;
class PreferencesStore;
class Scheduler;
class StatusIndicator;
class SwitchToggle;
class TilingRow;

namespace Platform {
class KeyboardLayout;
}

// The menu-bar panel: a 320-wide column with the power switch, the target window, the layout
// grid and tiling row, the display and hide buttons (or the Accessibility prompt), a running
// recording and the footer. While shown it keeps the menu session open and rescans the target
// 500 ms after each scan ended; it scrolls when taller than the screen.
class MenuBarContentView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 320;
    static constexpr double rescanIntervalSeconds = 0.5;
    static constexpr double dimmedOpacity = 0.4;

    // What the panel reads and runs. Everything named here outlives the panel; work still pending
    // when the panel goes (a rescan, a recording stop) ends without touching any of it again.
    struct Services {
        PreferencesStore &preferences;
        PermissionService &permissions;
        IssueDemoRecorderInterface &recorder;
        Scheduler &scheduler;
        // "Check for Updates…"; the footer follows `updatesWillChange` where the service has one.
        AppUpdateServiceInterface &updates;
        Signal<> *updatesWillChange = nullptr;
        AppVariantCoordinatorInterface &variants;
        // The window a menu action arranges, kept while the panel shows.
        MenuTargetSession &menuSession;
        // What the last window action did, shown while no tile is highlighted.
        Published<QString> &lastActionDescription;
        // Sent before any state the hooks below read changes.
        Signal<> &applicationWillChange;
        // The desktop's reduce-motion setting.
        std::function<bool()> reduceMotion;
        std::function<SettingsOperationalStatus()> operationalStatus;
        std::function<bool()> canPerformActions;
        std::function<bool(WindowAction)> canPerform;
        std::function<void(WindowAction)> perform;
        std::function<bool(ProductFeature)> isFeatureAvailable;
        // The windows the tiling row would arrange.
        std::function<int()> tileableWindowCount;
        std::function<bool()> canPresentOnboarding;
        std::function<void()> presentOnboarding;
        std::function<bool()> canMarkPlacementIssue;
        std::function<void()> markPlacementIssue;
        // Brings the settings window up.
        std::function<void()> showMainWindow;
        // The footer's switch to the other copy.
        std::function<AppVariantSwitchButton::State()> switchCopyState;
    };

    // `quit` asks the application to terminate.
    MenuBarContentView(Services services, const Platform::KeyboardLayout &keyboardLayout, std::function<void()> quit,
                       QWidget *parent = nullptr);
    ~MenuBarContentView() override;

    const Services &services() const { return m_services; }

    bool reducesMotion() const { return m_reduceMotion; }
    // Reads the controller again.
    void refresh();

    QSize sizeHint() const override;
    // The tallest the panel may be where it opens (the room beside its launcher); none: the
    // available height of its screen. Past it the column scrolls.
    void setHeightBound(std::optional<int> bound);

signals:
    // While shown, the column's height changed (the target arrived, a row came or went): the
    // holder fits the window to it again. Sent as the column asks for its new layout, ahead of
    // the paint that shows it.
    void contentSizeChanged();

public:
    MenuBarWindowDismissal &dismissal() { return m_dismissal; }
    StatusIndicator *statusIndicator() const { return m_status; }
    SwitchToggle *masterSwitch() const { return m_switch; }
    QWidget *arrangeSection() const { return m_arrange; }
    QWidget *workspaceSection() const { return m_workspace; }
    QWidget *accessibilityPrompt() const { return m_prompt; }
    LayoutGrid *layoutGrid() const { return m_grid; }
    double layoutGridOpacity() const;
    QLabel *layoutsUnavailableLabel() const { return m_layoutsUnavailable; }
    TilingRow *tilingRow() const { return m_tilingRow; }
    CaptionRow *captionRow() const { return m_captionRow; }
    QWidget *targetRow() const { return m_targetRow; }
    QString targetTitle() const;
    QString targetSubtitle() const;
    QPushButton *workspaceButton(WindowAction action) const;
    QPushButton *grantAccessButton() const { return m_grantAccess; }
    QPushButton *openSystemSettingsButton() const { return m_openSystemSettings; }
    MenuBarRecordingRow *recordingRow() const { return m_recordingRow; }
    MenuBarFooter *footer() const { return m_footer; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<int> heightBound() const;
    void updateScrollBarPolicy();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeArrangeSection();
    QWidget *makeWorkspaceSection();
    QWidget *makeAccessibilityPrompt();
    MenuBarFooter *makeFooter();
    void refreshTarget();
    void refreshCaption();
    void refreshFooter();
    void closeSession();
    // The desktop's reduce-motion setting, read again at each refresh.
    void followReduceMotion();
    // No tile stays hovered or focused from an earlier opening.
    void forgetHighlight();
    static QCoro::Task<> runRescans(QPointer<MenuBarContentView> view, std::stop_token token);
    // Stops the recording, then runs `then` unless the panel went meanwhile.
    static QCoro::Task<> stopRecording(QPointer<MenuBarContentView> view, std::function<void()> then);

    Services m_services;
    const Platform::KeyboardLayout &m_keyboardLayout; // outlives the view
    std::function<void()> m_quit;
    MenuBarWindowDismissal m_dismissal;
    bool m_reduceMotion = false;
    bool m_sessionOpen = false;
    TaskSlot m_rescans;

    QScrollArea *m_scroll = nullptr;
    std::optional<int> m_heightBound;
    QWidget *m_column = nullptr;
    MenuActionHighlight *m_highlight = nullptr;
    StatusIndicator *m_status = nullptr;
    SwitchToggle *m_switch = nullptr;
    QWidget *m_arrange = nullptr;
    QWidget *m_arrangeDivider = nullptr;
    QWidget *m_workspace = nullptr;
    QWidget *m_prompt = nullptr;
    QWidget *m_targetRow = nullptr;
    QLabel *m_targetIcon = nullptr;
    QLabel *m_targetTitle = nullptr;
    QLabel *m_targetSubtitle = nullptr;
    QLabel *m_noTargetSymbol = nullptr;
    QLabel *m_noTargetText = nullptr;
    LayoutGrid *m_grid = nullptr;
    QGraphicsOpacityEffect *m_gridOpacity = nullptr;
    QLabel *m_layoutsUnavailable = nullptr;
    TilingRow *m_tilingRow = nullptr;
    CaptionRow *m_captionRow = nullptr;
    std::map<WindowAction, QPushButton *> m_workspaceButtons;
    QPushButton *m_grantAccess = nullptr;
    QPushButton *m_openSystemSettings = nullptr;
    QWidget *m_recordingDivider = nullptr;
    MenuBarRecordingRow *m_recordingRow = nullptr;
    MenuBarFooter *m_footer = nullptr;
    DeferredRefresh m_refresh{this, [this] { refresh(); }};
    std::vector<Subscription> m_subscriptions;
};

} // namespace Vorazar
