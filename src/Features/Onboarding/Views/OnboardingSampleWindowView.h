#pragma once

#include "Features/Onboarding/OnboardingSampleApp.h"
#include "Features/Onboarding/Views/OnboardingDrawingKit.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <functional>

namespace Vorazar {

// How a sample window's chrome looks while it is active or not.
struct OnboardingSampleWindowChrome {
    QList<QColor> dots; // left to right
    QColor title;
    QColor border;
    OnboardingDrawingKit::Shadow shadow;

    static OnboardingSampleWindowChrome forState(bool isActive, const QPalette &palette);
    bool operator==(const OnboardingSampleWindowChrome &) const = default;
};

class OnboardingSampleTitleBar;

// One sample application window of the practice desktop: title bar with three dots and the app's
// title, the app's content below, a rounded border and a shadow. It holds no state of the
// practice: the stage places it and answers its callbacks.
//
// Locations are reported in the coordinates of the nearest ancestor named
// onboardingStageCoordinateSpace (the top-level window when there is none), so they stay right
// while the stage moves the window along with the pointer.
class OnboardingSampleWindowView : public QWidget {
    Q_OBJECT
public:
    static constexpr double titleBarHeight = 38;
    static constexpr double cornerRadius = 12;
    static constexpr double minimumDragDistance = 1;

    OnboardingSampleWindowView(OnboardingSampleApp app, bool isActive, QWidget *parent = nullptr);

    OnboardingSampleApp app() const { return m_app; }
    bool isActive() const { return m_isActive; }
    void setActive(bool isActive);
    OnboardingSampleWindowChrome chrome() const;
    // The window's own shadow effect; a stage that draws the shadows itself turns it off.
    void setShadowEffectEnabled(bool enabled);
    bool isShadowEffectEnabled() const { return m_shadowEffectEnabled; }
    QWidget *titleBar() const;

    // Every change of a title-bar drag: the pointer and where the drag began.
    std::function<void(QPointF location, QPointF start)> onDragChanged;
    // Once, when a title-bar drag ends.
    std::function<void(QPointF location)> onDragEnded;
    // A single click anywhere on the window.
    std::function<void()> onActivate;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QPointF stagePoint(const QPointF &local) const;
    void applyChrome();

    OnboardingSampleApp m_app;
    bool m_isActive = false;
    bool m_shadowEffectEnabled = true;
    OnboardingSampleTitleBar *m_titleBar = nullptr;

    bool m_pressed = false;
    bool m_pressInTitleBar = false;
    bool m_dragging = false;
    bool m_tapCancelled = false;
    QPointF m_pressStage;
};

} // namespace Vorazar
