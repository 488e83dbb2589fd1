#include "Core/Windows/Tiling/WindowTilingHandoffMode.h"

#include <gtest/gtest.h>

using namespace Vorazar;

// A carried stage wins over a reusable preparation; only a live tiling with neither makes the
// request wait behind it.
TEST(WindowTilingHandoffModeTest, ARequestCarriesReusesOrWaitsBehindTheLiveTiling)
{
    // Local: another test of the same build unit names its own Mode.
    using Mode = WindowTilingHandoffMode::Mode;
    const struct {
        bool tilingRuns;
        bool carried;
        bool survivorReservation;
        bool reusable;
        Mode mode;
        const char *name;
    } cases[] = {
        {false, false, false, false, Mode::freshCapture, "fresh_capture"},
        {true, false, false, false, Mode::drainedRebuild, "drained_rebuild"},
        {true, true, false, true, Mode::exactRetarget, "exact_retarget"},
        {true, true, true, false, Mode::survivorRetarget, "survivor_retarget"},
        {true, false, false, true, Mode::preparationReuse, "preparation_reuse"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Mode mode = WindowTilingHandoffMode::mode(c.tilingRuns, c.carried, c.survivorReservation, c.reusable);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(WindowTilingHandoffMode::name(mode), QString::fromLatin1(c.name));
    }
}
