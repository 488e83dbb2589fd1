#pragma once

#include <QList>

#include <cstdint>
#include <optional>

namespace Vorazar {

// The applications a command's window is looked for in, in order.
namespace FocusTargetResolver {

// preferred, frontmost, system focused: each when present, not the excluded process and not
// listed yet.
QList<std::int32_t> candidateOrder(std::optional<std::int32_t> preferred, std::optional<std::int32_t> frontmost,
                                   std::optional<std::int32_t> systemFocused, std::optional<std::int32_t> excluded);

} // namespace FocusTargetResolver

} // namespace Vorazar
