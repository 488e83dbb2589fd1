#include "Features/Diagnostics/IssueDemoStatus.h"

namespace Vorazar {

QString toString(IssueDemoStatus status)
{
    switch (status) {
    case IssueDemoStatus::idle: return QStringLiteral("idle");
    case IssueDemoStatus::preparing: return QStringLiteral("preparing");
    case IssueDemoStatus::recording: return QStringLiteral("recording");
    case IssueDemoStatus::finalizing: return QStringLiteral("finalizing");
    case IssueDemoStatus::ready: return QStringLiteral("ready");
    case IssueDemoStatus::failed: return QStringLiteral("failed");
    }
    return {};
}

bool isBusy(IssueDemoStatus status)
{
    return status == IssueDemoStatus::preparing || status == IssueDemoStatus::finalizing;
}

IssueDemoMenuPresentation::IssueDemoMenuPresentation(IssueDemoStatus status, int markerCount)
    : systemImage(QStringLiteral("rectangle.dashed.badge.record"))
{
    switch (status) {
    case IssueDemoStatus::preparing:
        title = QStringLiteral("Starting recording\u2026");
        subtitle = QStringLiteral("Preparing screen capture");
        showsProgress = true;
        break;
    case IssueDemoStatus::recording:
        title = QStringLiteral("Recording issue demo");
        subtitle = QString::number(markerCount) + (markerCount == 1 ? QStringLiteral(" marker") : QStringLiteral(" markers"));
        systemImage = QStringLiteral("record.circle.fill");
        accent = IssueDemoAccent::recording;
        pulses = true;
        showsRecordingControls = true;
        break;
    case IssueDemoStatus::finalizing:
        title = QStringLiteral("Finalizing issue demo\u2026");
        subtitle = QStringLiteral("Packaging local bundle");
        accent = IssueDemoAccent::finalizing;
        showsProgress = true;
        break;
    case IssueDemoStatus::idle:
    case IssueDemoStatus::ready:
    case IssueDemoStatus::failed:
        break;
    }
}

} // namespace Vorazar
