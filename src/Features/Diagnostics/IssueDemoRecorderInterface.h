#pragma once

#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"

#include <QCoro/QCoroTask>
#include <QString>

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

    Signal<> objectWillChange;
    // The last error of the recorder, shown to the user; none when all went well.
    Published<std::optional<QString>> errorMessage{{}, &objectWillChange};
};

} // namespace Vorazar
