/*
 * Answers whether a running stage can be taken over by a new request, for the same windows or for
 * a smaller group of them. The checks read the stage through its virtual getters and change
 * nothing themselves, so they can be asked before a retarget is tried. The survivor check takes
 * its refusal from survivorGroupRefusal first, then compares neighbours, display and frames, and
 * hands the outcome to the diagnose callback. The two text helpers write opacities and window ids
 * in a stable form.
 */
#include "Features/TilingAnimation/WindowTilingStage.h"

#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/WindowTransitionIdentifier.h"
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"

#include <algorithm>
#include <charconv>

namespace Vorazar {

bool WindowTilingStage::canBeReservedForRetarget() const
{
    const auto [presented, opacity] = retargetPresentation();
    return WindowTilingAnimationController::canReserveForRetarget(presented, opacity);
}

bool WindowTilingStage::canRetarget(const QSet<std::uint32_t> &requestedWindowIDs,
                                    std::optional<std::uint32_t> requestedDisplayID, const Rect &requestedScreenFrame,
                                    const Rect &requestedVisibleFrame, const Owners &requestedOwners) const
{
    return !isRevealRetired()
        && WindowTilingAnimationController::canRetarget(windowIDs(), displayID(), screenFrame(), visibleFrame(),
                                                        requestedWindowIDs, requestedDisplayID, requestedScreenFrame,
                                                        requestedVisibleFrame)
        && owners() == requestedOwners;
}

QString WindowTilingStage::opacityText(float opacity)
{
    // The shortest form of a float, with sign and exponent, stays well below 32 characters, so the
    // error code of the result is not looked at.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, opacity).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    // to_chars writes one as "1", which becomes "1.0" here. Text with an exponent such as 1e-05,
    // and nan or inf, is left alone because the suffix would spoil it.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

QString WindowTilingStage::ascendingText(const QSet<std::uint32_t> &windowIDs)
{
    // Sorted as numbers before they become text: 12 comes after 7, where a text sort would put it
    // first.
    QList<std::uint32_t> sorted(windowIDs.cbegin(), windowIDs.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList ids;
    for (const std::uint32_t id : std::as_const(sorted))
        ids << QString::number(id);
    return ids.join(u',');
}

// The tests run in order and the first that fails names the refusal as a string literal, so the
// pointer stays valid. For a stage of 3, 7 and 12, the request {3} is insufficient, {3, 7, 12} is
// not smaller, {3, 9} has a foreign window and {3, 7} goes on to the owners.
const char *WindowTilingStage::survivorGroupRefusal(const QSet<std::uint32_t> &requestedWindowIDs,
                                                    const Owners &requestedOwners) const
{
    const QSet<std::uint32_t> stageIDs = windowIDs();
    if (requestedWindowIDs.size() < 2)
        return "insufficient_stage_survivors";
    if (requestedWindowIDs.size() >= stageIDs.size())
        return "stage_not_a_smaller_group";
    if (!stageIDs.contains(requestedWindowIDs))
        return "stage_participant_changed";
    // Owners of the windows left behind are dropped before the comparison, since they would make
    // the maps differ. An id without a recorded owner adds no entry, so a request that names an
    // owner for it is refused.
    const Owners stageOwners = owners();
    Owners restricted;
    for (const std::uint32_t id : requestedWindowIDs)
        if (stageOwners.contains(id))
            restricted.insert(id, stageOwners.value(id));
    if (restricted != requestedOwners)
        return "stage_owner_changed";
    return nullptr;
}

namespace {

QString framesText(const QList<Rect> &frames)
{
    QStringList parts;
    for (const Rect &frame : frames)
        parts << IssueDemoEvent::describe(frame);
    return parts.join(u';');
}

QString displayText(std::optional<std::uint32_t> displayID)
{
    return displayID ? QString::number(*displayID) : QStringLiteral("missing");
}

} // namespace

bool WindowTilingStage::canRetargetSurvivors(const QSet<std::uint32_t> &requestedWindowIDs,
                                             std::optional<std::uint32_t> requestedDisplayID,
                                             const Rect &requestedScreenFrame, const Rect &requestedVisibleFrame,
                                             const Owners &requestedOwners,
                                             const QList<Rect> &requestedOtherDisplayFrames,
                                             const Diagnose &diagnose) const
{
    const std::optional<std::uint32_t> stageDisplayID = displayID();
    // The else-if chain keeps the first failure as the reason. The missing display is tested
    // before the comparison because two empty optionals compare equal, and a request without a
    // display would otherwise match.
    const char *reason = "eligible";
    if (isRevealRetired())
        reason = "stage_reveal_retired";
    else if (const char *refusal = survivorGroupRefusal(requestedWindowIDs, requestedOwners))
        reason = refusal;
    else if (!WindowTilingAnimationController::neighboringGeometryMatches(otherDisplayFrames(),
                                                                          requestedOtherDisplayFrames))
        reason = "neighbor_geometry_changed";
    else if (!stageDisplayID)
        reason = "stage_display_missing";
    else if (requestedDisplayID != stageDisplayID)
        reason = "stage_display_changed";
    else if (requestedScreenFrame != screenFrame())
        reason = "stage_screen_frame_changed";
    else if (requestedVisibleFrame != visibleFrame())
        reason = "stage_visible_frame_changed";
    const bool eligible = qstrcmp(reason, "eligible") == 0;
    // An empty std::function throws when called, and diagnose is empty by default.
    if (diagnose) {
        diagnose({{QStringLiteral("stage_id"), uuidText(diagnosticIdentifier())},
                  {QStringLiteral("stage_eligible"), eligible ? QStringLiteral("true") : QStringLiteral("false")},
                  {QStringLiteral("stage_window_ids"), ascendingText(windowIDs())},
                  {QStringLiteral("stage_owners"), WindowTilingSurvivorHandoff::describeOwners(owners())},
                  {QStringLiteral("stage_display_id"), displayText(stageDisplayID)},
                  {QStringLiteral("requested_display_id"), displayText(requestedDisplayID)},
                  {QStringLiteral("stage_frame"), IssueDemoEvent::describe(screenFrame())},
                  {QStringLiteral("requested_stage_frame"), IssueDemoEvent::describe(requestedScreenFrame)},
                  {QStringLiteral("stage_visible_frame"), IssueDemoEvent::describe(visibleFrame())},
                  {QStringLiteral("requested_visible_frame"), IssueDemoEvent::describe(requestedVisibleFrame)},
                  {QStringLiteral("stage_neighbor_frames"), framesText(otherDisplayFrames())},
                  {QStringLiteral("requested_neighbor_frames"), framesText(requestedOtherDisplayFrames)},
                  {QStringLiteral("reason"), QString::fromLatin1(reason)}});
    }
    return eligible;
}

} // namespace Vorazar
