#pragma once

#include "Shared/Geometry.h"

#include <QList>

#include <functional>

namespace Vorazar {

class LayerHost;
class Scheduler;

// How the preview panels fade and resize. The panel presentation calls it; tests record it.
class DockPreviewAnimationDriving {
public:
    virtual ~DockPreviewAnimationDriving() = default;
    // Fades the host's panel to `alpha` (ease-in towards 0, ease-out otherwise); the completion,
    // when given, runs on a later turn once the fade ended or was cut short.
    virtual void fade(LayerHost &panel, double alpha, double duration, std::function<void()> completion) = 0;
    // Moves and resizes the host's panel to `frame` (Cocoa coordinates), ease-in-ease-out.
    virtual void resize(LayerHost &panel, const Rect &frame, double duration) = 0;
};

// Animates the overlay panel's alpha and frame on its layer host's clock. A duration of 0 or
// less sets the value at once.
class OverlayPanelAnimationDriver final : public DockPreviewAnimationDriving {
public:
    explicit OverlayPanelAnimationDriver(Scheduler &scheduler)
        : m_scheduler(scheduler)
    {
    }

    void fade(LayerHost &panel, double alpha, double duration, std::function<void()> completion) override;
    void resize(LayerHost &panel, const Rect &frame, double duration) override;

private:
    Scheduler &m_scheduler;
};

// Keeps every call and changes nothing; the test runs the completions when it likes.
class RecordingDockPreviewAnimationDriver final : public DockPreviewAnimationDriving {
public:
    struct Fade {
        LayerHost *panel = nullptr;
        double alpha = 0;
        double duration = 0;
        std::function<void()> completion;
    };
    struct Resize {
        LayerHost *panel = nullptr;
        Rect frame;
        double duration = 0;
    };

    void fade(LayerHost &panel, double alpha, double duration, std::function<void()> completion) override
    {
        fades.append({&panel, alpha, duration, std::move(completion)});
    }
    void resize(LayerHost &panel, const Rect &frame, double duration) override
    {
        resizes.append({&panel, frame, duration});
    }
    // Runs the completions recorded so far, oldest first, each once.
    void completeFades()
    {
        for (Fade &fade : fades)
            if (auto completion = std::exchange(fade.completion, nullptr))
                completion();
    }

    QList<Fade> fades;
    QList<Resize> resizes;
};

} // namespace Vorazar
