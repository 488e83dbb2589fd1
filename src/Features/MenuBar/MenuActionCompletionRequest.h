#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// What the controller notes when a menu action starts, and the rule that decides whether the
// target must be rescanned when the action reports back.
struct MenuActionCompletionRequest {
    // Menu openings counted when the action started.
    std::uint64_t sessionGeneration = 0;
    // The layout counter after the action was counted.
    std::uint64_t layoutGeneration = 0;
    // The target's process when the action started; none without a target.
    std::optional<std::int32_t> processIdentifier;

    // Only a failed action, while the same opening of the menu still shows, with no other layout
    // applied since and the same target application, is followed by a rescan: a successful one
    // keeps its optimistic active action and a changed situation is left to the regular scans.
    bool shouldRefresh(bool afterSuccess, const MenuActionCompletionRequest &current, bool isMenuOpen) const;

    bool operator==(const MenuActionCompletionRequest &) const = default;
};

QString toString(const MenuActionCompletionRequest &request);

} // namespace Vorazar
