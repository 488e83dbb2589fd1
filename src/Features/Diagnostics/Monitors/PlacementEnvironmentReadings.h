#pragma once

#include "Features/Diagnostics/Monitors/PlacementEnvironmentValues.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Vorazar {

// What the placement journal reads of the desktop, afresh on every call. Main thread only.
class PlacementEnvironmentReadings {
public:
    virtual ~PlacementEnvironmentReadings() = default;
    // The panel's auto-hide setting and edge (defaults: not hiding, bottom).
    virtual DockPreferenceState dock() const = 0;
    // Every screen in the geometry service's order; empty without screens.
    virtual QList<PlacementDisplaySnapshot> displays() const = 0;
    virtual std::optional<QString> frontmostBundleIdentifier() const = 0;
    // The placement frame, in accessibility space, of the screen holding the frame's centre
    // (else the main screen); nothing without screens.
    virtual std::optional<Rect> placementFrameForFrame(const Rect &accessibilityFrame) const = 0;
};

// How a Dock log copy began.
enum class DockLogStart {
    started, // done will receive the output
    abandoned, // its temporary file could not be made: nothing to report
    launchFailed, // the log tool could not be launched
    notKept, // the desktop's panel keeps no log: nothing to copy, nothing to report
};

// Copies the Dock's recent log lines in the background. Once started, done later receives the
// tool's whole output (empty when it could not be read), on the main thread.
class DockLogSource {
public:
    using Done = std::function<void(const QByteArray &output)>;
    virtual ~DockLogSource() = default;
    virtual DockLogStart start(Done done) = 0;
};

// A desktop whose panel keeps no log: there is never anything to copy.
class UnavailableDockLogSource final : public DockLogSource {
public:
    DockLogStart start(Done) override { return DockLogStart::notKept; }
};

} // namespace Vorazar
