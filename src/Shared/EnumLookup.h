#pragma once

#include <functional>
#include <optional>
#include <ranges>
#include <type_traits>

namespace Vorazar {

// The case whose raw value is `text`, if any: the first of `rows` (an enumeration's cases, or the
// rows of its table) for which `rawValueOf(row) == text`, as `caseOf(row)` names it. This is every
// `...FromRawValue` lookup; the raw values themselves stay in each enumeration's own table. It lives
// apart from EnumCases.h, which many headers include, so that only the sources that look cases up
// include it.
//
//   return caseWithRawValue(allShortcutPresets, text, [](ShortcutPreset p) { return rawValue(p); });
//   return caseWithRawValue(sampleAppRows, text, [](const SampleAppRow &row) { return QLatin1String(row.rawValue); },
//                           &SampleAppRow::app);
template <typename Rows, typename Text, typename RawValueOf, typename CaseOf = std::identity>
constexpr auto caseWithRawValue(const Rows &rows, const Text &text, RawValueOf rawValueOf, CaseOf caseOf = {})
    -> std::optional<std::remove_cvref_t<std::invoke_result_t<CaseOf &, std::ranges::range_reference_t<const Rows>>>>
{
    for (const auto &row : rows) {
        if (std::invoke(rawValueOf, row) == text)
            return std::invoke(caseOf, row);
    }
    return std::nullopt;
}

} // namespace Vorazar
