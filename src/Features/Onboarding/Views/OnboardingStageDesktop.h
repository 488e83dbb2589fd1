#pragma once

#include "Features/EdgeSnap/Preview/EdgePreviewModel.h"
#include "Features/Onboarding/OnboardingSampleApp.h"
#include "Features/Onboarding/Views/OnboardingStageMotion.h"
#include "Shared/Geometry.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

namespace Vorazar {

class EdgePreviewView;
class OnboardingSampleWindowView;
class OnboardingStageView;
struct StageShadowTile;

// The practice desktop of one stage view: the sample windows, the configuration and drop
// previews and the title-bar highlight, ordered by their z-indices. While windows glide (and no
// drag runs) it paints one image of each window along its way instead of the live windows; out
// of focus it paints them into a quarter-size image, blurred there and scaled up.
class OnboardingStageDesktop : public QWidget {
public:
    static constexpr double outOfFocusBlur = 10;
    static constexpr double outOfFocusOpacity = 0.75;
    static constexpr double leavingScale = 0.94;
    static constexpr double riseFraction = 0.6; // of the display's height, before the entrance
    static constexpr double riseStagger = 0.06; // seconds per stacking index

    explicit OnboardingStageDesktop(OnboardingStageView &stage);
    ~OnboardingStageDesktop() override;

    // Follows the model; `change` plays the windows' moves, `dropChange` the drop preview's,
    // `appeared` starts the entrance rise.
    void sync(const OnboardingStageMotion &change, const OnboardingStageMotion &dropChange, bool appeared);
    // Places everything where it shows at `now`.
    void frame(double now);
    bool isAnimating(double now) const;
    // When the last running move ends (media time), the drop preview's included.
    double animationEnd() const;
    // Images stand for the windows now.
    bool paintsImages() const { return m_paintsImages; }

    OnboardingSampleWindowView *window(OnboardingSampleApp app) const;
    QList<OnboardingSampleApp> apps() const;
    // The z-index of a desktop child, as it was last ordered.
    double zIndex(const QWidget *child) const;
    // None while absent.
    EdgePreviewView *configurationPreview() const;
    EdgePreviewView *dropPreview() const;
    // The drop preview's opacity now; 0 while absent.
    double dropPreviewOpacity() const;
    QWidget *titleBarHighlight() const;
    // Where the window shows now, in the view.
    std::optional<QRectF> shownFrame(OnboardingSampleApp app) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Window {
        OnboardingSampleWindowView *view = nullptr;
        QWidget *shadow = nullptr; // the live window's, just under it
        OnboardingAnimated<Rect> frame; // local
        OnboardingAnimated<double> rise;
        double z = 0;
        struct Image {
            QImage image;
            QSize size; // the window's when rendered
            bool active = false;
            QPointF origin; // where the window lies in it, past its shadow
        };
        QList<Image> images; // the last used first
    };

    void syncWindows(const OnboardingStageMotion &change, bool appeared);
    void syncPreviews(const OnboardingStageMotion &dropChange);
    void placeDropPreview(double now);
    void restack();
    QImage windowImage(Window &window);
    const StageShadowTile &shadowTile(bool active);
    void paintWindows(QPainter &painter, double scale);
    QRectF paintedFrame(const Window &window, double now) const;

    OnboardingStageView &m_stage;
    QList<OnboardingSampleApp> m_order; // back to front
    QHash<OnboardingSampleApp, Window> m_windows;
    EdgePreviewModel m_configurationModel;
    EdgePreviewModel m_dropModel;
    EdgePreviewView *m_configurationPreview = nullptr;
    EdgePreviewView *m_dropPreview = nullptr;
    // The drop preview's frame (local) and opacity on their way, while it shows.
    OnboardingAnimated<Rect> m_dropFrame;
    OnboardingAnimated<double> m_dropOpacity;
    bool m_dropShown = false;
    QWidget *m_titleBarHighlight = nullptr;
    QHash<const QWidget *, double> m_z;
    std::array<std::shared_ptr<StageShadowTile>, 2> m_shadowTiles; // inactive, active
    bool m_paintsImages = false;
    bool m_appeared = false;
    bool m_initialised = false;
};

} // namespace Vorazar
