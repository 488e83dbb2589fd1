/*
 * Decides whether a finished menu action calls for a rescan, by comparing what was noted at its
 * start with the present state, and formats such a note as text.
 */
#include "Features/MenuBar/MenuActionCompletionRequest.h"

namespace Vorazar {

bool MenuActionCompletionRequest::shouldRefresh(bool afterSuccess, const MenuActionCompletionRequest &current,
                                                bool isMenuOpen) const
{
    if (afterSuccess || !isMenuOpen)
        return false;
    // All three fields must match: a note with layout 7 against a current layout 8 gives false.
    // Two absent process identifiers count as equal.
    return current == *this;
}

QString toString(const MenuActionCompletionRequest &request)
{
    return QStringLiteral("MenuActionCompletionRequest(session %1, layout %2, pid %3)")
        .arg(request.sessionGeneration)
        .arg(request.layoutGeneration)
        .arg(request.processIdentifier ? QString::number(*request.processIdentifier) : QStringLiteral("none"));
}

} // namespace Vorazar
