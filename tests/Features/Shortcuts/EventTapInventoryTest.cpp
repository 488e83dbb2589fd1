/*
 * Checks how raw event tap records become inventory entries, and which programs those entries show
 * to be intercepting key presses. Loading first counts the taps, then lists them into a buffer of
 * limited room, and filters nothing out. Judging comes later: an entry decides by its own fields
 * whether it intercepts key-down events, and the bundle identifiers are then found by looking up
 * each tapping process in the workspace. A simulated machine supplies both the taps and the
 * running applications.
 */
#include "Features/Shortcuts/EventTapInventory.h"
#include "Features/Shortcuts/RivalMachine.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using Platform::EventTapInformation;

TEST(EventTapInventory, OnlyActiveEnabledSessionWideKeyDownTapsInterceptAtAnyLocation)
{
    // The base record meets every condition for intercepting. Its process 0 is a placeholder,
    // replaced in the loop by an application that runs.
    const EventTapInformation interceptor = RivalMachine::keyTap(0);
    // Copies the base before changing it, so a row differs from an interceptor only in the field
    // it sets and a wrong result points to that field.
    const auto changed = [&](auto change) {
        EventTapInformation tap = interceptor;
        change(tap);
        return tap;
    };
    struct Case {
        const char *name;
        EventTapInformation tap;
        bool intercepts;
    };
    // The first four rows each break one condition. The rest vary the tap point or add further
    // events, neither of which may change the answer.
    const Case cases[] = {
        {"listen-only", changed([](auto &t) { t.options = 1; }), false},
        {"disabled", changed([](auto &t) { t.enabled = false; }), false},
        {"one process tapped", changed([](auto &t) { t.processBeingTapped = 4242; }), false},
        {"no key-down bit", changed([](auto &t) { t.eventsOfInterest = ~RivalMachine::keyDownEvents; }), false},
        {"device level", changed([](auto &t) { t.tapPoint = 0; }), true},
        {"session", interceptor, true},
        {"annotated session", changed([](auto &t) { t.tapPoint = 2; }), true},
        {"other location", changed([](auto &t) { t.tapPoint = 7; }), true},
        {"key down among others", changed([](auto &t) { t.eventsOfInterest = ~std::uint64_t(0); }), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh machine per row keeps the listing at one tap, so entries.first() is the tap
        // under test.
        RivalMachine machine;
        EventTapInformation tap = c.tap;
        tap.tappingProcess = machine.run(QStringLiteral("com.example.tapper"));
        machine.addTap(tap);
        const QList<EventTapEntry> entries = EventTapInventory::load(machine.taps);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first().interceptsKeyDown(), c.intercepts);
        // The same verdict must hold one level up: an intercepting tap yields its application's
        // identifier, any other an empty set.
        EXPECT_EQ(
            EventTapInventory::keyboardInterceptorBundleIdentifiers(entries, machine.desktop.workspace(), std::nullopt),
            c.intercepts ? QSet<QString>{QStringLiteral("com.example.tapper")} : QSet<QString>{});
    }
}

TEST(EventTapInventory, ListsTheCountThenTheTapsWithRoomForSixteenMore)
{
    RivalMachine machine;
    EXPECT_TRUE(EventTapInventory::load(machine.taps).isEmpty()) << "no taps";
    EXPECT_EQ(machine.taps.requestedCapacities(), QList<qsizetype>{0}) << "a count of 0 asks nothing more";

    const EventTapInformation tap{.eventTapID = 9,
                                  .tapPoint = 7,
                                  .options = 1,
                                  .eventsOfInterest = 0x402,
                                  .tappingProcess = 31,
                                  .processBeingTapped = 57,
                                  .enabled = true};
    machine.addTap(tap);
    // With two taps counted, the next load asks for room for 2 + 16 = 18, which is the last
    // capacity expected below.
    machine.addTap(RivalMachine::keyTap(32));
    // Twenty taps appear between the count and the listing: only the room given is read.
    machine.taps.setTapsAfterCounting(QList<EventTapInformation>(20, RivalMachine::keyTap(33)));
    // The listing now has twenty taps for 18 places, so two are left out and the buffer is not
    // overrun. The recorded capacities are 0 from the first load, then 0 and 18 from this one.
    const QList<EventTapEntry> entries = EventTapInventory::load(machine.taps);
    EXPECT_EQ(machine.taps.requestedCapacities(), (QList<qsizetype>{0, 0, 18}));
    EXPECT_EQ(entries.size(), 18);

    // One tap checks the translation field by field: options 1 becomes isActive false, and tap
    // point 7, which has no named location, is kept as other(7).
    machine.taps.setTaps({tap});
    const EventTapEntry expected{.id = 9,
                                 .processIdentifier = 31,
                                 .processBeingTapped = 57,
                                 .location = EventTapEntry::Location::other(7),
                                 .isActive = false,
                                 .isEnabled = true,
                                 .eventsOfInterest = 0x402};
    EXPECT_EQ(EventTapInventory::load(machine.taps), QList<EventTapEntry>{expected});

    machine.taps.setAvailable(false);
    EXPECT_TRUE(EventTapInventory::load(machine.taps).isEmpty()) << "a failing listing";
}

TEST(EventTapInventory, OwnGoneAndNamelessProcessesAreNoInterceptors)
{
    RivalMachine machine;
    machine.runIntercepting(QStringLiteral("org.example.vorazar"));
    machine.runIntercepting(QStringLiteral("com.raycast.macos"));
    SimApplication &gone = machine.desktop.addApplication(QStringLiteral("com.example.gone"));
    machine.addTap(RivalMachine::keyTap(gone.processIdentifier()));
    // The tap outlives its process here, so its process identifier no longer leads to a running
    // application.
    gone.terminate();
    machine.addTap(RivalMachine::keyTap(machine.desktop.addApplication(std::nullopt).processIdentifier()));
    machine.addTap(RivalMachine::keyTap(99999)); // no such process

    // All five taps are loaded, including those of the ended, the nameless and the unknown
    // process. These drop out only when identifiers are looked up.
    const QList<EventTapEntry> entries = EventTapInventory::load(machine.taps);
    EXPECT_EQ(entries.size(), 5);
    // Without an own identifier nothing is left out as one's own, so the second expectation
    // contains both named programs.
    const auto interceptors = [&](std::optional<QString> own) {
        return EventTapInventory::keyboardInterceptorBundleIdentifiers(entries, machine.desktop.workspace(), own);
    };
    EXPECT_EQ(interceptors(QStringLiteral("org.example.vorazar")), QSet<QString>{QStringLiteral("com.raycast.macos")});
    EXPECT_EQ(interceptors(std::nullopt),
              (QSet<QString>{QStringLiteral("com.raycast.macos"), QStringLiteral("org.example.vorazar")}));
}

} // namespace
