/*
 * Matches the combinations of installed rival applications against our window-action shortcuts and
 * words the outcome for the user. conflicts() indexes our shortcuts by normalized combination,
 * looks up the bindings of a snapshot in that index and turns the hits into a RivalAppConflict,
 * whose certainty depends on where the hits came from. The conflict later splits its collisions by
 * wasRead to word its message, and detail() adds the affected action titles and the application's
 * guidance. The remaining functions convert, hash and print these values.
 */
#include "Features/Shortcuts/RivalShortcutDetector.h"

#include <QHash>

#include <algorithm>
#include <ostream>

namespace Vorazar {

namespace {

// Keeps the order of the input, so the entry message() takes with first() is the earliest in the
// order conflicts() sorted.
QList<RivalShortcutCollision> rivalCollisionsWhere(const QList<RivalShortcutCollision> &collisions, bool wasRead)
{
    QList<RivalShortcutCollision> result;
    std::copy_if(collisions.cbegin(), collisions.cend(), std::back_inserter(result),
                 [wasRead](const RivalShortcutCollision &collision) { return collision.wasRead == wasRead; });
    return result;
}

} // namespace

QList<RivalShortcutCollision> RivalAppConflict::confirmedCollisions() const
{
    return rivalCollisionsWhere(collisions, true);
}

QList<RivalShortcutCollision> RivalAppConflict::assumedCollisions() const
{
    return rivalCollisionsWhere(collisions, false);
}

std::optional<QString> RivalAppConflict::affectedActionsDescription() const
{
    if (collisions.isEmpty())
        return std::nullopt;
    QStringList titles;
    for (const RivalShortcutCollision &collision : collisions)
        titles << title(collision.action);
    if (titles.size() == 1)
        return titles.first();
    const QString last = titles.takeLast();
    return titles.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The wording follows the counts of read (c) and shipped (a) collisions, not the certainty field.
// With c = 2 and a = 1 it says the application is set to use 2 of these combinations and also
// ships with one more; with both at 0 it falls to the text for an application that merely can
// intercept keys.
QString RivalAppConflict::message() const
{
    const QList<RivalShortcutCollision> confirmed = confirmedCollisions();
    const QList<RivalShortcutCollision> assumed = assumedCollisions();
    const qsizetype c = confirmed.size(), a = assumed.size();
    if (c == 0) {
        if (a == 1)
            return app.name + QStringLiteral(" is installed and uses this combination for ")
                + assumed.first().rivalActionName + QStringLiteral(" unless it has been changed.");
        // arg() is called on the literal before the name is joined on, so a "%1" inside an
        // application name is not replaced.
        if (a > 1)
            return app.name
                + QStringLiteral(" is installed and ships with %1 of these combinations unless they have "
                                 "been changed.")
                      .arg(a);
        return app.name
            + QStringLiteral(" can intercept key presses. No matching shortcuts were found, but Vorazar "
                             "can\u2019t check every shortcut this app uses.");
    }
    QString text = c == 1 ? app.name + QStringLiteral(" is set to use this combination for ")
            + confirmed.first().rivalActionName + QStringLiteral(".")
                          : app.name + QStringLiteral(" is set to use %1 of these combinations.").arg(c);
    if (a == 1)
        text += QStringLiteral(" It also ships with one more unless that has been changed.");
    else if (a > 1)
        text += QStringLiteral(" It also ships with %1 more unless those have been changed.").arg(a);
    return text;
}

QString RivalAppConflict::detail() const
{
    if (const auto affected = affectedActionsDescription())
        return message() + QStringLiteral(" Affects ") + *affected + QStringLiteral(". ") + app.guidance;
    return message() + QStringLiteral(" ") + app.guidance;
}

QString toString(RivalAppConflict::Certainty certainty)
{
    switch (certainty) {
    case RivalAppConflict::Certainty::confirmed:
        return QStringLiteral("confirmed");
    case RivalAppConflict::Certainty::likely:
        return QStringLiteral("likely");
    case RivalAppConflict::Certainty::possible:
        return QStringLiteral("possible");
    }
    // Reached just by a value outside the enumerators; without a default label the compiler can
    // warn when a new enumerator is left out.
    return QString();
}

int rawValue(RivalAppConflict::Certainty certainty) { return int(certainty); }

std::optional<RivalAppConflict::Certainty> rivalCertaintyFromRawValue(int rawValue)
{
    // Checked before the cast so that no Certainty without an enumerator is made: -1 and 3 give
    // none, 2 gives confirmed.
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return RivalAppConflict::Certainty(rawValue);
}

size_t qHash(const RivalShortcutCollision::ID &id, size_t seed) noexcept
{
    return qHashMulti(seed, rawValue(id.action), id.rivalActionName);
}

// The leading :: reaches Qt's overload for int, which the qHash functions of this namespace would
// otherwise hide.
size_t qHash(RivalAppConflict::Certainty certainty, size_t seed) noexcept { return ::qHash(int(certainty), seed); }

void PrintTo(const RivalShortcutCollision &collision, std::ostream *os)
{
    *os << rawValue(collision.action).toStdString() << " " << collision.shortcut.toString().toStdString() << " \""
        << collision.rivalActionName.toStdString() << "\"" << (collision.wasRead ? " read" : " shipped");
}

void PrintTo(RivalAppConflict::Certainty certainty, std::ostream *os) { *os << toString(certainty).toStdString(); }

namespace RivalShortcutDetector {

QList<RivalAppConflict> conflicts(const WindowActionShortcuts &shortcuts, const QList<RivalAppSnapshot> &snapshots)
{
    // Our combinations with a modifier; of two actions with one combination the first keeps it.
    QHash<ShortcutDefinition, WindowAction> ours;
    for (const auto &[action, shortcut] : shortcuts) {
        const ShortcutDefinition combination = shortcut.normalized();
        if (combination.modifiers != 0 && !ours.contains(combination))
            ours.insert(combination, action);
    }

    QList<RivalAppConflict> result;
    for (const RivalAppSnapshot &snapshot : snapshots) {
        if (!snapshot.isInstalled)
            continue;
        QList<RivalShortcutCollision> collisions;
        for (const ResolvedRivalBinding &binding : snapshot.bindings) {
            // A lookup by equality is enough because both sides are normalized; a binding without
            // a counterpart adds nothing.
            const auto found = ours.constFind(binding.shortcut);
            if (found != ours.cend())
                collisions << RivalShortcutCollision{*found, binding.shortcut, binding.actionName, binding.wasRead};
        }
        // Plain string order, not localized.
        std::sort(collisions.begin(), collisions.end(),
                  [](const RivalShortcutCollision &a, const RivalShortcutCollision &b) {
                      const int byAction = QString::compare(rawValue(a.action), rawValue(b.action));
                      if (byAction != 0)
                          return byAction < 0;
                      return QString::compare(a.rivalActionName, b.rivalActionName) < 0;
                  });
        // One read collision lifts the whole conflict to confirmed, even beside shipped ones.
        // Without collisions a rival is reported as possible just when it both runs and intercepts
        // keys and we have a combination it could take; otherwise it is left out.
        RivalAppConflict::Certainty certainty;
        if (std::any_of(collisions.cbegin(), collisions.cend(), [](const auto &c) { return c.wasRead; }))
            certainty = RivalAppConflict::Certainty::confirmed;
        else if (!collisions.isEmpty())
            certainty = RivalAppConflict::Certainty::likely;
        else if (!ours.isEmpty() && snapshot.isRunning && snapshot.interceptsKeyboard)
            certainty = RivalAppConflict::Certainty::possible;
        else
            continue;
        result << RivalAppConflict{snapshot.app, certainty, snapshot.isRunning, snapshot.interceptsKeyboard,
                                   std::move(collisions)};
    }
    // Certainties compare by raw value, so confirmed (2) comes before likely (1) and possible (0).
    // The stable sort keeps snapshot order for equal names within one certainty.
    std::stable_sort(result.begin(), result.end(), [](const RivalAppConflict &a, const RivalAppConflict &b) {
        if (a.certainty != b.certainty)
            return a.certainty > b.certainty;
        return QString::compare(a.app.name, b.app.name) < 0;
    });
    return result;
}

} // namespace RivalShortcutDetector

} // namespace Vorazar
