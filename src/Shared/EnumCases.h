#pragma once

#include <array>
#include <cstddef>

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

} // namespace Vorazar
