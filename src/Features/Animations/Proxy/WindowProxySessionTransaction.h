#pragma once

#include "Core/Overlays/LayerHost.h"

#include <QList>

namespace Vorazar::WindowProxySessionTransaction {

// Runs the change in one transaction, without actions, of every open host of the surfaces.
template <typename Surface, typename F>
void run(const QList<Surface *> &surfaces, F &&change)
{
    for (Surface *surface : surfaces) {
        if (surface->host) {
            surface->host->begin();
            surface->host->setDisableActions(true);
        }
    }
    change();
    for (Surface *surface : surfaces) {
        if (surface->host)
            surface->host->commit();
    }
}

// Commits what is pending on every open host and paints it at once (where the screen still lags
// behind a host's last frame, at the first refresh that finds it caught up).
template <typename Surface>
void flush(const QList<Surface *> &surfaces)
{
    for (Surface *surface : surfaces) {
        if (surface->host)
            surface->host->flush();
    }
}

// As flush, painting each host at the coming refresh's time: a motion just submitted shows its
// first step at once.
template <typename Surface>
void flushForNextRefresh(const QList<Surface *> &surfaces)
{
    for (Surface *surface : surfaces) {
        if (surface->host)
            surface->host->flushForNextRefresh();
    }
}

} // namespace Vorazar::WindowProxySessionTransaction
