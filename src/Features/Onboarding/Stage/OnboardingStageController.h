#pragma once

#include "Features/Onboarding/OnboardingDragTargeting.h"
#include "Features/Onboarding/OnboardingKeyboardMonitor.h"
#include "Features/Onboarding/OnboardingStageControllerInterface.h"
#include "Features/Onboarding/OnboardingStageModel.h"
#include "Platform/Displays.h"
#include "Shared/Scheduler.h"
#include "Shared/Subscription.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace Vorazar {

class KeyboardLayoutMonitor;
class NotificationCenter;
class OnboardingStageView;
class PermissionService;
class PreferencesStore;
class SwitcherIconColorCache;

namespace Platform {
class Haptics;
class Sounds;
class StagePresentation;
class Workspace;
} // namespace Platform

// The desktop the practice desktop opens on; each reference must outlive the controller.
struct OnboardingStageSystem {
    Scheduler &scheduler;
    // Where the application posts ApplicationNotifications (activation and key windows).
    NotificationCenter &notifications;
    const Platform::Displays &displays;
    // Its screensChanged signal rebuilds the stages.
    Platform::Workspace &workspace;
    Platform::StagePresentation &presentation;
    Platform::Sounds &sounds;
    // Makes the application a regular one and brings it to the front; empty: nothing.
    std::function<void()> activateApplication;
    // Whether the application is the active one; empty: Qt's application state.
    std::function<bool()> applicationIsActive;
    std::function<bool()> reduceMotion; // empty: never reduced
    // Whether the configuration panel holds the keys itself (a modal window, an open list, a
    // text field); empty: the application's current windows, popups and focus.
    std::function<bool()> configurationInputBlocked;
    OnboardingKeyboardMonitor::Environment keyboard;
    Platform::Haptics *haptics = nullptr;
    // The layout keycaps, coach sentences, the finale and the practice switcher spell keys in.
    KeyboardLayoutMonitor &keyboardLayout;
    OnboardingStageModel::Sleep sleep; // empty: the scheduler's
    // The running copy's name, as the access screen's settings row shows it.
    QString applicationName = QStringLiteral("Vorazar");
    // The application's icon colours for the practice switcher's cards; none: the cards' defaults.
    SwitcherIconColorCache *iconColors = nullptr;
};

// Opens and closes the practice desktop: one frameless stage window per screen (main display
// first), all showing one stage model; hides the Dock and the menu bar while a stage window is
// key, follows screen changes and, on leaving, fades out, closes the windows and tells the
// application. Serves the guide and configuration mode. Main thread only.
class OnboardingStageController final
    : public QObject
    , public OnboardingStageControllerInterface {
public:
    static constexpr double introductionDuration = 2.6;
    static constexpr double insetsRecordingDelay = 0.6;

    OnboardingStageController(PreferencesStore &preferences, PermissionService &permissions, OnboardingStageHooks hooks,
                              OnboardingStageSystem system, QObject *parent = nullptr);
    ~OnboardingStageController() override;

    // --- OnboardingStageControllerInterface ---
    bool isVisible() const override;
    void show() override;
    void showConfiguration(PracticeConfigurationFeature feature) override;
    void bringConfigurationForward() override;
    void tearDown() override;
    void dismiss() override;
    void updateFeatureAvailability(const ProductFeatureAvailability &availability) override;
    void useShortcutHost(AppController *controller) override { m_shortcutHost = controller; }

    // --- what is open, for the application and tests ---
    OnboardingStageModel *model() const { return m_model.get(); }
    qsizetype stageCount() const { return qsizetype(m_stages.size()); }
    QWidget *stageWindow(qsizetype index) const;
    OnboardingStageView *stageView(qsizetype index) const;
    const Platform::Screen &stageScreen(qsizetype index) const { return m_stages.at(std::size_t(index)).screen; }
    QString sessionTitle() const { return m_sessionTitle; }
    bool isDismissalPending() const { return m_dismissal.has_value(); }
    bool isRecordingInsets() const { return m_isRecordingInsets; }
    const QHash<std::uint32_t, OnboardingScreenInsets> &recordedInsets() const { return m_recordedInsets; }
    AppController *shortcutHost() const { return m_shortcutHost; }

    // --- policy, pure over the platform's screens ---
    // The screens without the capture display, the main display first, then the others in order.
    static QList<Platform::Screen> orderedScreens(const Platform::Displays &displays);
    // The camera housing of a screen as (width, height); none without a usable one.
    static std::optional<Size> notch(const Platform::Screen &screen);
    // The practice displays for the screens (`insets` answers each screen's Dock and menu-bar
    // insets); one empty display without screens.
    static OnboardingDragTargeting
    targeting(const QList<Platform::Screen> &screens, double primaryHeight, const PreferencesStore &preferences,
              const std::function<OnboardingScreenInsets(const Platform::Screen &)> &insets);

private:
    struct Stage {
        Platform::Screen screen;
        std::unique_ptr<QWidget> window;
        OnboardingStageView *view = nullptr;
    };

    void open(std::optional<PracticeConfigurationFeature> configuration, const QList<Platform::Screen> &screens);
    std::unique_ptr<OnboardingStageModel> makeModel(const QList<Platform::Screen> &screens, OnboardingStep start,
                                                    std::optional<PracticeConfigurationFeature> configuration);
    void leave(bool openSettings);
    void cancelDismissal();
    void bringForward(QWidget &window);
    void applyPresentationOptions();
    void buildStages(const QList<Platform::Screen> &screens);
    void closeStages();
    QList<Platform::Screen> orderedScreens() const { return orderedScreens(m_system.displays); }
    OnboardingDragTargeting targeting(const QList<Platform::Screen> &screens);
    OnboardingScreenInsets insets(const Platform::Screen &screen);
    double primaryHeight() const;
    void observe();
    void screensChanged();
    void recordInsetsWithDockAndMenuBarShowing();
    void observeConfigurationPreferences();
    void refreshConfiguration();
    bool applicationIsActive() const;
    bool stageIsKey() const;
    bool isStageWindow(const void *object) const;
    bool reduceMotion() const { return m_system.reduceMotion && m_system.reduceMotion(); }
    // Runs `work` on the next turn of the main loop unless the controller is gone by then.
    void later(double seconds, std::function<void(OnboardingStageController &)> work);

    PreferencesStore &m_preferences;
    PermissionService &m_permissions;
    OnboardingStageHooks m_hooks;
    OnboardingStageSystem m_system;

    std::vector<Stage> m_stages;
    // The sample apps' icons and thumbnails in the practice switcher; outlives the model.
    std::unique_ptr<OnboardingSwitcherArtwork> m_artwork;
    std::unique_ptr<OnboardingStageModel> m_model;
    std::vector<Subscription> m_observers;
    QMetaObject::Connection m_screensObserver;
    std::optional<TimerId> m_dismissal;
    Subscription m_preferenceRefresh;
    AppController *m_shortcutHost = nullptr; // never dereferenced here
    QString m_sessionTitle = QStringLiteral("Vorazar Guide");
    QHash<std::uint32_t, OnboardingScreenInsets> m_recordedInsets;
    bool m_isRecordingInsets = false;
};

} // namespace Vorazar
