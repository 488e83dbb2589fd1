#pragma once

#include "Features/Onboarding/OnboardingDragTargeting.h"
#include "Features/Onboarding/OnboardingFlow.h"
#include "Features/Onboarding/OnboardingSampleApp.h"
#include "Features/Onboarding/Views/OnboardingPulse.h"
#include "Features/Onboarding/Views/OnboardingStageMotion.h"
#include "Shared/Geometry.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Subscription.h"
#include "Shared/TaskSlot.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

class QAbstractButton;

namespace Vorazar {

class EdgePreviewView;
class KeyboardLayoutMonitor;
class OnboardingChapterScreen;
class OnboardingIslandTarget;
class OnboardingSnapIsland;
class OnboardingTilesOutline;
class OnboardingConfetti;
class OnboardingCoachCard;
class OnboardingDemoPointer;
class OnboardingPauseOverlay;
class OnboardingSwitcherOverlay;
class OnboardingSampleWindowView;
class OnboardingStageDesktop;
class OnboardingStageMenuBar;
class OnboardingStageModel;
class PermissionService;
class Scheduler;
class SwitcherIconColorCache;

// The root layers of a stage view, in the order they are children of the stage: among equal
// z-indices a later one draws in front.
enum class OnboardingStageLayer {
    backdrop,
    otherDisplayCaption,
    desktop,
    islandTarget,
    thirdsOutline,
    island,
    menuBar,
    chapterContent,
    chapterTitle,
    lessonComplete,
    coachCard,
    resumeNote,
    switcher,
    pauseVeil,
    pauseCard,
    configurationControls,
    demoPointer,
};
inline constexpr std::size_t onboardingStageLayerCount = 17;
QString toString(OnboardingStageLayer layer);
void PrintTo(OnboardingStageLayer layer, std::ostream *os);

// The practice desktop on one display: every view of every display observes the same stage
// model, and each shows only its display's rectangle of the practice space (`local`), handing
// pointer locations back in practice coordinates (`global`).
//
// The layers are child widgets raised in their z order. A layer without hit testing lets the
// pointer through; the desktop takes input only in focus and while not paused, and the pause
// veils take the pointer. Each model change is played with the transaction the model named for
// it, on the scheduler's media clock; the views of later features fill the empty slots.
class OnboardingStageView : public QWidget {
public:
    struct Environment {
        OnboardingStageModel &model;
        PermissionService &permissions;
        Scheduler &scheduler;
        // Spells every key of the stage; its changes relabel them.
        KeyboardLayoutMonitor &keyboardLayout;
        std::function<bool()> reduceMotion; // empty: never reduced
        QString applicationName = QStringLiteral("Vorazar"); // the running copy's display name
        double framesPerSecond = 0; // the screen's refresh rate; 0: the display link's fallback
        SwitcherIconColorCache *iconColors = nullptr; // the application's; none: the switcher's default colours
        // Builds the configuration panel on the primary display; empty: the slot stays empty.
        std::function<QWidget *(OnboardingStageModel &)> configurationPanel;
    };

    // Stage coordinates of a drag (menu-bar height included) start at the view's top left.
    OnboardingStageView(Environment environment, std::optional<QImage> wallpaper, int display,
                        QWidget *parent = nullptr);
    ~OnboardingStageView() override;

    // --- derived values ---
    int display() const { return m_display; }
    bool isPrimary() const { return m_display == 0; }
    OnboardingStep step() const;
    // The view's display; an index outside the targeting's displays stands for the first.
    OnboardingDisplay screen() const;
    Size size() const { return screen().frame.size; }
    bool showsDesktopInFocus() const;
    // How far the desktop shows in focus now: 1 sharp, 0 blurred and dimmed, between while the
    // chapter change plays.
    double focus() const;
    QPointF local(Point point) const;
    QRectF local(const Rect &rect) const;
    Point global(QPointF point) const;

    bool configurationControlsVisible() const { return m_configurationControlsVisible; }
    // The panel in the configuration slot once built; else none.
    QWidget *configurationPanel() const { return m_configurationPanel; }
    void setConfigurationControlsVisible(bool visible);

    // --- what is shown ---
    // The layer's widget while it is present (also while it leaves), else none.
    QWidget *layer(OnboardingStageLayer layer) const;
    double zIndex(OnboardingStageLayer layer) const;
    // Present layers, back to front.
    QList<OnboardingStageLayer> stacking() const;
    // The opacity of the whole stage: 0 before the entrance and after leaving.
    double stageOpacity() const;

    OnboardingStageDesktop &desktop() const { return *m_desktop; }
    OnboardingStageMenuBar &menuBar() const { return *m_menuBar; }
    OnboardingSampleWindowView *sampleWindow(OnboardingSampleApp app) const;
    // The island lesson's marks and the practice island, in their slots.
    OnboardingIslandTarget &islandTarget() const { return *m_islandTarget; }
    OnboardingTilesOutline &tilesOutline() const { return *m_tilesOutline; }
    // The breathing of the target and the outline while they show.
    const OnboardingPulse &islandTargetPulse() const { return *m_islandTargetPulse; }
    const OnboardingPulse &tilesOutlinePulse() const { return *m_tilesOutlinePulse; }
    OnboardingSnapIsland &snapIsland() const { return *m_snapIsland; }
    // The coaching views in their layers (built with the view, shown with their layers).
    OnboardingCoachCard &coachCard() const { return *m_coachCard; }
    OnboardingSwitcherOverlay &switcherOverlay() const { return *m_switcherOverlay; }
    OnboardingPauseOverlay &pauseOverlay() const { return *m_pauseOverlay; }
    OnboardingDemoPointer &demoPointer() const { return *m_demoPointer; }
    // The welcome or access screen in the chapter content, also while it leaves; else none.
    OnboardingChapterScreen *chapterScreen() const { return m_chapterScreen; }
    // The finale's burst in the backdrop while it shows; else none.
    OnboardingConfetti *confetti() const { return m_confetti; }
    // The showcase runs started so far, and whether one runs now.
    int showcaseRuns() const { return m_showcaseRuns; }
    bool isShowcaseRunning() const { return m_showcase.hasTask(); }

    OnboardingStageModel &model() const { return m_environment.model; }
    PermissionService &permissions() const { return m_environment.permissions; }
    Scheduler &scheduler() const { return m_environment.scheduler; }
    bool reducesMotion() const;
    bool hasAppeared() const { return m_appeared; }
    const std::optional<QImage> &wallpaper() const { return m_wallpaper; }

    // Brings the view up to date with the model now instead of on the next turn.
    void syncNow();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // How a layer comes and goes.
    struct Entrance {
        bool fades = true;
        double scaleFrom = 1;
        int moveFrom = 0; // +1 from the bottom edge, -1 from the top edge, 0 in place
    };
    struct LayerState {
        QWidget *widget = nullptr;
        double z = 0;
        bool present = false;
        OnboardingAnimated<double> presence;
        Entrance entrance;
    };

    void buildLayers();
    void modelWillChange();
    void scheduleSync();
    void sync();
    void setPresent(OnboardingStageLayer layer, bool present, const OnboardingStageMotion &change);
    void placeLayers();
    void frame();
    void restack();
    void startTicker();
    void restartShowcase();
    void rebuildChapterTitle();
    void rebuildLessonComplete();
    void rebuildChapterContent();
    void rebuildConfetti();
    void buildConfigurationPanel();
    QRectF bottomAligned(const QSizeF &content, double bottomPadding) const;
    OnboardingStageMotion stageChange(const OnboardingTransaction &transaction) const;

    Environment m_environment;
    std::optional<QImage> m_wallpaper;
    int m_display = 0;
    bool m_appeared = false;
    bool m_configurationControlsVisible = true;

    std::array<LayerState, onboardingStageLayerCount> m_layers;
    OnboardingStageDesktop *m_desktop = nullptr;
    OnboardingStageMenuBar *m_menuBar = nullptr;
    OnboardingIslandTarget *m_islandTarget = nullptr;
    OnboardingTilesOutline *m_tilesOutline = nullptr;
    std::optional<OnboardingPulse> m_islandTargetPulse;
    std::optional<OnboardingPulse> m_tilesOutlinePulse;
    OnboardingSnapIsland *m_snapIsland = nullptr;
    OnboardingAnimated<double> m_stageOpacity;
    OnboardingAnimated<double> m_focus;
    OnboardingAnimated<double> m_panelOpacity; // the configuration panel's, 0 while a drag runs
    bool m_shownLeaving = false;

    // What the title and lesson cards were built for.
    std::optional<std::pair<int, OnboardingStep>> m_chapterTitleFor;
    std::optional<std::pair<OnboardingStep, std::optional<OnboardingStep>>> m_lessonCompleteFor;
    std::optional<OnboardingStep> m_chapterContentFor;
    OnboardingChapterScreen *m_chapterScreen = nullptr;
    OnboardingConfetti *m_confetti = nullptr;
    OnboardingCoachCard *m_coachCard = nullptr;
    OnboardingSwitcherOverlay *m_switcherOverlay = nullptr;
    OnboardingPauseOverlay *m_pauseOverlay = nullptr;
    OnboardingDemoPointer *m_demoPointer = nullptr;
    QWidget *m_configurationPanel = nullptr;

    std::optional<OnboardingStep> m_showcaseStep;
    TaskSlot m_showcase;
    int m_showcaseRuns = 0;

    OnboardingTransaction m_pendingTransaction;
    OnboardingTransaction m_workspaceTransaction;
    bool m_workspaceChanged = false;
    OnboardingTransaction m_dropTransaction;
    bool m_dropChanged = false;
    bool m_syncPending = false;
    TimerId m_syncTimer;
    AnimationTicker m_ticker;
    double m_tickerEnd = 0;
    std::vector<Subscription> m_subscriptions;
};

} // namespace Vorazar
