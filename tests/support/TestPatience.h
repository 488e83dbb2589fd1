#pragma once

#include <chrono>

#ifndef VORAZAR_TEST_PATIENCE
#define VORAZAR_TEST_PATIENCE 1
#endif

namespace Vorazar {

// A wait's bound in a test only says when the test counts as hung, never how fast the code must
// be: sanitized builds run several times slower, so they wait that many times longer.
template <class Rep, class Period>
constexpr std::chrono::milliseconds patient(std::chrono::duration<Rep, Period> bound)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(bound) * VORAZAR_TEST_PATIENCE;
}

} // namespace Vorazar
