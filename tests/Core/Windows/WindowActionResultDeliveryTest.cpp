/*
 * Checks that a result delivery calls its completion once at most and then lets go of it, and that
 * the live backend asks its sources again on each call instead of keeping an earlier answer.
 */
#include "Core/Windows/WindowActionResultDelivery.h"
#include "Core/Windows/WindowInteractionBackend.h"
#include "Platform/Sim/SimDesktop.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Vorazar;

namespace {

TEST(WindowActionResultDeliveryTest, DeliversTheFirstResultOnlyAndDropsTheCompletion)
{
    QList<bool> delivered;
    WindowActionResultDelivery immediate([&delivered](bool result) { delivered << result; });
    // Without deferResult() the submission's result is delivered at once, and the later
    // finish(false) is dropped.
    immediate.finishSubmission(true);
    immediate.finish(false);
    EXPECT_EQ(delivered, QList<bool>{true});

    delivered.clear();
    // The completion captures a copy of this pointer, so the count falls back to 1 once the
    // completion is destroyed.
    auto held = std::make_shared<int>(0);
    WindowActionResultDelivery deferred([&delivered, held](bool result) { delivered << result; });
    deferred.deferResult();
    deferred.finishSubmission(true); // the command finishes later
    EXPECT_TRUE(delivered.isEmpty());
    deferred.finish(false);
    deferred.finish(true);
    EXPECT_EQ(delivered, QList<bool>{false});
    EXPECT_TRUE(deferred.isFinished());
    EXPECT_EQ(held.use_count(), 1); // the completion was let go

    // A delivery with no completion has nothing to call but must still become finished.
    WindowActionResultDelivery silent(nullptr);
    silent.finishSubmission(true);
    EXPECT_TRUE(silent.isFinished());
}

TEST(WindowInteractionBackendTest, TheLiveBackendAsksEachTimeAndReplacesNoStep)
{
    SimDesktop desktop;
    bool reduceMotion = false;
    auto backend = WindowInteractionBackend::live(
        desktop.accessibility(), [] { return true; }, [&reduceMotion] { return reduceMotion; });
    EXPECT_TRUE(backend.accessibilityGranted());
    EXPECT_TRUE(backend.screenRecordingGranted());
    EXPECT_FALSE(backend.reduceMotion());
    desktop.setAccessibilityTrusted(false);
    reduceMotion = true;
    EXPECT_FALSE(backend.accessibilityGranted());
    EXPECT_TRUE(backend.reduceMotion());
    EXPECT_FALSE(backend.hasHooks());

    // Replacing a single step is enough for hasHooks().
    backend.raise = [](Platform::AXElement) { return Platform::AXError::success; };
    EXPECT_TRUE(backend.hasHooks());
}

} // namespace
