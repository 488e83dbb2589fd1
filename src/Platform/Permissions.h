#pragma once

#include <QString>

namespace Vorazar::Platform {

// The privacy permissions the system may need: Accessibility (moving windows, reading keys) and
// Screen Recording (live pixels of other windows). Main thread only.
class Permissions {
public:
    virtual ~Permissions() = default;

    // Reads without asking the user.
    virtual bool isAccessibilityTrusted() = 0;
    virtual bool isScreenCaptureAllowed() = 0;

    // Asks the user where access is missing (the platform shows its own prompt) and answers the
    // trust as it stands right after the call; a grant given later shows in a later read.
    virtual bool requestAccessibility() = 0;
    virtual bool requestScreenCapture() = 0;

    // Whether screen capture is a permission the user grants; false where it is a capability of
    // the display server that no grant can add (X11: the Composite extension).
    virtual bool screenCaptureIsAPermission() { return true; }

    // Opens the platform's privacy settings at the named pane ("Privacy_Accessibility",
    // "Privacy_ScreenCapture"). False when the platform has no such place to open.
    virtual bool openPrivacySettings(const QString &anchor) = 0;
};

} // namespace Vorazar::Platform
