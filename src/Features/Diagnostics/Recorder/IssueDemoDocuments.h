#pragma once

#include "Features/Diagnostics/IssueDemoRecords.h"
#include "Features/Diagnostics/IssueDemoScreenRecording.h"
#include "Features/Diagnostics/Video/IssueDemoVideoDiagnostics.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Vorazar {

struct AppBundleInfo;
class PreferencesStore;
namespace Platform {
class KeyboardLayout;
struct Screen;
} // namespace Platform

// The pure parts of a bundle's manifest.json and README.md.
namespace IssueDemoDocuments {

inline constexpr char defaultHardwareModelPath[] = "/sys/class/dmi/id/product_name";

// Whole seconds (halves away from zero, negatives as 0) as "m:ss": 75.4 gives "1:15".
QString durationString(double seconds);
// The shortest text that reads back as the same double, always with a fractional part ("8.0").
QString numberText(double value);
// The machine model from the firmware's product name; "unknown" when unreadable or blank.
QString hardwareModel(const QString &path = QString::fromLatin1(defaultHardwareModelPath));

// The flat settings map: the fixed settings, one "shortcut." entry per assignable action (its
// shortcut's text in the layout, "disabled" without one) and one "edgeSnap." entry per zone.
QMap<QString, QString> settingsSnapshot(const PreferencesStore &preferences, const Platform::KeyboardLayout *layout);

// One record per screen that has a display number, in the screens' order; the video fields only
// for a screen being recorded.
QList<IssueDemoDisplayRecord> displayRecords(const QList<Platform::Screen> &screens,
                                             const QList<IssueDemoCaptureInfo> &captureInfos);

// The application's record from its build information.
IssueDemoManifest::App appRecord(const AppBundleInfo &info, qint32 processIdentifier);

// The privacy promises; screen video only when something is captured.
IssueDemoManifest::Privacy privacyRecord(bool capturesScreen, bool includesWindowTitles);

struct ReadMe {
    // Absent while recording.
    std::optional<double> durationSeconds;
    qint64 markerCount = 0;
    bool includesWindowTitles = false;
    QString reproductionNotes;
    QStringList captureWarnings;
    // What video-diagnostics.json holds, once the videos are finished; told display by display
    // under the warnings.
    QList<IssueDemoVideoDiagnostics> videoReports;
    // The desktop's name of each recorded display, by identifier, as the manifest names them.
    QHash<std::uint32_t, QString> displayNames;
};

// README.md's text, without a line feed after its last line.
QString readMeText(const ReadMe &readMe);

} // namespace IssueDemoDocuments

} // namespace Vorazar
