#pragma once

#include <QMap>
#include <QString>

#include <cstdint>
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

    // A capture begins at the given uptime.
    void captureStarted(double now);
    // A capture that began at startedAt ended at now: counted out (never below zero) and recorded
    // as "render_capture_finished".
    void captureFinished(double startedAt, double now, std::int64_t pixels, const QString &result, int coalesced);
};

} // namespace Vorazar
