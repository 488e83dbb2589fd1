/*
 * Decides from the role, the subrole and, in one case, the title whether an accessibility element
 * counts as a window.
 */
#include "Core/Windows/Inventory/ManageableWindowRule.h"

#include "Platform/AXNames.h"

namespace Vorazar::ManageableWindowRule {

bool isWindow(const std::optional<QString> &role, const std::optional<QString> &subrole,
              const std::function<QString()> &title)
{
    namespace AX = Platform::AXName;
    if (!role || *role != AX::windowRole)
        return false;
    if (!subrole || *subrole == AX::standardWindowSubrole || *subrole == AX::dialogSubrole)
        return true;
    // Calling `title` only here spares the other cases that read.
    if (*subrole == AX::unknownSubrole)
        return !title().trimmed().isEmpty();
    return false;
}

} // namespace Vorazar::ManageableWindowRule
