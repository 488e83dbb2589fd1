#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace Vorazar {

namespace Detail {
// Whether Value is a case the enumeration declares: the compiler names a template's argument by
// its case name when it has one and as a cast, "(Enum)N", when it has none (GCC and Clang alike).
template <auto Value>
constexpr bool isDeclaredCase()
{
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "Value = ";
    constexpr std::size_t at = signature.find(marker);
    static_assert(at != std::string_view::npos, "this compiler names template arguments another way");
    return signature[at + marker.size()] != '(';
}
} // namespace Detail

// Every case of an enumeration whose cases run 0..N-1 in declaration order. N must be the number
// of cases it declares: a case added without its count fails to compile here, and so every table
// sized by that count and checked against these cases does too.
template <typename Enum, std::size_t N>
constexpr std::array<Enum, N> enumCases()
{
    static_assert(N > 0 && Detail::isDeclaredCase<static_cast<Enum>(N - 1)>(),
                  "the count names a case the enumeration does not declare");
    static_assert(!Detail::isDeclaredCase<static_cast<Enum>(N)>(),
                  "the enumeration declares more cases than its count");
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
