#pragma once

namespace Vorazar {

// The permission state the issue-demo recorder reads: refreshed at every start, then read.
// The application hands in its permission service through an adapter.
class IssueDemoRecorderPermissions {
public:
    virtual ~IssueDemoRecorderPermissions() = default;

    // Reads both flags afresh and publishes them.
    virtual void refresh() = 0;
    virtual bool accessibilityGranted() const = 0;
    virtual bool screenRecordingGranted() const = 0;
    // False where screen recording is no permission but a capability of the display server (the
    // X server's Composite extension): then its absence is named as such.
    virtual bool screenRecordingIsAPermission() const { return true; }
};

} // namespace Vorazar
