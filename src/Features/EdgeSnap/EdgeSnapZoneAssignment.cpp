/*
 * Models what a zone is set to do as a kind plus one payload, and converts it to and from its
 * stored string. A stored string is checked against its zone when parsed; afterwards action()
 * combines the assignment with a zone and a pointer position to give the layout to apply. The
 * payload field that the kind does not use holds a fixed filler, which the accessors and the
 * comparison ignore.
 */
#include "Features/EdgeSnap/EdgeSnapZoneAssignment.h"

#include <ostream>

namespace Vorazar {

namespace {

const QString offValue = QStringLiteral("off");
const QString splitPrefix = QStringLiteral("split:");

} // namespace

// Accepts the action as given; the fixed-frame check is made only in fromStorageValue.
EdgeSnapZoneAssignment EdgeSnapZoneAssignment::layout(WindowAction action)
{
    return {Kind::layout, action, EdgeSnapSplit::halves};
}

EdgeSnapZoneAssignment EdgeSnapZoneAssignment::split(EdgeSnapSplit split)
{
    return {Kind::split, WindowAction::leftHalf, split};
}

EdgeSnapZoneAssignment EdgeSnapZoneAssignment::off()
{
    return {Kind::off, WindowAction::leftHalf, EdgeSnapSplit::halves};
}

std::optional<EdgeSnapZoneAssignment> EdgeSnapZoneAssignment::fromStorageValue(QStringView storageValue,
                                                                               EdgeSnapZone zone)
{
    if (storageValue == offValue)
        return off();
    if (storageValue.startsWith(splitPrefix)) {
        const auto parsed = edgeSnapSplitFromRawValue(storageValue.mid(splitPrefix.size()));
        // A known split is still refused when this zone does not offer it, so "split:thirds" on a
        // corner gives none.
        if (!parsed || !segments(*parsed, zone))
            return std::nullopt;
        return split(*parsed);
    }
    const auto action = windowActionFromRawValue(storageValue);
    // A valid action name is not enough: an action without a fixed window frame cannot serve as a
    // zone's layout.
    if (!action || !hasFixedWindowFrame(*action))
        return std::nullopt;
    return layout(*action);
}

std::optional<WindowAction> EdgeSnapZoneAssignment::layoutAction() const
{
    if (m_kind != Kind::layout)
        return std::nullopt;
    return m_action;
}

std::optional<EdgeSnapSplit> EdgeSnapZoneAssignment::splitValue() const
{
    if (m_kind != Kind::split)
        return std::nullopt;
    return m_split;
}

QString EdgeSnapZoneAssignment::title() const
{
    switch (m_kind) {
    case Kind::layout:
        // The qualifier is needed because the member title() hides the free functions of that
        // name.
        return Vorazar::title(m_action);
    case Kind::split:
        return Vorazar::title(m_split);
    case Kind::off:
        return QStringLiteral("Off");
    }
    return {};
}

QString EdgeSnapZoneAssignment::storageValue() const
{
    switch (m_kind) {
    case Kind::layout:
        return rawValue(m_action);
    case Kind::split:
        return splitPrefix + rawValue(m_split);
    case Kind::off:
        return offValue;
    }
    return {};
}

std::optional<WindowAction> EdgeSnapZoneAssignment::action(EdgeSnapZone zone, double position) const
{
    switch (m_kind) {
    case Kind::layout:
        return m_action;
    case Kind::split: {
        const auto parts = segments(m_split, zone);
        if (!parts || parts->isEmpty())
            return std::nullopt;
        // The empty list was ruled out above, so the index is in range. With three segments,
        // position 0.5 gives floor(1.5) = 1, the middle one.
        return parts->at(segmentIndex(position, int(parts->size())));
    }
    case Kind::off:
        return std::nullopt;
    }
    return std::nullopt;
}

// Compares only the payload that the kind uses, so two off assignments are equal whatever their
// other fields hold.
bool EdgeSnapZoneAssignment::operator==(const EdgeSnapZoneAssignment &other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::layout:
        return m_action == other.m_action;
    case Kind::split:
        return m_split == other.m_split;
    case Kind::off:
        return true;
    }
    return false;
}

QString toString(const EdgeSnapZoneAssignment &assignment) { return assignment.storageValue(); }

void PrintTo(const EdgeSnapZoneAssignment &assignment, std::ostream *os) { *os << toString(assignment).toStdString(); }

} // namespace Vorazar
