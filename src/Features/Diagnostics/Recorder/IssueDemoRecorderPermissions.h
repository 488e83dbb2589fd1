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
};

} // namespace Vorazar
