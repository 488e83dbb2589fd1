#pragma once

#include "Core/Overlays/Layer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

// The render hand-off while no live render of the window at its destination exists: the stage
// fades over the real window, overlapping the end of the motion by the hand-off timing or, once
// the motion has settled, over the reveal duration (no fresh render, no redraw). When the fade
// has ended the stage's root layers stay transparent, so the real window shows. One per stage;
// main thread only.
class WindowProxyRenderHandoffStandIn {
public:
    static inline const QString animationKey = QStringLiteral("VorazarWindowProxyHandoff");

    explicit WindowProxyRenderHandoffStandIn(Scheduler &scheduler) : m_scheduler(scheduler) {}

    // Starts the fade that overlaps the end of the motion on the root layers; false (and
    // nothing changes) when no time is left for it or a fade already runs.
    bool startOverlappingFade(const QList<Layer *> &rootLayers, double animationDuration, double elapsed);
    // Fades the stage unless a fade already runs, waits until the fade has ended and reveals the
    // real window. The root layers are asked for again after the wait, as the stage may be gone
    // by then. False when the wait was cancelled (the stage is left as it is).
    QCoro::Task<bool> finishSettled(std::function<QList<Layer *>()> rootLayers, double animationDuration,
                                    std::stop_token cancellation = {});

    // The media time the running fade ends; none before a fade.
    std::optional<double> endsAt() const { return m_endsAt; }
    void reset() { m_endsAt.reset(); }

private:
    void fade(const QList<Layer *> &rootLayers, double delay, double duration);

    Scheduler &m_scheduler;
    std::optional<double> m_endsAt;
};

} // namespace Vorazar
