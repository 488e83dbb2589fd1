#pragma once

#include <QString>

namespace Vorazar {

// The two icon controls of the priority-app list's toolbar.
enum class SwitcherPriorityAppControl { add, remove };

inline QString systemImage(SwitcherPriorityAppControl control)
{
    return control == SwitcherPriorityAppControl::add ? QStringLiteral("plus") : QStringLiteral("minus");
}

} // namespace Vorazar
