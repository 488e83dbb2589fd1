/*
 * Gives each window animation failure reason its texts, its phase and whether it is a normal
 * result. A constant table indexed by the enumerator's value holds the texts and the flag, while
 * the phase comes from comparing the enumerator with the first one of a later phase. Both rest on
 * the declaration order in the header: a new reason needs a row at the same position and a place
 * inside its phase's block.
 */
#include "Features/Diagnostics/WindowAnimationFailureReason.h"

#include "Shared/EnumLookup.h"

#include <ostream>

namespace Vorazar {

namespace {

struct ReasonInfo {
    const char *caseName;
    const char *rawValue;
    // Set by hand for each row, not derived from the phase: among the eligibility reasons
    // reduceMotion is expected and displayUnavailable is not.
    bool expected;
};

// One row per case, in declaration order. The phase follows from the position (see phase()).
constexpr ReasonInfo reasonTable[] = {
    {"unknown", "unknown", false},
    {"accessibilityDenied", "accessibility_denied", true},
    {"screenRecordingDenied", "screen_recording_denied", true},
    {"animationsDisabled", "animations_disabled", true},
    {"reduceMotion", "reduce_motion", true},
    {"explicitDisplayMove", "explicit_display_move", true},
    {"crossDisplay", "cross_display", true},
    {"unsupportedWindow", "unsupported_window", true},
    {"frameNotSettable", "frame_not_settable", true},
    {"frameHeldInTile", "frame_held_in_tile", true},
    {"missingWindowIdentity", "missing_window_identity", false},
    {"displayUnavailable", "display_unavailable", false},
    {"sourceOffDisplay", "source_off_display", false},
    {"invalidRequest", "invalid_request", false},
    {"interruptedWithoutProxy", "interrupted_without_proxy", false},
    {"multiWindowArrangement", "multi_window_arrangement", true},
    {"layoutUnresolved", "layout_unresolved", true},
    {"noFocusedWindow", "no_focused_window", true},
    {"desktopWithoutStage", "desktop_without_stage", true},
    {"captureContention", "capture_contention", false},
    {"catalogError", "catalog_error", false},
    {"catalogTimeout", "catalog_timeout", false},
    {"catalogRefreshError", "catalog_refresh_error", false},
    {"catalogRefreshTimeout", "catalog_refresh_timeout", false},
    {"windowNotInCatalog", "window_not_in_catalog", false},
    {"captureConfigurationUnavailable", "capture_configuration_unavailable", false},
    {"captureStartRejected", "capture_start_rejected", false},
    {"screenshotError", "screenshot_error", false},
    {"screenshotTimeout", "screenshot_timeout", false},
    {"emptyCapture", "empty_capture", false},
    {"shadowMeasurementFailed", "shadow_measurement_failed", false},
    {"geometryUnavailable", "geometry_unavailable", false},
    {"stageUnavailable", "stage_unavailable", false},
    {"windowIdentityLost", "window_identity_lost", false},
    {"sourceMoved", "source_moved", false},
    {"commitSourceChanged", "commit_source_changed", false},
    {"commitWriteFailed", "commit_write_failed", false},
    {"commitNotVerified", "commit_not_verified", false},
    {"animationInterrupted", "animation_interrupted", false},
    {"finalFrameMismatch", "final_frame_mismatch", false},
    {"retargetUnavailable", "retarget_unavailable", false},
    {"retargetGeometryUnavailable", "retarget_geometry_unavailable", false},
    {"predecessorTimeout", "predecessor_timeout", false},
    {"motionTimeout", "motion_timeout", false},
};
// Compares the number of rows only. Two swapped rows would still compile and give each reason the
// other's texts and flag, so a row must go in at its enumerator's position.
static_assert(std::size(reasonTable) == windowAnimationFailureReasonCount);

// The enumerator's value is the row index, from 0 for unknown to 43 for motionTimeout. The index
// is not range-checked, so a reason cast from an integer must already lie in that range.
const ReasonInfo &info(WindowAnimationFailureReason reason) { return reasonTable[static_cast<std::size_t>(reason)]; }

} // namespace

QString rawValue(WindowAnimationFailureReason reason) { return QString::fromLatin1(info(reason).rawValue); }

QString toString(WindowAnimationFailureReason reason) { return QString::fromLatin1(info(reason).caseName); }

// Searches the same table texts that rawValue() writes, so a written reason reads back as itself:
// "reduce_motion" gives reduceMotion, while the case name "reduceMotion" gives nothing.
std::optional<WindowAnimationFailureReason> windowAnimationFailureReasonFromRawValue(QStringView rawValue)
{
    return caseWithRawValue(allWindowAnimationFailureReasons, rawValue, [](WindowAnimationFailureReason reason) {
        return QLatin1StringView(info(reason).rawValue);
    });
}

WindowAnimationFailurePhase phase(WindowAnimationFailureReason reason)
{
    // The later phase is tested first, because commit reasons also lie above captureContention.
    // sourceMoved, the last before commitSourceChanged, falls through to preparation;
    // desktopWithoutStage, just before captureContention, ends as eligibility, and so does
    // unknown.
    if (reason >= WindowAnimationFailureReason::commitSourceChanged)
        return WindowAnimationFailurePhase::commit;
    if (reason >= WindowAnimationFailureReason::captureContention)
        return WindowAnimationFailurePhase::preparation;
    return WindowAnimationFailurePhase::eligibility;
}

bool isExpected(WindowAnimationFailureReason reason) { return info(reason).expected; }

QString rawValue(WindowAnimationFailurePhase phase)
{
    switch (phase) {
    case WindowAnimationFailurePhase::eligibility:
        return QStringLiteral("eligibility");
    case WindowAnimationFailurePhase::preparation:
        return QStringLiteral("preparation");
    case WindowAnimationFailurePhase::commit:
        return QStringLiteral("commit");
    }
    // Reached only by a value outside the enumeration. With no default label above, a compiler can
    // warn when a new phase has no case.
    return {};
}

QString toString(WindowAnimationFailurePhase phase) { return rawValue(phase); }

void PrintTo(WindowAnimationFailureReason reason, std::ostream *os) { *os << toString(reason).toStdString(); }

void PrintTo(WindowAnimationFailurePhase phase, std::ostream *os) { *os << toString(phase).toStdString(); }

} // namespace Vorazar
