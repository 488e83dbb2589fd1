#pragma once

#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Shared/RecentItems.h"

namespace Vorazar {

// Stands in for the issue-demo recorder until it exists: it never records, so it is never busy or
// recording and drops the events it is given, as the recorder does between recordings. Only the
// last few stay visible to tests. Asked to start, it says that it cannot record here.
class IssueDemoRecorderStandIn final : public IssueDemoRecorderInterface {
public:
    bool isBusy() const override { return false; }
    bool isRecording() const override { return false; }
    void record(const IssueDemoEvent &event) override { m_recent.append(event); }
    QCoro::Task<> start(QString, bool) override
    {
        errorMessage = QStringLiteral("Issue-demo recording is not available on this desktop.");
        co_return;
    }
    QCoro::Task<> stop() override { co_return; }
    void markIssue() override {}
    std::optional<OpenFailure> revealBundle() override { return std::nullopt; }

    const QList<IssueDemoEvent> &recentEvents() const { return m_recent.items(); }

private:
    RecentItems<IssueDemoEvent> m_recent;
};

} // namespace Vorazar
