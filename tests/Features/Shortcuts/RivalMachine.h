/*
 * Gives the rival tests one object to arrange a machine with and to read it back through
 * RivalAppInventory. Tests start, install, tap or configure applications first and then call
 * snapshots, which passes the simulated parts on through sources(). Running and being installed
 * are separate: run does not install anything.
 */
#pragma once

#include "Features/Shortcuts/RivalAppInventory.h"
#include "Platform/EventTaps.h"
#include "Platform/Sim/SimApplicationLocations.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventTaps.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/UserDefaultsDomains.h"

#include <QVariantMap>

#include <memory>

namespace Vorazar {

// A machine for the rival checks: running applications, their key taps, installed applications
// and other applications' preference domains, all simulated.
struct RivalMachine {
    // Event masks hold one bit per event type, and key-down is type 10.
    static constexpr std::uint64_t keyDownEvents = std::uint64_t(1) << 10;

    SimDesktop desktop;
    SimEventTaps taps;
    SimApplicationLocations locations;
    InMemoryUserDefaultsDomains domains;
    // setTaps takes a whole list, so the taps added so far are kept here and handed over again
    // with each new one.
    QList<Platform::EventTapInformation> tapList;

    RivalAppInventory::Sources sources() { return {taps, desktop.workspace(), locations, domains}; }
    QList<RivalAppSnapshot> snapshots(const std::optional<QString> &own = std::nullopt)
    {
        return RivalAppInventory::snapshots(sources(), own);
    }

    std::int32_t run(const QString &bundleIdentifier)
    {
        return desktop.addApplication(bundleIdentifier).processIdentifier();
    }

    // An active, enabled, session-wide key-down tap of `process`.
    static Platform::EventTapInformation keyTap(std::int32_t process)
    {
        // The ID is the same for each tap made here; only tappingProcess tells them apart.
        return {.eventTapID = 1,
                .tapPoint = 1,
                .options = 0,
                .eventsOfInterest = keyDownEvents,
                .tappingProcess = process,
                .processBeingTapped = 0,
                .enabled = true};
    }
    void addTap(Platform::EventTapInformation tap)
    {
        tapList << tap;
        taps.setTaps(tapList);
    }
    // Runs the application with a key-intercepting tap.
    std::int32_t runIntercepting(const QString &bundleIdentifier)
    {
        const std::int32_t process = run(bundleIdentifier);
        addTap(keyTap(process));
        return process;
    }

    // Returns the object it registers, so a test can change settings later through the pointer.
    std::shared_ptr<InMemoryUserDefaults> provideDomain(const QString &name, const QVariantMap &stored = {})
    {
        auto domain = std::make_shared<InMemoryUserDefaults>(stored);
        domains.provide(name, domain);
        return domain;
    }
};

// A stored shortcut as Rectangle keeps it.
inline QVariantMap storedRivalShortcut(QVariant keyCode, QVariant modifierFlags)
{
    // An invalid QVariant leaves its entry out, which is how tests build a dictionary without a
    // key code or flags. Other values go in unchecked, wrong types included.
    QVariantMap value;
    if (keyCode.isValid())
        value.insert(QStringLiteral("keyCode"), keyCode);
    if (modifierFlags.isValid())
        value.insert(QStringLiteral("modifierFlags"), modifierFlags);
    return value;
}

} // namespace Vorazar
