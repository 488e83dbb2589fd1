#pragma once

#include <QString>

#include <array>
#include <optional>

namespace Vorazar {

// Where the issue-demo recorder stands.
enum class IssueDemoStatus {
    idle,
    preparing,
    recording,
    finalizing,
    ready,
    failed,
};

QString toString(IssueDemoStatus status);
// Exactly one of the six raw values, else nothing.
std::optional<IssueDemoStatus> issueDemoStatusFromString(const QString &text);
inline constexpr std::array<IssueDemoStatus, 6> allIssueDemoStatuses = {
    IssueDemoStatus::idle,       IssueDemoStatus::preparing, IssueDemoStatus::recording,
    IssueDemoStatus::finalizing, IssueDemoStatus::ready,     IssueDemoStatus::failed,
};
// Preparing or finalizing (not recording).
bool isBusy(IssueDemoStatus status);

// The accent of the recording row's symbol.
enum class IssueDemoAccent {
    neutral,
    recording,
    finalizing,
};

// What the menu-bar panel's recording row shows for a status and marker count.
struct IssueDemoMenuPresentation {
    QString title;
    QString subtitle;
    QString systemImage;
    IssueDemoAccent accent = IssueDemoAccent::neutral;
    bool pulses = false;
    bool showsProgress = false;
    bool showsRecordingControls = false;

    IssueDemoMenuPresentation(IssueDemoStatus status, int markerCount);
};

} // namespace Vorazar
