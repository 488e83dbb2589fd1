/*
 * Turns a snapshot of the zone map into the wording, symbol name and fills shown with it. state,
 * text and previewedAction go through the same order: a drag first, then a choice previewed while
 * the pointer is not hovering, then the map point. A change to that order in one has to be made in
 * the others, or symbol, sentence and drawn layout drift apart. Nothing is kept between calls, so
 * the three need the same snapshot.
 */
#include "Features/EdgeSnap/Settings/SnapZoneMapCaption.h"

#include "Features/EdgeSnap/EdgeSnapSplit.h"

namespace Vorazar {

QString systemImage(EdgeSnapPlaygroundCaptionState state)
{
    switch (state) {
    case EdgeSnapPlaygroundCaptionState::dragging:
        return QStringLiteral("hand.draw");
    case EdgeSnapPlaygroundCaptionState::previewing:
        return QStringLiteral("eye");
    case EdgeSnapPlaygroundCaptionState::pointing:
        // Pointing shares the return after the switch, which also covers a value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("cursorarrow");
}

namespace SnapZoneMapCaption {

namespace {

bool isOff(const EdgeSnapZoneAssignment &assignment) { return assignment.kind() == EdgeSnapZoneAssignment::Kind::off; }

// The top or bottom edge beside a corner.
EdgeSnapZone adjoiningBand(EdgeSnapZone corner)
{
    // Meant for corners only: whatever is not a top corner gives bottom, even a side edge, so text
    // calls it only after isCorner.
    return corner == EdgeSnapZone::topLeft || corner == EdgeSnapZone::topRight ? EdgeSnapZone::top
                                                                               : EdgeSnapZone::bottom;
}

} // namespace

EdgeSnapPlaygroundCaptionState state(const SnapZoneMapCaptionInputs &inputs)
{
    if (inputs.dragging)
        return EdgeSnapPlaygroundCaptionState::dragging;
    // Hovering outranks a choice preview: with both set, the caption is about the map point.
    if (!inputs.hovering && inputs.choicePreview)
        return EdgeSnapPlaygroundCaptionState::previewing;
    return EdgeSnapPlaygroundCaptionState::pointing;
}

QString text(const SnapZoneMapCaptionInputs &inputs)
{
    if (inputs.dragging) {
        const auto &target = inputs.dragTarget;
        // Without a target a release snaps nothing, so the text explains how to get one. Alt is
        // mentioned only while the setting lets it work.
        if (!target) {
            return inputs.anywhereWithOption
                ? QStringLiteral("Push against an edge or corner, or hold Alt. Releasing here leaves the window "
                                 "where it is.")
                : QStringLiteral("Push against an edge or corner. Releasing here leaves the window where it is.");
        }
        // Tested before the zone wording because a display target carries a zone too, but is
        // introduced by the held Alt instead.
        if (target->reach == EdgeSnapReach::display)
            return QStringLiteral("Alt held: release to snap to ") + title(target->action) + '.';
        return title(target->zone) + QStringLiteral(": release to snap to ") + title(target->action) + '.';
    }
    if (!inputs.hovering && inputs.choicePreview)
        return QStringLiteral("Preview only: ") + title(*inputs.choicePreview);

    const EdgeSnapZone z = inputs.previewZone;
    const auto &r = inputs.mapResolution;
    if (!r) {
        if (isCorner(z)) {
            const EdgeSnapZone band = adjoiningBand(z);
            // Only the top or bottom band is looked up. The words about the side edge rest on the
            // resolver having found nothing at this point.
            if (isOff(inputs.assignments.assignment(band)))
                return title(z) + QStringLiteral(" and both adjoining edges are off.");
            // The band has an assignment although the point resolved to nothing, so the caption
            // refers to its trigger strip.
            return QStringLiteral("No snap here. Only the ") + title(band).toLower()
                + QStringLiteral(" can snap, within its trigger strip.");
        }
        return title(z) + QStringLiteral(" is off. Dropping a window here leaves it alone.");
    }
    if (r->zone == z) {
        const auto assignment = inputs.assignments.assignment(z);
        // A split picks its action by drop position, so the caption names both the split and the
        // action at this very point.
        if (const auto split = assignment.splitValue())
            return title(z) + QStringLiteral(": ") + title(*split) + QStringLiteral(" by drop position. Here: ")
                + title(r->action) + '.';
        return title(z) + QStringLiteral(" snaps to ") + title(r->action) + '.';
    }
    // The resolver answered with another zone than the one pointed at, so both are named: a top
    // left corner without its own snap may resolve to the top edge.
    return title(z) + QStringLiteral(" falls through to the ") + title(r->zone).toLower() + QStringLiteral(" here: ")
        + title(r->action) + '.';
}

std::optional<WindowAction> previewedAction(const SnapZoneMapCaptionInputs &inputs)
{
    // A drag without a target draws no layout. It does not fall back to the choice preview or the
    // map point.
    if (inputs.dragging)
        return inputs.dragTarget ? std::optional(inputs.dragTarget->action) : std::nullopt;
    // Returned even when empty, so the map's resolution is drawn only while hovering, whereas text
    // still describes previewZone.
    if (!inputs.hovering)
        return inputs.choicePreview;
    return inputs.mapResolution ? std::optional(inputs.mapResolution->action) : std::nullopt;
}

QString practiceActionDescription(EdgeSnapZone selectedZone,
                                  const std::optional<EdgeSnapResolver::Resolution> &resolution,
                                  const EdgeSnapAssignments &assignments)
{
    if (!resolution)
        return QStringLiteral("No snap is assigned at the middle of this zone.");
    QString s = QStringLiteral("Snap only the practice window to ") + title(resolution->action) + '.';
    if (resolution->zone == selectedZone) {
        // The resolution was taken at the middle of the zone, so for a split the action named
        // above is just the middle one.
        if (assignments.assignment(selectedZone).splitValue())
            s += QStringLiteral(" Uses the middle of the edge for this split.");
        return s;
    }
    // The sentence says "corner" for whichever zone was passed, so it relies on edges resolving
    // only to themselves.
    return s + QStringLiteral(" This corner uses the ") + title(resolution->zone).toLower() + '.';
}

QString tryAccessibilityLabel(EdgeSnapZone selectedZone)
{
    return QStringLiteral("Try ") + title(selectedZone).toLower() + QStringLiteral(" on practice window");
}

QString practiceInstructions(bool anywhereWithOption)
{
    return anywhereWithOption ? QStringLiteral("Choose Try selected zone, or drag the practice window to an edge or "
                                               "corner. Once the window moves, hold Alt to snap from anywhere.")
                              : QStringLiteral("Choose Try selected zone, or drag the practice window to an edge or "
                                               "corner.");
}

TriggerRegionFill triggerRegionFill(EdgeSnapZone regionZone, EdgeSnapReach reach,
                                    const std::optional<EdgeSnapTarget> &dragTarget,
                                    const EdgeSnapAssignments &assignments)
{
    // Off is tested first: such a zone stays white at 0.18 whatever the reach, even if it is the
    // drag's target.
    if (isOff(assignments.assignment(regionZone)))
        return {true, 0.18};
    const bool active = dragTarget && dragTarget->zone == regionZone;
    // With display reach the strips are faint, 0.3 for the target's zone and 0.08 otherwise,
    // against 0.95 and 0.55 with edge reach.
    if (reach == EdgeSnapReach::display)
        return {false, active ? 0.3 : 0.08};
    return {false, active ? 0.95 : 0.55};
}

} // namespace SnapZoneMapCaption

} // namespace Vorazar
