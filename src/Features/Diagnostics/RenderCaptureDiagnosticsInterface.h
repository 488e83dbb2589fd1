#pragma once

#include <QMap>
#include <QString>

#include <limits>

namespace Vorazar {

// What the live render captures report to the performance monitor: they count themselves in
// and out and record one performance event per skipped or finished capture. Main thread only.
class RenderCaptureDiagnosticsInterface {
public:
    virtual ~RenderCaptureDiagnosticsInterface() = default;

    // Live render captures now running; the captures raise and lower it themselves.
    int activeCaptures = 0;
    // Uptime seconds of the last start or end of one.
    double lastCaptureAt = -std::numeric_limits<double>::infinity();

    // One performance event: a name and its details.
    virtual void record(const QString &name, const QMap<QString, QString> &details) = 0;
};

} // namespace Vorazar
