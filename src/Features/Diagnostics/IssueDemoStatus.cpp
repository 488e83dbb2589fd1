/*
 * Maps the recorder status to its raw text, back from that text, and to the wording, symbol and
 * flags of the recording row. Reading back goes through toString, so the two directions share one
 * set of spellings. Neither switch has a default case, which lets a compiler warn when a new
 * status is not handled.
 */
#include "Features/Diagnostics/IssueDemoStatus.h"

#include "Shared/EnumLookup.h"

namespace Vorazar {

QString toString(IssueDemoStatus status)
{
    switch (status) {
    case IssueDemoStatus::idle:
        return QStringLiteral("idle");
    case IssueDemoStatus::preparing:
        return QStringLiteral("preparing");
    case IssueDemoStatus::recording:
        return QStringLiteral("recording");
    case IssueDemoStatus::finalizing:
        return QStringLiteral("finalizing");
    case IssueDemoStatus::ready:
        return QStringLiteral("ready");
    case IssueDemoStatus::failed:
        return QStringLiteral("failed");
    }
    // Reached for a value outside the enum, which then gives a null string.
    return {};
}

std::optional<IssueDemoStatus> issueDemoStatusFromString(const QString &text)
{
    // The search runs over allIssueDemoStatuses, so a status missing from that list could be
    // written but not read back.
    return caseWithRawValue(allIssueDemoStatuses, text, [](IssueDemoStatus status) { return toString(status); });
}

bool isBusy(IssueDemoStatus status)
{
    return status == IssueDemoStatus::preparing || status == IssueDemoStatus::finalizing;
}

IssueDemoMenuPresentation::IssueDemoMenuPresentation(IssueDemoStatus status, int markerCount)
{
    // Cases set just what differs from the struct's defaults; ready and failed therefore keep the
    // neutral accent and show neither progress nor controls.
    switch (status) {
    case IssueDemoStatus::idle:
        title = QStringLiteral("Issue demo");
        subtitle = QStringLiteral("Ready to record");
        systemImage = QStringLiteral("record.circle");
        break;
    case IssueDemoStatus::preparing:
        title = QStringLiteral("Starting recording\u2026");
        subtitle = QStringLiteral("Preparing screen capture");
        systemImage = QStringLiteral("record.circle");
        // Set for the same two statuses that isBusy names, so the two should change together.
        showsProgress = true;
        break;
    case IssueDemoStatus::recording:
        title = QStringLiteral("Recording issue demo");
        // The count matters in this state alone: 0 gives "0 markers", 1 gives "1 marker".
        subtitle =
            QString::number(markerCount) + (markerCount == 1 ? QStringLiteral(" marker") : QStringLiteral(" markers"));
        systemImage = QStringLiteral("record.circle.fill");
        accent = IssueDemoAccent::recording;
        pulses = true;
        showsRecordingControls = true;
        break;
    case IssueDemoStatus::finalizing:
        title = QStringLiteral("Finalizing issue demo\u2026");
        subtitle = QStringLiteral("Packaging local bundle");
        systemImage = QStringLiteral("archivebox.fill");
        accent = IssueDemoAccent::finalizing;
        showsProgress = true;
        break;
    case IssueDemoStatus::ready:
        title = QStringLiteral("Issue demo ready");
        subtitle = QStringLiteral("Bundle is ready to share");
        systemImage = QStringLiteral("checkmark.circle.fill");
        break;
    case IssueDemoStatus::failed:
        title = QStringLiteral("Issue demo failed");
        subtitle = QStringLiteral("Open Issue Demo for details");
        systemImage = QStringLiteral("exclamationmark.triangle.fill");
        break;
    }
}

} // namespace Vorazar
