#pragma once

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <iosfwd>

namespace Vorazar {

// Where a minimized window reappears when it is activated.
enum class WindowActivationSpace {
    original, // the Space it was minimized from
    current, // the desktop Space the target screen shows now
};

QString toString(WindowActivationSpace space);
void PrintTo(WindowActivationSpace space, std::ostream *os);

// The timing and success rule of window activation.
namespace WindowActivationRetryPolicy {

// Waits between attempts: retries about 0.05, 0.17 and 0.41 s after the first attempt.
inline constexpr std::array<std::uint64_t, 3> retryIntervalsNanoseconds{50'000'000, 120'000'000, 240'000'000};
// Waits while the system switches Space: about 0.15, 0.40, 0.75, 1.20 and 1.80 s after it.
inline constexpr std::array<std::uint64_t, 5> spaceSwitchRetryIntervalsNanoseconds{
    150'000'000, 250'000'000, 350'000'000, 450'000'000, 600'000'000};

// The Space-switch list for a window without an accessibility element (on another Space) or one
// that was moved between Spaces; the short list otherwise.
QList<std::uint64_t> intervals(bool hasAccessibilityElement, bool requiresSpaceMove);
// True unless the application is frontmost with the window focused.
bool shouldRetry(bool isApplicationFrontmost, bool isTargetFocusedWindow);

} // namespace WindowActivationRetryPolicy

// The window an activation is bringing forward, so that the application's activation records
// that window, not the application's front window, in the switcher history.
struct ActivatingWindow {
    std::int32_t processIdentifier = 0;
    std::uint32_t windowID = 0;
    // The retry controller's generation when it was set.
    std::int64_t generation = 0;

    bool operator==(const ActivatingWindow &) const = default;
};

QString toString(const ActivatingWindow &window);
void PrintTo(const ActivatingWindow &window, std::ostream *os);

} // namespace Vorazar
