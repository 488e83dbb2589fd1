#pragma once

#include "Features/SnapIsland/SnapIslandPresentation.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Vorazar {

class LayerHost;
class LayerView;
class Scheduler;
class SnapIslandAnimationView;
class SnapOverlayModel;

// The real Snap Island on the practice desktop: the island's animation view in a layer host
// embedded in the stage (a `LayerView` filling this widget, paced at the screen's refresh rate),
// opened and closed as the stage asks. It starts closed; the coordinator remembers the last
// state pushed, so a stage update with the same state never restarts the island's animation.
// Fills its parent and takes no pointer. Main thread only.
class OnboardingSnapIsland : public QWidget {
public:
    // The last presented state pushed to the island view.
    struct Coordinator {
        bool presented = false;
    };

    // `reduceMotion` is read at every push: true opens and closes without animation.
    OnboardingSnapIsland(SnapOverlayModel &model, Scheduler &scheduler, double framesPerSecond,
                         std::function<bool()> reduceMotion, QWidget *parent = nullptr);
    ~OnboardingSnapIsland() override;

    // The stage's inputs. Pushes `setPresented` only when `presented` differs from the last push; a
    // new presentation alone waits for the next open or close.
    void update(bool presented, const SnapIslandPresentation &presentation);

    const Coordinator &coordinator() const { return m_coordinator; }
    SnapIslandAnimationView &islandView() const { return *m_island; }
    LayerHost &host() const { return *m_host; }
    // The embedded layer view, and whether an open or close animates in it now.
    QWidget &layerView() const;
    bool isRevealing() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillParent();

    std::function<bool()> m_reduceMotion;
    std::unique_ptr<LayerHost> m_host;
    LayerView *m_view = nullptr;
    std::unique_ptr<SnapIslandAnimationView> m_island;
    Coordinator m_coordinator;
};

} // namespace Vorazar
