#pragma once

#include "Platform/X11/X11Connection.h"

#include "BenchAwait.h"
#include "BenchKeyboard.h"
#include "BenchRootWatch.h"

#include <xcb/xcb.h>

#include <QPoint>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace Vorazar {

// Seconds from the key press that completes a combination to the moment the root first shows
// the condition at the points: `held` goes down before, `cancel` (when given) is pressed and
// released after, then everything goes up. None when the screen never showed it. Keys go in
// through XTest on `x`; `keys` dispatches the benchmark's own events meanwhile.
inline std::optional<double> pressUntilShown(X11Connection &x, BenchKeyboard &keys, BenchRootWatch &watch,
                                             std::uint8_t held, std::uint8_t key, std::vector<QPoint> points,
                                             BenchRootWatch::Condition shown, std::uint8_t cancel = 0)
{
    const auto send = [&](std::uint8_t type, std::uint8_t code) {
        fakeKey(x.xcb(), type, code);
        x.flush();
    };
    send(XCB_KEY_PRESS, held);
    (void)x.sync();
    keys.spinUntil([] { return true; });
    watch.start(std::move(points), std::move(shown));
    const auto sent = BenchRootWatch::Clock::now();
    send(XCB_KEY_PRESS, key);
    pumpUntil([&] { return watch.isDone(); }, 6000);
    const auto shownAt = watch.finish();
    send(XCB_KEY_RELEASE, key);
    if (cancel) {
        send(XCB_KEY_PRESS, cancel);
        send(XCB_KEY_RELEASE, cancel);
    }
    send(XCB_KEY_RELEASE, held);
    (void)x.sync();
    if (!shownAt)
        return std::nullopt;
    return std::chrono::duration<double>(*shownAt - sent).count();
}

// Waits (pumping the application's events) until the points show the condition on the root.
inline bool awaitOnScreen(BenchRootWatch &watch, std::vector<QPoint> points, BenchRootWatch::Condition condition,
                          int milliseconds = 3000)
{
    watch.start(std::move(points), std::move(condition), std::chrono::milliseconds(milliseconds));
    pumpUntil([&] { return watch.isDone(); }, milliseconds + 1000);
    return watch.finish().has_value();
}

} // namespace Vorazar
