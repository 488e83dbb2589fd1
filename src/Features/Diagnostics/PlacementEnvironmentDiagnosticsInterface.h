#pragma once

#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Shared/Geometry.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace Vorazar {

struct WindowTransitionReport;

// The placement environment journal as the controller sees it.
class PlacementEnvironmentDiagnosticsInterface {
public:
    virtual ~PlacementEnvironmentDiagnosticsInterface() = default;
    // Starts observing display, Space, wake and activation changes when enabled and not yet
    // observing.
    virtual void start() = 0;
    // Removes the observers and closes the journal.
    virtual void stop() = 0;
    // Writes an "issue_marked" record for the focused window's frame (accessibility space) and
    // its application; either may be missing. Never fails towards the caller.
    virtual void markIssue(std::optional<Rect> focusedFrame, std::optional<QString> bundleIdentifier) = 0;
    // Writes the placement event of a published transition report.
    virtual void recordPlacement(const WindowTransitionReport &report) = 0;
    // Writes "application_size_adopted": an application kept another frame than the one requested
    // (frames in accessibility space).
    virtual void recordAdoptedApplicationSize(const QUuid &transitionID, const std::optional<QString> &bundleIdentifier,
                                              Rect requested, Rect observed, Rect adopted) = 0;
    // Writes "placement_landed_late": the window of a failed transition reached its target later
    // (the window manager carried the write out once it answered again).
    virtual void recordLateLanding(const QUuid &transitionID, Rect observed)
    {
        (void)transitionID;
        (void)observed;
    }

    // False while a stand-in that keeps nothing takes the journal's place.
    virtual bool keepsJournal() const { return true; }

    // Where the journal sends its diagnostic events; empty sends none.
    IssueDemoEventHandler eventHandler;
};

} // namespace Vorazar
