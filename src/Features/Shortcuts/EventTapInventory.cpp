/*
 * Reads the event taps installed on the machine and reduces them to the applications that
 * intercept key presses. load copies the system's records and converts each one through entry;
 * keyboardInterceptorBundleIdentifiers then filters those entries and looks up the owning process
 * of each in the workspace. Nothing is kept between calls.
 */
#include "Features/Shortcuts/EventTapInventory.h"

#include "Platform/EventTaps.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <vector>

namespace Vorazar::EventTapInventory {

namespace {

// Room beyond the count, for taps installed between the two calls.
constexpr std::uint32_t extraTapRecords = 16;

EventTapEntry::Location tapLocation(std::uint32_t tapPoint)
{
    switch (tapPoint) {
    case 0:
        return EventTapEntry::Location::hid();
    case 1:
        return EventTapEntry::Location::session();
    case 2:
        return EventTapEntry::Location::annotatedSession();
    default:
        // The raw number is kept so that two different unknown tap points do not compare equal.
        return EventTapEntry::Location::other(tapPoint);
    }
}

} // namespace

QList<EventTapEntry> load(const Platform::EventTaps &taps)
{
    // An empty buffer asks only for the count; the records come with the second call.
    const auto count = taps.list({});
    if (!count || *count == 0)
        return {};
    std::vector<Platform::EventTapInformation> records(std::size_t(*count) + extraTapRecords);
    const auto filled = taps.list(records);
    if (!filled)
        return {};
    QList<EventTapEntry> entries;
    // The list can change between the calls. With a count of 5 there is room for 21 records: if 3
    // come back only those are read, and a reported 30 is cut to 21.
    const std::size_t taken = std::min<std::size_t>(records.size(), *filled);
    entries.reserve(qsizetype(taken));
    for (std::size_t index = 0; index < taken; ++index)
        entries << entry(records[index]);
    return entries;
}

EventTapEntry entry(const Platform::EventTapInformation &information)
{
    // Only an options value of exactly 0 marks a tap as active.
    return EventTapEntry{
        .id = information.eventTapID,
        .processIdentifier = information.tappingProcess,
        .processBeingTapped = information.processBeingTapped,
        .location = tapLocation(information.tapPoint),
        .isActive = information.options == 0,
        .isEnabled = information.enabled,
        .eventsOfInterest = information.eventsOfInterest,
    };
}

QSet<QString> keyboardInterceptorBundleIdentifiers(const QList<EventTapEntry> &entries,
                                                   const Platform::Workspace &workspace,
                                                   const std::optional<QString> &excluding)
{
    // A set, so an application with several intercepting taps appears once.
    QSet<QString> result;
    for (const EventTapEntry &tap : entries) {
        if (!tap.interceptsKeyDown())
            continue;
        const auto application = workspace.application(tap.processIdentifier);
        if (!application || !application->bundleIdentifier)
            continue;
        if (excluding && *excluding == *application->bundleIdentifier)
            continue;
        result.insert(*application->bundleIdentifier);
    }
    return result;
}

} // namespace Vorazar::EventTapInventory
