/*
 * Checks the order of the onboarding chapters and the rules for moving through them.
 * OnboardingFlowState holds the current step and is built from a starting step, whether there are
 * several displays and whether the platform has an access chapter; the last two decide what
 * chapters() lists and where a remembered step resumes. Both advance, which goes one chapter on,
 * and jump, which goes to a chosen one, take the current permissions and return whether the step
 * changed. When they refuse, the step stays where it was.
 */
#include "Features/Onboarding/OnboardingFlow.h"
#include "Features/Onboarding/OnboardingLesson.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The first flag is accessibility, which the lessons need. The second may be missing without
// holding the guide back once it stands at the access chapter.
constexpr PermissionSnapshot flowNothingGranted{false, false};
constexpr PermissionSnapshot flowAccessibilityOnly{true, false};
constexpr PermissionSnapshot flowEverythingGranted{true, true};

} // namespace

TEST(OnboardingFlowTest, StorageNamesMatchExactly)
{
    // Both encodings have to lead back to the same step, or a remembered chapter would resume
    // somewhere else.
    for (OnboardingStep step : allOnboardingSteps) {
        EXPECT_EQ(onboardingStepFromStorageName(storageName(step)), step);
        EXPECT_EQ(onboardingStepFromRawValue(int(step)), step);
    }
    EXPECT_EQ(onboardingStepFromStorageName(u"edgeSnap"), OnboardingStep::edgeSnap);
    // Different case, an empty name and a trailing space each make a name unknown. Unknown names
    // give no step instead of a close match, so the caller has to choose what to do.
    for (const char16_t *name : {u"EdgeSnap", u"", u"displays "})
        EXPECT_EQ(onboardingStepFromStorageName(name), std::nullopt) << QString::fromUtf16(name).toStdString();
    // There are nine steps, the eight chapters of a single display and the displays chapter, so 9
    // and -1 test both ends of the range.
    EXPECT_EQ(onboardingStepFromRawValue(9), std::nullopt);
    EXPECT_EQ(onboardingStepFromRawValue(-1), std::nullopt);
    EXPECT_EQ(systemImage(OnboardingStep::welcome), "sparkles");
    EXPECT_EQ(label(OnboardingStep::finale), "Ready");
}

TEST(OnboardingFlowTest, LessonsAreTheSixPracticeChapters)
{
    for (OnboardingStep step : allOnboardingSteps) {
        // The two mappings have to undo each other: a step without a lesson gives nullopt, and a
        // lesson found leads back to the step it came from.
        const auto found = lesson(step);
        EXPECT_EQ(isLesson(step), found.has_value()) << storageName(step).toStdString();
        if (found) {
            // Qualified because the loop variable hides the function of the same name.
            EXPECT_EQ(Vorazar::step(*found), step);
        }
    }
    EXPECT_FALSE(isLesson(OnboardingStep::welcome));
    EXPECT_FALSE(isLesson(OnboardingStep::permissions));
    EXPECT_FALSE(isLesson(OnboardingStep::finale));
}

TEST(OnboardingFlowTest, AdvanceWalksTheChaptersAndSkipsDisplaysOnOneDisplay)
{
    for (bool multiple : {false, true}) {
        OnboardingFlowState flow{OnboardingStep::keyboard, multiple};
        QList<OnboardingStep> visited{flow.step};
        // Ends because advance returns false at the finale; were it to return true there, this
        // loop would not stop.
        while (flow.advance(flowEverythingGranted))
            visited.append(flow.step);
        // The walk starts at the keyboard, the third chapter, so mid(2) drops the welcome and the
        // access chapter from the expected list.
        EXPECT_EQ(visited, flow.chapters().mid(2)) << multiple;
        EXPECT_EQ(flow.step, OnboardingStep::finale);
        EXPECT_EQ(flow.chapters().contains(OnboardingStep::displays), multiple);
    }
    // With one display there is no such chapter, so the constructor resumes a remembered one at
    // the finale instead of standing on a step that chapters() does not list.
    EXPECT_EQ(OnboardingFlowState(OnboardingStep::displays, false).step, OnboardingStep::finale);
    EXPECT_EQ(OnboardingFlowState(OnboardingStep::displays, true).step, OnboardingStep::displays);
    OnboardingFlowState single{OnboardingStep::tiling, false};
    EXPECT_EQ(single.chapters().size(), 8);
    EXPECT_FALSE(single.jump(OnboardingStep::displays, flowEverythingGranted));
    EXPECT_TRUE(single.advance(flowEverythingGranted));
    EXPECT_EQ(single.step, OnboardingStep::finale);
}

TEST(OnboardingFlowTest, PermissionsDecideTheWelcomeAndTheAccessChapter)
{
    // From the welcome, one missing permission is enough to lead to the access chapter, and a full
    // grant skips it. Once there, accessibility alone is enough to go on.
    const struct {
        OnboardingStep from;
        PermissionSnapshot snapshot;
        bool moves;
        OnboardingStep to;
    } cases[] = {
        {OnboardingStep::welcome, flowEverythingGranted, true, OnboardingStep::keyboard},
        {OnboardingStep::welcome, flowAccessibilityOnly, true, OnboardingStep::permissions},
        {OnboardingStep::welcome, flowNothingGranted, true, OnboardingStep::permissions},
        {OnboardingStep::permissions, flowNothingGranted, false, OnboardingStep::permissions},
        {OnboardingStep::permissions, flowAccessibilityOnly, true, OnboardingStep::keyboard},
        {OnboardingStep::finale, flowEverythingGranted, false, OnboardingStep::finale},
    };
    for (const auto &c : cases) {
        OnboardingFlowState flow{c.from, true};
        EXPECT_EQ(flow.advance(c.snapshot), c.moves) << storageName(c.from).toStdString();
        EXPECT_EQ(flow.step, c.to);
    }
}

TEST(OnboardingFlowTest, JumpsNeedAccessibilityBeyondTheAccessChapter)
{
    // The target decides and not the start: without any grant the two opening chapters can still
    // be reached from tiling. A jump to the step already shown is refused with everything granted,
    // so false does not always mean a missing permission.
    const struct {
        OnboardingStep from;
        OnboardingStep target;
        PermissionSnapshot snapshot;
        bool moves;
    } cases[] = {
        {OnboardingStep::permissions, OnboardingStep::finale, flowNothingGranted, false},
        {OnboardingStep::permissions, OnboardingStep::keyboard, flowNothingGranted, false},
        {OnboardingStep::tiling, OnboardingStep::welcome, flowNothingGranted, true},
        {OnboardingStep::tiling, OnboardingStep::permissions, flowNothingGranted, true},
        {OnboardingStep::welcome, OnboardingStep::snapIsland, flowAccessibilityOnly, true},
        {OnboardingStep::switcher, OnboardingStep::switcher, flowEverythingGranted, false},
    };
    for (const auto &c : cases) {
        OnboardingFlowState flow{c.from, true};
        EXPECT_EQ(flow.jump(c.target, c.snapshot), c.moves) << storageName(c.target).toStdString();
        EXPECT_EQ(flow.step, c.moves ? c.target : c.from);
    }
}

TEST(OnboardingFlowTest, WithoutAnAccessChapterTheGuideNeverShowsOrReturnsToIt)
{
    // Where the platform decides both permissions (X11), a capture the server cannot give is no
    // reason for a chapter that asks for it.
    OnboardingFlowState flow{OnboardingStep::welcome, false, false};
    EXPECT_FALSE(flow.chapters().contains(OnboardingStep::permissions));
    EXPECT_EQ(flow.chapters().first(), OnboardingStep::welcome);
    EXPECT_TRUE(flow.advance(flowAccessibilityOnly));
    EXPECT_EQ(flow.step, OnboardingStep::keyboard);
    EXPECT_FALSE(flow.jump(OnboardingStep::permissions, flowAccessibilityOnly));
    // A chapter remembered from a desktop that had one resumes at the first lesson.
    EXPECT_EQ(OnboardingFlowState(OnboardingStep::permissions, true, false).step, OnboardingStep::keyboard);
    // Left out, the last argument means that there is an access chapter, so the remembered step is
    // kept.
    EXPECT_EQ(OnboardingFlowState(OnboardingStep::permissions, true).step, OnboardingStep::permissions);
}
