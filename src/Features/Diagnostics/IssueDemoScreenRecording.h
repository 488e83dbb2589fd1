#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <utility>

namespace Vorazar {

// The encoded video of one recorded display.
struct IssueDemoCaptureInfo {
    quint32 displayIdentifier = 0;
    QString fileName;
    // Encoded size in pixels, both even and at least 2.
    int width = 2;
    int height = 2;
    // The desktop's name for the display (Platform::Screen::localizedName); empty when it has none.
    QString displayName;

    bool operator==(const IssueDemoCaptureInfo &) const = default;
};

// How the bundle's README and warnings name a display: the desktop's name, as the manifest has
// it ("left", "DP-1"), or "Display <identifier>" where the desktop gives none.
QString issueDemoDisplayName(std::uint32_t displayIdentifier, const QString &desktopName);

// What the recorder session films the displays through; the screen video recorder and test
// stand-ins implement it.
class IssueDemoScreenRecording {
public:
    virtual ~IssueDemoScreenRecording() = default;

    // Starts one video per display in outputDirectory, frame times measured from startedUptime
    // (seconds of the monotonic clock). On failure everything started is undone first and the
    // capture's own error text is given unchanged.
    virtual QCoro::Task<std::expected<QList<IssueDemoCaptureInfo>, QString>> start(QString outputDirectory,
                                                                                   double startedUptime) = 0;
    // Stops every video and writes its report; gives the warnings in the order they arose.
    virtual QCoro::Task<QStringList> stop() = 0;
    // Who is told, on the main thread and once per video, that a video could not be written on
    // while recording: its file name and the error. Default: nobody.
    virtual void setWriteFailureHandler(std::function<void(QString fileName, QString error)> handler) { (void)handler; }
};

namespace IssueDemoScreenVideo {

// The longer side brought to at most 2560, each side rounded half away from zero, then down to
// an even number of at least 2.
std::pair<int, int> videoDimensions(int width, int height);
// Bits per second the encoder aims at: 2.2 per pixel, between 2,500,000 and 12,000,000.
std::int64_t averageBitRate(double pixels);

} // namespace IssueDemoScreenVideo

} // namespace Vorazar
