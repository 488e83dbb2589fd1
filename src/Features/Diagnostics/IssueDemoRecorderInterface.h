#pragma once

#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/IssueDemoStatus.h"
#include "Shared/OpenFailure.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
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
    // Starts a recording with the user's notes; nothing while one runs or is being prepared or
    // written out (and in recorders that keep no sessions).
    virtual QCoro::Task<> start(QString reproductionNotes, bool includeWindowTitles)
    {
        (void)reproductionNotes;
        (void)includeWindowTitles;
        co_return;
    }
    // Ends the running recording, writes and archives it, and publishes the outcome; ends at
    // once when none runs.
    virtual QCoro::Task<> stop() = 0;
    // Only while recording: records one more marker for this moment and counts it once its
    // line is written.
    virtual void markIssue() = 0;
    // Shows lastBundleURL in a file viewer; nothing without one. What went wrong, for the window
    // to tell, when no file viewer showed it.
    virtual std::optional<OpenFailure> revealBundle() = 0;
    // The bundle actions of the Diagnostics page (nothing in recorders that keep no sessions):
    // a copy of lastBundleURL saved where the user chooses, the captured files shown in a file
    // viewer, and a debugging prompt naming the bundle put on the clipboard.
    virtual void saveBundleCopy() {}
    virtual std::optional<OpenFailure> revealCapturedFiles() { return std::nullopt; }
    virtual void copyCodexPrompt() {}
    // Archives the interrupted session on offer (interruptedSessionURL) into a partial bundle;
    // nothing while busy or recording, or without one (and in recorders that keep no sessions).
    virtual QCoro::Task<> recoverInterruptedSession() { co_return; }

    Signal<> objectWillChange;
    // Sent at once when the running recording stops by itself because something it recorded
    // could not be written, with what the user is told (also the errorMessage).
    Signal<QString> recordingInterrupted;
    // The last error of the recorder, shown to the user; none when all went well.
    Published<std::optional<QString>> errorMessage{{}, &objectWillChange};
    Published<IssueDemoStatus> status{IssueDemoStatus::idle, &objectWillChange};
    // The markers set in the running recording.
    Published<int> markerCount{0, &objectWillChange};
    // The last finished bundle.
    Published<std::optional<QUrl>> lastBundleURL{{}, &objectWillChange};
    // Seconds since the running recording started, by the uptime clock.
    Published<double> elapsedSeconds{0, &objectWillChange};
    // The folder of the last finished or recovered session.
    Published<std::optional<QUrl>> lastSessionDirectoryURL{{}, &objectWillChange};
    // The folder of a session an earlier run left unfinished, offered for recovery.
    Published<std::optional<QUrl>> interruptedSessionURL{{}, &objectWillChange};
    // What went missing from the last bundle, in the order it arose.
    Published<QStringList> lastBundleWarnings{{}, &objectWillChange};
};

} // namespace Vorazar
