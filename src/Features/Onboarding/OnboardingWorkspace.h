#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Layouts/WindowTilingArrangement.h"
#include "Features/Onboarding/OnboardingSampleApp.h"
#include "Shared/Geometry.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace Vorazar {

// The sample windows of the practice desktop and every rule that moves them. A plain value: it
// never touches a real window. Rectangles are stage coordinates (points, y down).
//
// Invariants kept by the constructor and resize(): `displays` is never empty, `displayFrames` and
// `displayIDs` have as many entries, every window's display is a valid index, the gap is at least
// 0. Lookups by app take the app's first window.
struct OnboardingWorkspace {
    struct Window {
        OnboardingSampleApp app = OnboardingSampleApp::browser;
        Rect frame;
        std::optional<WindowAction> layout; // absent while freely placed
        std::optional<WindowTilingArrangement> tilingArrangement; // the display's tiling
        qsizetype display = 0;

        OnboardingSampleApp id() const { return app; }
        bool operator==(const Window &) const = default;
    };

    QList<Window> windows; // back to front: the last one is the front window
    QList<Rect> displays; // the desktop of each display: windows live inside these
    QList<Rect> displayFrames; // full frames, only to order display moves
    QList<std::optional<std::uint32_t>> displayIDs;
    double gap = 0;
    int tilingLimit = 8;

    // One empty display and no window.
    OnboardingWorkspace()
        : OnboardingWorkspace({}, {}, {}, 0, {})
    {
    }
    OnboardingWorkspace(QList<Rect> displays, QList<std::optional<std::uint32_t>> displayIDs, QList<Rect> displayFrames,
                        double gap, const QList<OnboardingSampleApp> &apps);

    bool operator==(const OnboardingWorkspace &) const = default;

    // The app's table fractions of the desktop, made integral.
    static Rect scatteredFrame(OnboardingSampleApp app, const Rect &desktop);

    std::optional<Window> window(OnboardingSampleApp app) const;
    std::optional<OnboardingSampleApp> frontApp() const;
    QList<OnboardingSampleApp> stackingOrder() const; // front to back
    // 0 for the back window, rising toward the front; 0 for an app without a window.
    double zIndex(OnboardingSampleApp app) const;
    Rect bounds() const; // display 0's desktop
    Rect bounds(OnboardingSampleApp app) const; // the desktop of the app's display
    // Display indices in the order next- and previous-display moves visit them.
    QList<qsizetype> displayCycleOrder() const;

    void focus(OnboardingSampleApp app);
    void scatter();
    // Re-fits the windows to new displays or a new gap.
    void resize(QList<Rect> displays, QList<std::optional<std::uint32_t>> displayIDs, QList<Rect> displayFrames,
                double gap);
    void updateTilingLimit(int limit);
    // False, changing nothing, for an action without a frame, a tiling that does not fit, or no
    // target window.
    bool apply(WindowAction action, std::optional<OnboardingSampleApp> app = std::nullopt,
               std::optional<qsizetype> display = std::nullopt);
    // The title-bar drag: the origin clamped so the window stays reachable on its display.
    void move(OnboardingSampleApp app, Point origin, std::optional<Size> restoring = std::nullopt,
              std::optional<qsizetype> display = std::nullopt);
    bool tile(WindowTilingArrangement arrangement);
    bool moveToDisplay(int offset, std::optional<OnboardingSampleApp> app = std::nullopt);

private:
    qsizetype indexOf(OnboardingSampleApp app) const;
    bool isValidDisplay(std::optional<qsizetype> display) const;
    bool tile(WindowTilingArrangement arrangement, const QList<OnboardingSampleApp> &participants, qsizetype display);
    static QList<std::optional<std::uint32_t>> normalizedDisplayIDs(const QList<std::optional<std::uint32_t>> &ids,
                                                                    qsizetype count);
};

void PrintTo(const OnboardingWorkspace::Window &window, std::ostream *os);

} // namespace Vorazar
