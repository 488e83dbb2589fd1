/*
 * Reduces a front-to-back list of window owners to the distinct processes that are on screen and
 * allowed, in order of their frontmost window.
 */
#include "Core/Windows/Inventory/WindowStackingOrder.h"

namespace Vorazar::WindowStackingOrder {

QList<std::int32_t> uniqueOnScreenProcessIdentifiers(const QList<std::int32_t> &frontToBack,
                                                     const QList<bool> &onScreen, std::optional<std::int32_t> excluding,
                                                     const QSet<std::int32_t> &allowed)
{
    QList<std::int32_t> result;
    // The two lists are paired by index, so unequal lengths cannot be matched up.
    if (frontToBack.size() != onScreen.size())
        return result;
    QSet<std::int32_t> seen;
    for (qsizetype i = 0; i < frontToBack.size(); ++i) {
        const std::int32_t pid = frontToBack[i];
        // An empty excluding equals no pid, so it excludes nothing.
        if (!onScreen[i] || pid == excluding || !allowed.contains(pid) || seen.contains(pid))
            continue;
        seen.insert(pid);
        result << pid;
    }
    return result;
}

} // namespace Vorazar::WindowStackingOrder
