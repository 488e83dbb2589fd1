#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <ranges>
#include <type_traits>

namespace Vorazar {

// Every case of an enumeration whose cases run 0..N-1 in declaration order.
template<typename Enum, std::size_t N>
constexpr std::array<Enum, N> enumCases()
{
    std::array<Enum, N> cases{};
    for (std::size_t i = 0; i < N; ++i)
        cases[i] = static_cast<Enum>(i);
    return cases;
}

// True when row i of a case table describes case i (its `member` equals it), so that a case's
// raw value indexes its row.
template<typename Table, typename Cases, typename Member>
constexpr bool rowsFollowCases(const Table &table, const Cases &cases, Member member)
{
    if (table.size() != cases.size())
        return false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].*member != cases[i])
            return false;
    }
    return true;
}

// The case whose raw value is `text`, if any: the first of `rows` (an enumeration's cases, or the
// rows of its table) for which `rawValueOf(row) == text`, as `caseOf(row)` names it. This is every
// `...FromRawValue` lookup; the raw values themselves stay in each enumeration's own table.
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
