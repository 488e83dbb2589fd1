#pragma once

#include "Features/Shortcuts/RivalAppInventory.h"
#include "Features/Shortcuts/ShortcutAssignment.h"

#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>

namespace Vorazar {

// One of our window actions whose combination a rival application also uses.
struct RivalShortcutCollision {
    WindowAction action;
    ShortcutDefinition shortcut;
    QString rivalActionName;
    bool wasRead = false;

    // Identity in lists: our action and the rival's name for its own.
    struct ID {
        WindowAction action;
        QString rivalActionName;
        bool operator==(const ID &) const = default;
    };

    bool operator==(const RivalShortcutCollision &) const = default;

    ID id() const { return {action, rivalActionName}; }
};

// Feeds the action's raw value, then the rival action name.
size_t qHash(const RivalShortcutCollision::ID &id, size_t seed = 0) noexcept;

// A rival application that may take our shortcuts, how sure that is, and what to tell the user.
struct RivalAppConflict {
    // Ordered by raw value: possible < likely < confirmed.
    enum class Certainty : int {
        confirmed = 2, // a collision rests on a combination read from its saved preferences
        likely = 1, // collisions, all with combinations it ships
        possible = 0, // no collision, but it runs and intercepts key presses
    };

    RivalApp app;
    Certainty certainty = Certainty::possible;
    bool isRunning = false;
    bool interceptsKeyboard = false;
    QList<RivalShortcutCollision> collisions; // empty for a possible conflict

    bool operator==(const RivalAppConflict &) const = default;

    QString id() const { return app.id(); }
    QList<RivalShortcutCollision> confirmedCollisions() const;
    QList<RivalShortcutCollision> assumedCollisions() const;
    // Our action titles in collision order, repeats kept: "A", "A and B", "A, B and C".
    std::optional<QString> affectedActionsDescription() const;
    QString message() const;
    QString detail() const;
};

QString toString(RivalAppConflict::Certainty certainty);
int rawValue(RivalAppConflict::Certainty certainty);
// None outside 0 to 2.
std::optional<RivalAppConflict::Certainty> rivalCertaintyFromRawValue(int rawValue);
size_t qHash(RivalAppConflict::Certainty certainty, size_t seed = 0) noexcept;
void PrintTo(const RivalShortcutCollision &collision, std::ostream *os);
void PrintTo(RivalAppConflict::Certainty certainty, std::ostream *os);

namespace RivalShortcutDetector {

// The conflicts of the installed rivals with our window-action shortcuts: surest first, then by
// application name.
QList<RivalAppConflict> conflicts(const WindowActionShortcuts &shortcuts, const QList<RivalAppSnapshot> &snapshots);

} // namespace RivalShortcutDetector

} // namespace Vorazar
