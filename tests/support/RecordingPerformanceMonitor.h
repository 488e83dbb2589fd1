#pragma once

#include "Features/Diagnostics/SystemPerformanceDiagnosticsInterface.h"

namespace Vorazar::Testing {

// A performance monitor that probes and samples nothing: it keeps the capture counters and counts
// the events it is given without keeping them.
class RecordingPerformanceMonitor final : public SystemPerformanceDiagnosticsInterface {
public:
    void start() override {}
    void stop() override {}
    void record(const QString &, const QMap<QString, QString> &) override { ++m_recordedEvents; }
    int recordedEvents() const { return m_recordedEvents; }

private:
    int m_recordedEvents = 0;
};

} // namespace Vorazar::Testing
