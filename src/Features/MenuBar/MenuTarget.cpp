/*
 * Makes changed copies of a menu target and renders a target as text, where a missing title or
 * action reads "none" and the icon shows only as yes or no.
 */
#include "Features/MenuBar/MenuTarget.h"

#include <ostream>

namespace Vorazar {

MenuTarget MenuTarget::withActiveAction(std::optional<WindowAction> action) const
{
    MenuTarget copy = *this;
    copy.activeAction = action;
    return copy;
}

QString toString(const MenuTarget &target)
{
    return QStringLiteral("MenuTarget(pid %1, %2, title %3, icon %4, action %5)")
        .arg(target.processIdentifier)
        .arg(target.appName, target.windowTitle.value_or(QStringLiteral("none")),
             target.icon ? QStringLiteral("yes") : QStringLiteral("no"),
             target.activeAction ? toString(*target.activeAction) : QStringLiteral("none"));
}

// GoogleTest finds this overload by argument-dependent lookup.
void PrintTo(const MenuTarget &target, std::ostream *os) { *os << toString(target).toStdString(); }

} // namespace Vorazar
