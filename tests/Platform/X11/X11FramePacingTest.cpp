#include "Platform/DisplayLink.h"
#include "Platform/X11/X11FramePacing.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Vorazar;

namespace {

// A second of refreshes at 60/s on the virtual clock: each refresh that finds the panel ready
// paints a frame, flushed `paint` seconds later and taken by the server `take` seconds after the
// flush (never, without one). The refreshes between two frames are the same all along.
TEST(X11FramePacingTest, AFrameStartsAtTheFirstRefreshAfterTheServerTookTheLast)
{
    struct Case {
        const char *what;
        double paint;
        std::optional<double> take;
        int refreshesPerFrame;
    };
    const Case cases[] = {
        {"taken well before the next refresh", 0.004, 0.002, 1},
        {"taken just before it", 0.008, 0.008, 1},
        {"taken just after it", 0.008, 0.010, 2},
        {"a slow server: two refreshes later", 0.004, 0.030, 3},
        {"never taken: the longest wait", 0.004, std::nullopt, 7},
    };
    for (const Case &c : cases) {
        VirtualScheduler scheduler;
        Platform::DisplayLink link(scheduler, 60);
        X11FramePacing pacing;
        int refresh = 0;
        std::vector<int> frames;
        link.start([&](Platform::DisplayRefresh) {
            ++refresh;
            if (!pacing.isReady(scheduler.uptime()))
                return;
            frames.push_back(refresh);
            scheduler.after(c.paint, [&] {
                pacing.flushed(scheduler.uptime());
                if (c.take)
                    scheduler.after(*c.take, [&] { pacing.taken(); });
            });
        });
        scheduler.advance(1);
        link.invalidate();
        ASSERT_GE(frames.size(), 8u) << c.what;
        for (std::size_t i = 1; i < frames.size(); ++i)
            EXPECT_EQ(frames[i] - frames[i - 1], c.refreshesPerFrame) << c.what << ", frame " << i;
    }
}

} // namespace
