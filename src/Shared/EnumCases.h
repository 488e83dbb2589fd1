#pragma once

#include <array>
#include <cstddef>

namespace Vorazar {

// Every case of an enumeration whose cases run 0..N-1 in declaration order.
template <typename Enum, std::size_t N>
constexpr std::array<Enum, N> enumCases()
{
    std::array<Enum, N> cases{};
    for (std::size_t i = 0; i < N; ++i)
        cases[i] = static_cast<Enum>(i);
    return cases;
}

// True when row i of a case table describes case i (its `member` equals it), so that a case's
// raw value indexes its row.
template <typename Table, typename Cases, typename Member>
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

} // namespace Vorazar
