#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace Vorazar {

// Which accessibility listings are windows the system manages: role "AXWindow" with no
// subrole, a standard window, a dialog, or an "AXUnknown" window with a title that is not
// blank. Sheets, floating panels, system dialogs and the like are not.
namespace ManageableWindowRule {

// The title is read only for the "AXUnknown" subrole.
bool isWindow(const std::optional<QString> &role, const std::optional<QString> &subrole,
              const std::function<QString()> &title);
inline bool isWindow(const std::optional<QString> &role, const std::optional<QString> &subrole, const QString &title)
{
    return isWindow(role, subrole, [&] { return title; });
}

} // namespace ManageableWindowRule

} // namespace Vorazar
