/*
 * Builds the issue-demo recorder together with the parts it works on and hands both out as one
 * shared pointer. The parts live in a single heap object, so the references and callbacks between
 * them stay valid after the factory returns. The order matters: the parts come first, then the
 * environment that refers to them, and the recorder last.
 */
#include "App/IssueDemoRecorderFactory.h"

#include "App/IssueDemoDesktopActions.h"
#include "Features/Diagnostics/Recorder/IssueDemoBackgroundWindowList.h"
#include "Features/Diagnostics/Recorder/IssueDemoFileManager.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorderPermissions.h"
#include "Features/Diagnostics/Video/Encoder/FFmpegIssueDemoVideoWriter.h"
#include "Features/Diagnostics/Video/IssueDemoScreenRecorder.h"
#include "Preferences/PermissionService.h"
#include "Shared/AppIdentity.h"
#include "Shared/Logging.h"

namespace Vorazar {

namespace {

// The permission service as the recorder reads it: a refresh reads both flags afresh.
class PermissionServiceIssueDemoPermissions final : public IssueDemoRecorderPermissions {
public:
    PermissionServiceIssueDemoPermissions(PermissionService &service, bool screenCaptureIsAPermission)
        : m_service(service)
        , m_screenCaptureIsAPermission(screenCaptureIsAPermission)
    {
    }

    void refresh() override { m_service.refresh(); }
    bool accessibilityGranted() const override { return m_service.accessibilityGranted.value(); }
    bool screenRecordingGranted() const override { return m_service.screenRecordingGranted.value(); }
    // Fixed at construction, so a refresh never changes this answer.
    bool screenRecordingIsAPermission() const override { return m_screenCaptureIsAPermission; }

private:
    PermissionService &m_service;
    bool m_screenCaptureIsAPermission;
};

// The recorder with the parts it refers to; declared in the order they are needed, so the
// recorder ends first.
struct IssueDemoRecorderParts {
    // The argument is only read while constructing; what stays behind are references to the
    // services it names, which is why those must outlive the recorder.
    IssueDemoRecorderParts(IssueDemoRecorderSystem &system)
        : permissions(system.permissions, system.screenCaptureIsAPermission)
        , screenRecorder(
              system.screenCapture, system.screenStreams,
              FFmpegIssueDemoVideoWriter::factory([logger = Logger(system.log, AppIdentity::bundleIdentifierString(),
                                                                   QString::fromLatin1(LogCategory::issueDemo), [] {
                                                                       return QDateTime::currentDateTimeUtc();
                                                                   })](const QString &line) { logger.debug(line); }))
    {
    }

    PermissionServiceIssueDemoPermissions permissions;
    PosixIssueDemoFileManager files;
    IssueDemoScreenRecorder screenRecorder;
    // Stays empty when no window server maker is given. Its place before the recorder keeps it
    // alive for the listing callback that the recorder holds.
    std::optional<IssueDemoBackgroundWindowList> backgroundWindows;
    std::optional<IssueDemoRecorder> recorder;
};

} // namespace

std::shared_ptr<IssueDemoRecorder> makeIssueDemoRecorder(IssueDemoRecorderSystem system)
{
    auto parts = std::make_shared<IssueDemoRecorderParts>(system);
    IssueDemoRecorder::Environment environment;
    environment.rootDirectory = system.rootDirectory;
    environment.reduceMotion = system.reduceMotion;
    environment.chooseBundleCopyPath = IssueDemoDesktopActions::chooseBundleCopyPath;
    environment.revealInFileManager = IssueDemoDesktopActions::reveal;
    environment.copyToClipboard = IssueDemoDesktopActions::copyToClipboard;
    if (system.makeWindowServer) {
        // The reference points into the heap object, not at a local, so the callback below may
        // capture it. Moving the maker out is fine here because the system is this function's own
        // copy and the maker is not read again.
        auto &windows = parts->backgroundWindows.emplace(std::move(system.makeWindowServer));
        environment.listWindowsInBackground = [&windows](std::function<void(QList<WindowDescriptor>)> done) {
            windows.list(std::move(done));
        };
    }
    // The pointer is captured by value, since the local variable ends with this statement.
    if (const Platform::KeyboardLayout *layout = system.keyboardLayout)
        environment.keyboardLayout = [layout] { return layout; };
    parts->recorder.emplace(
        IssueDemoRecorder::Dependencies{system.preferences, parts->permissions, &system.windowManager, parts->files,
                                        parts->screenRecorder, system.workspace, system.displays, system.screenCapture,
                                        system.scheduler, system.log, system.applicationSupportName},
        std::move(environment));
    // The returned pointer shares ownership of the whole parts object but points at the recorder
    // inside it. When the last copy goes, the parts are destroyed with it, in reverse order of
    // declaration.
    return std::shared_ptr<IssueDemoRecorder>(parts, &*parts->recorder);
}

} // namespace Vorazar
