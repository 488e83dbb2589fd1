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

// Copies the Dock's recent log lines in the background. start() answers false when the copy
// could not be launched; otherwise done later receives the tool's whole output (empty when it
// could not be read), on the main thread.
class DockLogSource {
public:
    using Done = std::function<void(const QByteArray &output)>;
    virtual ~DockLogSource() = default;
    virtual bool start(Done done) = 0;
};

// A desktop whose panel keeps no log: every copy fails to launch.
class UnavailableDockLogSource final : public DockLogSource {
public:
    bool start(Done) override { return false; }
};

} // namespace Vorazar
