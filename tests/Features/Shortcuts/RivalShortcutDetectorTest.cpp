/*
 * Checks how RivalShortcutDetector::conflicts matches our window action shortcuts against rival
 * bindings and grades each application. Most tests arrange a RivalMachine and call detect, which
 * takes the inventory's snapshots and passes them to the detector; others build snapshots or
 * conflicts by hand to pin sorting and message texts. A collision read from saved settings makes a
 * conflict confirmed, one assumed from published defaults makes it likely, and an installed
 * application that runs and intercepts keys without any collision is possible.
 */
#include "Features/Shortcuts/RivalMachine.h"
#include "Features/Shortcuts/RivalShortcutDetector.h"
#include "Preferences/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Vorazar;

namespace {

using Certainty = RivalAppConflict::Certainty;
constexpr std::uint64_t detectorCtrlOpt = ModifierFlag::control | ModifierFlag::option;
constexpr std::uint64_t detectorCtrlOptCmd = detectorCtrlOpt | ModifierFlag::command;

// An unknown name fails the test but still returns an empty entry that outlives the call, so
// callers need no check of their own.
const RivalApp &rivalNamed(const QString &name)
{
    for (const RivalApp &app : RivalAppCatalog::apps()) {
        if (app.name == name)
            return app;
    }
    static const RivalApp missing;
    ADD_FAILURE() << "no " << name.toStdString();
    return missing;
}

// Takes new snapshots on each call, so a test can change the machine between two calls and see the
// effect. Unless told otherwise it compares against our default shortcuts.
QList<RivalAppConflict> detect(RivalMachine &machine,
                               const WindowActionShortcuts &shortcuts = PreferencesStore::defaultShortcuts())
{
    return RivalShortcutDetector::conflicts(shortcuts, machine.snapshots());
}

// The last argument corresponds to a binding's wasRead: true for a saved shortcut, false for a
// published default.
RivalShortcutCollision collision(WindowAction action, ShortcutDefinition shortcut, const char *rivalAction, bool read)
{
    return {action, shortcut, QString::fromUtf8(rivalAction), read};
}

// Runs the same machine twice, first with nothing stored and then with saved settings, to show the
// grade rising from likely to confirmed.
TEST(RivalShortcutDetector, RectangleWithoutSettingsIsLikelyAndItsSavedShortcutsAreConfirmed)
{
    RivalMachine machine;
    machine.locations.install(QStringLiteral("com.knollsoft.Rectangle"));
    // Our defaults share the display moves and the main-window tilings with Rectangle's standard set.
    QList<RivalAppConflict> conflicts = detect(machine);
    ASSERT_EQ(conflicts.size(), 1);
    // Rectangle is installed but not running; sharing published combinations is enough for this
    // grade.
    EXPECT_EQ(conflicts.first().certainty, Certainty::likely);
    const std::uint64_t shiftCtrlOpt = ModifierFlag::shift | detectorCtrlOpt;
    EXPECT_EQ(conflicts.first().collisions,
              (QList<RivalShortcutCollision>{
                  collision(WindowAction::nextDisplay, {124, detectorCtrlOptCmd}, "Next Display", false),
                  collision(WindowAction::previousDisplay, {123, detectorCtrlOptCmd}, "Previous Display", false),
                  collision(WindowAction::tileMainLeft, {123, shiftCtrlOpt}, "Smaller", false),
                  collision(WindowAction::tileMainRight, {124, shiftCtrlOpt}, "Larger", false)}));

    // The domain starts empty and is filled through the returned pointer. Both writes are checked,
    // since a lost one would leave the second detection working on other settings than intended.
    auto domain = machine.provideDomain(QStringLiteral("com.knollsoft.Rectangle"));
    EXPECT_TRUE(domain->set(QStringLiteral("alternateDefaultShortcuts"), true));
    // Key 0 with Control-Option is our Left Third. Stored for First Third it takes the place of
    // the published key 2 and yields the single confirmed collision expected below.
    EXPECT_TRUE(domain->set(QStringLiteral("firstThird"), storedRivalShortcut(0, qint64(detectorCtrlOpt))));
    conflicts = detect(machine);
    ASSERT_EQ(conflicts.size(), 1);
    const RivalAppConflict &rectangle = conflicts.first();
    // One collision that was read decides the grade of the whole application, even though others
    // are merely assumed.
    EXPECT_EQ(rectangle.certainty, Certainty::confirmed);
    EXPECT_EQ(
        rectangle.confirmedCollisions(),
        QList<RivalShortcutCollision>{collision(WindowAction::leftThird, {0, detectorCtrlOpt}, "First Third", true)});
    // The alternate set assumes Control-Option-F for Center Third, which is our Left Two Thirds.
    const QList<RivalShortcutCollision> assumed = rectangle.assumedCollisions();
    EXPECT_TRUE(assumed.contains(collision(WindowAction::leftTwoThirds, {3, detectorCtrlOpt}, "Center Third", false)));
    // collisions holds both kinds in one sorted list, so an assumed collision can stand before the
    // confirmed Left Third.
    EXPECT_EQ(rectangle.collisions.first().action, WindowAction::bottomHalf) << "sorted by the action's raw value";
}

// Covers the grades an application can reach without readable settings, and the cases that give no
// conflict at all: intercepting but not installed, installed but idle, and running without a tap.
TEST(RivalShortcutDetector, MagnetIsAlwaysLikelyAndARunningInterceptorWithoutCollisionIsPossible)
{
    RivalMachine machine;
    machine.locations.install(QStringLiteral("com.crowdcafe.windowmagnet"));
    machine.runIntercepting(QStringLiteral("com.crowdcafe.windowmagnet"));
    machine.runIntercepting(QStringLiteral("com.manytricks.Moom")); // running and intercepting, not installed
    machine.locations.install(QStringLiteral("com.amethyst.Amethyst")); // installed, idle
    machine.locations.install(QStringLiteral("com.raycast.macos"));
    // The process identifier is kept so that a tap can be attached to this same running
    // application later.
    const std::int32_t raycast = machine.run(QStringLiteral("com.raycast.macos"));

    QList<RivalAppConflict> conflicts = detect(machine);
    ASSERT_EQ(conflicts.size(), 1) << "Raycast runs but intercepts nothing yet";
    EXPECT_EQ(conflicts.first().app.name, QStringLiteral("Magnet"));
    EXPECT_EQ(conflicts.first().certainty, Certainty::likely);
    // Magnet has no settings to read, so even while it runs and intercepts keys its collisions
    // remain assumptions.
    EXPECT_TRUE(conflicts.first().confirmedCollisions().isEmpty());

    // Nothing else changes between the two detections, so Raycast's conflict comes from the tap
    // alone. The catalog lists no bindings for it that could collide.
    machine.addTap(RivalMachine::keyTap(raycast));
    conflicts = detect(machine);
    ASSERT_EQ(conflicts.size(), 2);
    // Surer conflicts come first, which puts the possible one behind Magnet's likely one.
    const RivalAppConflict &possible = conflicts.last();
    EXPECT_EQ(possible.app.name, QStringLiteral("Raycast"));
    EXPECT_EQ(possible.certainty, Certainty::possible);
    EXPECT_TRUE(possible.isRunning && possible.interceptsKeyboard && possible.collisions.isEmpty());

    // No shortcut of ours has a modifier: nothing to fight over.
    const WindowActionShortcuts bare{{WindowAction::leftHalf, {123, ModifierFlag::capsLock}}};
    EXPECT_TRUE(detect(machine, bare).isEmpty()) << "and Magnet's Control-Option-Left meets no bare Left";
    EXPECT_TRUE(detect(machine, {}).isEmpty());
}

// Uses a handmade snapshot instead of a machine, so that two rival actions can share key 36 with
// Control-Option.
TEST(RivalShortcutDetector, TwoRivalActionsOnOneOfOursAreBothCountedAndSortedByName)
{
    // Only the installed flag is set, so the conflict has to come from the bindings and not from a
    // running interceptor.
    RivalAppSnapshot snapshot{.app = rivalNamed(QStringLiteral("Magnet")), .isInstalled = true};
    snapshot.bindings = {{QStringLiteral("Top Half"), {36, detectorCtrlOpt}, false},
                         {QStringLiteral("Maximize"), {36, detectorCtrlOpt}, false},
                         {QStringLiteral("Center"), {8, detectorCtrlOpt}, false}};
    // Of two actions with one combination the first in action order keeps it.
    WindowActionShortcuts ours = PreferencesStore::defaultShortcuts();
    // Ignoring Caps Lock, this is key 36 with Control-Option, the combination our Top Half already
    // has. Top Half comes earlier, so Maximize must not appear in any collision below.
    ours[WindowAction::maximize] = {36, detectorCtrlOpt | ModifierFlag::capsLock};
    const QList<RivalAppConflict> conflicts = RivalShortcutDetector::conflicts(ours, {snapshot});
    ASSERT_EQ(conflicts.size(), 1);
    // The bindings went in as Top Half, Maximize, Center. They come out by our action first,
    // Center before Top Half, and then by the rival's name, Maximize before Top Half.
    EXPECT_EQ(
        conflicts.first().collisions,
        (QList<RivalShortcutCollision>{collision(WindowAction::center, {8, detectorCtrlOpt}, "Center", false),
                                       collision(WindowAction::topHalf, {36, detectorCtrlOpt}, "Maximize", false),
                                       collision(WindowAction::topHalf, {36, detectorCtrlOpt}, "Top Half", false)}));
    // Names one action per collision without merging repeats, so Top Half appears twice.
    EXPECT_EQ(conflicts.first().affectedActionsDescription(), QStringLiteral("Center, Top Half and Top Half"));
    QSet<RivalShortcutCollision::ID> identities;
    for (const RivalShortcutCollision &found : conflicts.first().collisions)
        identities.insert(found.id());
    EXPECT_EQ(identities.size(), 3) << "one action, two rival names: two identities";
    // The 3 counts collisions, although just two of our actions are affected.
    EXPECT_EQ(
        conflicts.first().message(),
        QStringLiteral("Magnet is installed and ships with 3 of these combinations unless they have been changed."));
}

// Builds conflicts directly to reach each wording, then runs one saved shortcut through the whole
// path from the stored value to the detail text.
TEST(RivalShortcutDetector, MessagesByTheCountsOfConfirmedAndAssumedCollisions)
{
    const RivalShortcutCollision leftHalfRead =
        collision(WindowAction::leftHalf, {123, detectorCtrlOpt}, "Left Half", true);
    const RivalShortcutCollision rightHalfRead =
        collision(WindowAction::rightHalf, {124, detectorCtrlOpt}, "Right Half", true);
    // The flag at the end is what separates these assumed collisions from the two read ones above.
    const RivalShortcutCollision centerShipped = collision(WindowAction::center, {8, detectorCtrlOpt}, "Center", false);
    const RivalShortcutCollision nextShipped =
        collision(WindowAction::nextDisplay, {124, detectorCtrlOptCmd}, "Next Display", false);
    struct Case {
        QList<RivalShortcutCollision> collisions;
        const char *message;
        // nullopt, not an empty string, when there is no collision and so no action to name.
        std::optional<QString> affected;
    };
    // The wording turns on two counts. One confirmed collision is named, as in "for Left Half",
    // while two are given as a number; assumed ones are then added as "one more" or "2 more".
    // Without a confirmed one, a single assumed collision is named and two are counted. With none
    // at all, the text speaks of intercepting key presses in general.
    const Case cases[] = {
        {{leftHalfRead, centerShipped, nextShipped},
         "Rectangle is set to use this combination for Left Half. It also ships with 2 more unless those have been "
         "changed.",
         QStringLiteral("Left Half, Center and Next Display")},
        {{leftHalfRead, rightHalfRead},
         "Rectangle is set to use 2 of these combinations.",
         QStringLiteral("Left Half and Right Half")},
        {{leftHalfRead, rightHalfRead, centerShipped},
         "Rectangle is set to use 2 of these combinations. It also ships with one more unless that has been changed.",
         QStringLiteral("Left Half, Right Half and Center")},
        {{centerShipped},
         "Rectangle is installed and uses this combination for Center unless it has been changed.",
         QStringLiteral("Center")},
        {{centerShipped, nextShipped},
         "Rectangle is installed and ships with 2 of these combinations unless they have been changed.",
         QStringLiteral("Center and Next Display")},
        {{},
         "Rectangle can intercept key presses. No matching shortcuts were found, but Vorazar can\u2019t check every "
         "shortcut this app uses.",
         std::nullopt},
    };
    const RivalApp &rectangle = rivalNamed(QStringLiteral("Rectangle"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // The grade is likely in each case, even where collisions were read, so the wording must
        // follow from the collisions and not from the grade.
        const RivalAppConflict conflict{rectangle, Certainty::likely, true, true, c.collisions};
        EXPECT_EQ(conflict.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(conflict.affectedActionsDescription(), c.affected);
        // The detail is the message, then the affected actions if there are any, then the
        // application's guidance, joined by single spaces.
        EXPECT_EQ(conflict.detail(),
                  c.affected ? conflict.message() + " Affects " + *c.affected + ". " + rectangle.guidance
                             : conflict.message() + " " + rectangle.guidance);
    }

    // A saved Left Half of Control-Option-Left against our Left Half.
    RivalMachine machine;
    machine.locations.install(QStringLiteral("com.knollsoft.Rectangle"));
    machine.provideDomain(QStringLiteral("com.knollsoft.Rectangle"),
                          {{QStringLiteral("leftHalf"), storedRivalShortcut(123, qint64(detectorCtrlOpt))}});
    // Left Half is the only shortcut of ours passed in, so Rectangle's other published defaults
    // have nothing to meet and a single collision remains.
    const QList<RivalAppConflict> found = detect(machine, {{WindowAction::leftHalf, {123, detectorCtrlOpt}}});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().certainty, Certainty::confirmed);
    EXPECT_EQ(
        found.first().detail(),
        QStringLiteral("Rectangle is set to use this combination for Left Half. Affects Left Half. Open Rectangle "
                       "Settings and clear the shortcut beside each action you want Vorazar to answer. "
                       "Rectangle has no single switch for all of them."));
}

// Snapshots arrive in catalog order, with Raycast first and Rectangle before Magnet, so the order
// expected here can only come from the detector's sorting.
TEST(RivalShortcutDetector, ConflictsSortBySurenessThenByName)
{
    RivalMachine machine;
    // Six applications are installed but five conflicts are expected: Amethyst neither runs nor
    // has bindings to collide.
    for (const char *id : {"com.knollsoft.Hookshot", "com.crowdcafe.windowmagnet", "com.knollsoft.Rectangle",
                           "com.raycast.macos", "org.hammerspoon.Hammerspoon", "com.amethyst.Amethyst"}) {
        machine.locations.install(QString::fromUtf8(id));
    }
    machine.runIntercepting(QStringLiteral("org.hammerspoon.Hammerspoon"));
    machine.runIntercepting(QStringLiteral("com.raycast.macos"));
    // This is the combination Rectangle Pro ships with for Next Display anyway. Having it stored
    // is what lifts the conflict to confirmed, not a different key.
    machine.provideDomain(QStringLiteral("com.knollsoft.Hookshot"),
                          {{QStringLiteral("nextDisplay"), storedRivalShortcut(124, qint64(detectorCtrlOptCmd))}});
    QStringList order;
    QList<Certainty> certainties;
    for (const RivalAppConflict &conflict : detect(machine)) {
        order << conflict.app.name;
        certainties << conflict.certainty;
    }
    EXPECT_EQ(order,
              QStringList({QStringLiteral("Rectangle Pro"), QStringLiteral("Magnet"), QStringLiteral("Rectangle"),
                           QStringLiteral("Hammerspoon"), QStringLiteral("Raycast")}));
    EXPECT_EQ(certainties,
              (QList<Certainty>{Certainty::confirmed, Certainty::likely, Certainty::likely, Certainty::possible,
                                Certainty::possible}));

    // An empty domain takes the saved shortcut away, so Rectangle Pro drops back to likely and now
    // sorts behind Rectangle by name.
    machine.provideDomain(QStringLiteral("com.knollsoft.Hookshot"), {});
    order.clear();
    for (const RivalAppConflict &conflict : detect(machine)) {
        if (conflict.certainty == Certainty::likely)
            order << conflict.app.name;
    }
    EXPECT_EQ(order,
              QStringList({QStringLiteral("Magnet"), QStringLiteral("Rectangle"), QStringLiteral("Rectangle Pro")}));

    // The grades compare by rising sureness, while conflicts are listed with the surest first.
    EXPECT_LT(Certainty::possible, Certainty::likely);
    EXPECT_LT(Certainty::likely, Certainty::confirmed);
    EXPECT_EQ(rawValue(Certainty::confirmed), 2);
    EXPECT_EQ(rivalCertaintyFromRawValue(0), Certainty::possible);
    // The values just outside the range 0 to 2 must give nullopt rather than a grade that does not
    // exist.
    EXPECT_EQ(rivalCertaintyFromRawValue(3), std::nullopt);
    EXPECT_EQ(rivalCertaintyFromRawValue(-1), std::nullopt);
}

} // namespace
