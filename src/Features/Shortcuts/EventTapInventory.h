#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

namespace Platform {
class EventTaps;
class Workspace;
struct EventTapInformation;
} // namespace Platform

// One event tap installed on the machine.
struct EventTapEntry {
    // Where the tap sits; it plays no part in whether the tap intercepts keys.
    struct Location {
        enum class Kind { hid, session, annotatedSession, other };
        Kind kind = Kind::other;
        std::uint32_t raw = 0; // the tap point, kept for `other`; 0 for the named ones

        bool operator==(const Location &) const = default;

        static Location hid() { return {Kind::hid, 0}; }
        static Location session() { return {Kind::session, 0}; }
        static Location annotatedSession() { return {Kind::annotatedSession, 0}; }
        static Location other(std::uint32_t raw) { return {Kind::other, raw}; }
    };

    std::uint32_t id = 0;
    std::int32_t processIdentifier = 0; // the process that installed the tap
    std::int32_t processBeingTapped = 0; // 0: every event of the session
    Location location;
    bool isActive = false; // may change or swallow events (not listen-only)
    bool isEnabled = false;
    std::uint64_t eventsOfInterest = 0;

    bool operator==(const EventTapEntry &) const = default;

    bool isSessionWide() const { return processBeingTapped == 0; }
    bool observesKeyDown() const { return (eventsOfInterest & keyDownMask) != 0; }
    bool interceptsKeyDown() const { return isEnabled && isActive && isSessionWide() && observesKeyDown(); }

    static constexpr std::uint64_t keyDownMask = std::uint64_t(1) << 10;
};

// Which processes intercept the keyboard. Each call reads the machine afresh.
namespace EventTapInventory {

// Every tap on the machine in the system's order; empty when the list cannot be read.
QList<EventTapEntry> load(const Platform::EventTaps &taps);
EventTapEntry entry(const Platform::EventTapInformation &information);
// The bundle identifiers of the running applications that own a key-intercepting tap, without
// `excluding`. Taps of processes that are gone or have no bundle identifier are ignored.
QSet<QString> keyboardInterceptorBundleIdentifiers(const QList<EventTapEntry> &entries,
                                                   const Platform::Workspace &workspace,
                                                   const std::optional<QString> &excluding);

} // namespace EventTapInventory

} // namespace Vorazar
