#pragma once

#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/IssueDemoStatus.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace Vorazar {

// The issue-demo recorder as the application controller and the other services see it: it takes
// diagnostic events, says whether a recording is running and stops it.
class IssueDemoRecorderInterface {
public:
    virtual ~IssueDemoRecorderInterface() = default;

    // Working on a recording (starting, stopping or writing it out).
    virtual bool isBusy() const = 0;
    // The status is recording.
    virtual bool isRecording() const = 0;
    virtual void record(const IssueDemoEvent &event) = 0;
    // Ends the running recording, writes and archives it, and publishes the outcome; ends at
    // once when none runs.
    virtual QCoro::Task<> stop() = 0;
    // Only while recording: counts one more marker and records one for this moment.
    virtual void markIssue() = 0;
    // Shows lastBundleURL in a file viewer; nothing without one.
    virtual void revealBundle() = 0;

    Signal<> objectWillChange;
    // The last error of the recorder, shown to the user; none when all went well.
    Published<std::optional<QString>> errorMessage{{}, &objectWillChange};
    Published<IssueDemoStatus> status{IssueDemoStatus::idle, &objectWillChange};
    // The markers set in the running recording.
    Published<int> markerCount{0, &objectWillChange};
    // The last finished bundle.
    Published<std::optional<QUrl>> lastBundleURL{{}, &objectWillChange};
};

} // namespace Vorazar
