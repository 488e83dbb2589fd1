/*
 * Builds an ordered list of candidate processes without duplicates, which may be empty.
 */
#include "Core/Windows/FocusTargetResolver.h"

namespace Vorazar {

QList<std::int32_t> FocusTargetResolver::candidateOrder(std::optional<std::int32_t> preferred,
                                                        std::optional<std::int32_t> frontmost,
                                                        std::optional<std::int32_t> systemFocused,
                                                        std::optional<std::int32_t> excluded)
{
    QList<std::int32_t> candidates;
    for (const auto pid : {preferred, frontmost, systemFocused}) {
        // With preferred 7, frontmost 7, system focused 9 and excluded 7, the result is just 9; an
        // empty exclusion rejects no process.
        if (pid && pid != excluded && !candidates.contains(*pid))
            candidates << *pid;
    }
    return candidates;
}

} // namespace Vorazar
