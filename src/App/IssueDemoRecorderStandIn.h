#pragma once

#include "Features/Diagnostics/IssueDemoRecorderInterface.h"

#include <QList>

namespace Vorazar {

// Stands in for the issue-demo recorder until it exists: it never records, so it is never busy or
// recording; the events it is given are kept, not written anywhere.
class IssueDemoRecorderStandIn final : public IssueDemoRecorderInterface {
public:
    bool isBusy() const override { return false; }
    bool isRecording() const override { return false; }
    void record(const IssueDemoEvent &event) override { m_events.append(event); }

    const QList<IssueDemoEvent> &keptEvents() const { return m_events; }

private:
    QList<IssueDemoEvent> m_events;
};

} // namespace Vorazar
