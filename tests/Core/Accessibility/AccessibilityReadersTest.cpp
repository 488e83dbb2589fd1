/*
 * Checks the readers for accessibility attributes with scripted answers: when a failed read may be
 * replaced by another, how a batch read breaks down into single reads, how the focused window is
 * searched for, and how a messaging timeout is put back. The readers take callables, which the
 * tests supply as SingleReads or lambdas. SingleReads goes in through std::ref, because a copy
 * would keep the list of asked names to itself.
 */
#include "Core/Accessibility/AccessibilityReaders.h"
#include "Platform/AXNames.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace Vorazar;
using Platform::AXError;
using Platform::AXValue;
namespace AXName = Platform::AXName;

namespace {

// Kept by hand: a code added to AXError is tested by the loop below once it is also listed here.
const AXError allErrors[] = {
    AXError::success,
    AXError::failure,
    AXError::illegalArgument,
    AXError::invalidUIElement,
    AXError::cannotComplete,
    AXError::attributeUnsupported,
    AXError::actionUnsupported,
    AXError::notImplemented,
    AXError::apiDisabled,
    AXError::noValue,
    AXError::parameterizedAttributeUnsupported,
};

// States the rule a second time, apart from allowsFallback(), so that the test compares two
// sources. Success is among the four because a read can succeed and still bring no usable value.
bool fallbackExpected(AXError error)
{
    return error == AXError::success || error == AXError::attributeUnsupported || error == AXError::notImplemented
        || error == AXError::noValue;
}

TEST(AccessibilityReadRecoveryTest, OnlySuccessAndAbsentAttributesAllowFallback)
{
    for (AXError error : allErrors) {
        SCOPED_TRACE(toString(error).toStdString());
        EXPECT_EQ(AccessibilityReadRecovery::allowsFallback(error), fallbackExpected(error));
    }
}

// Single reads answered from a table; every read is counted.
struct SingleReads {
    QHash<QString, Platform::AXReadResult> answers;
    QStringList asked;

    Platform::AXReadResult operator()(const QString &name)
    {
        asked << name;
        // A name without an entry counts as unsupported, which lets a reader go on to its next
        // choice; cases need to list just the names that matter.
        return answers.value(name, {AXError::attributeUnsupported, std::nullopt});
    }
};

TEST(AccessibilityAttributeBatchReaderTest, FallsBackPerNameWithPlaceholders)
{
    const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    SingleReads singles;
    singles.answers = {
        {QStringLiteral("A"), {AXError::success, AXValue(QStringLiteral("a"))}},
        {QStringLiteral("B"), {AXError::success, std::nullopt}},
        {QStringLiteral("C"), {AXError::noValue, std::nullopt}},
        {QStringLiteral("D"), {AXError::notImplemented, std::nullopt}},
    };
    // The batch fails with a code that permits fallback, so the four names are read one at a time.
    // Success without a value, noValue and notImplemented become AXNull, which keeps the result as
    // long as the name list and in step with it.
    auto result = AccessibilityAttributeBatchReader::read(
        names,
        [] {
            return Platform::AXBatchResult{AXError::attributeUnsupported, std::nullopt};
        },
        std::ref(singles));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result,
              (QList<AXValue>{QStringLiteral("a"), Platform::AXNull{}, Platform::AXNull{}, Platform::AXNull{}}));
    EXPECT_EQ(singles.asked, names);
}

TEST(AccessibilityAttributeBatchReaderTest, OtherSingleErrorAbandonsAndBadBatchIsNotRetried)
{
    const QStringList names{QStringLiteral("A"), QStringLiteral("B")};
    SingleReads singles;
    // B has no entry because it must not be asked: cannotComplete on A gives up the whole read.
    singles.answers = {{QStringLiteral("A"), {AXError::cannotComplete, std::nullopt}}};
    // A batch of the wrong length counts as an unusable success and falls back.
    EXPECT_FALSE(AccessibilityAttributeBatchReader::read(
        names,
        [] {
            return Platform::AXBatchResult{AXError::success, QList<AXValue>{true}};
        },
        std::ref(singles)));
    EXPECT_EQ(singles.asked, QStringList{QStringLiteral("A")});

    singles.asked.clear();
    EXPECT_FALSE(AccessibilityAttributeBatchReader::read(
        names,
        [] {
            return Platform::AXBatchResult{AXError::invalidUIElement, std::nullopt};
        },
        std::ref(singles)));
    EXPECT_TRUE(singles.asked.isEmpty());
}

TEST(AccessibilityFocusedWindowReaderTest, TriesNamesInOrder)
{
    const Platform::AXElement focused{7}, main{8}, inner{9}, containingWindow{10};
    struct Case {
        const char *name;
        QHash<QString, Platform::AXReadResult> answers;
        std::optional<Platform::AXElement> expected;
        QStringList asked;
    };
    const QString fw = AXName::focusedWindow, mw = AXName::mainWindow, fe = AXName::focusedUIElement;
    // The cannotComplete case still lists a main window, so a search that went on would return 8
    // instead of nothing.
    const Case cases[] = {
        {"focused window", {{fw, {AXError::success, AXValue(focused)}}}, focused, {fw}},
        {"unsupported focused window uses the main window",
         {{fw, {AXError::attributeUnsupported, std::nullopt}}, {mw, {AXError::success, AXValue(main)}}},
         main,
         {fw, mw}},
        {"cannot complete stops at once",
         {{fw, {AXError::cannotComplete, std::nullopt}}, {mw, {AXError::success, AXValue(main)}}},
         std::nullopt,
         {fw}},
        {"a value that is not an element passes on",
         {{fw, {AXError::success, AXValue(QStringLiteral("x"))}},
          {mw, {AXError::success, std::nullopt}},
          {fe, {AXError::success, AXValue(inner)}}},
         containingWindow,
         {fw, mw, fe}},
        {"nothing anywhere",
         {{fw, {AXError::noValue, std::nullopt}}, {mw, {AXError::noValue, std::nullopt}}},
         std::nullopt,
         {fw, mw, fe}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SingleReads singles;
        singles.answers = c.answers;
        std::optional<Platform::AXElement> askedToContain;
        // Answers with window 10 whatever it is given, so a result of 10 shows that the search
        // came through the focused element.
        const auto result = AccessibilityFocusedWindowReader::read(std::ref(singles), [&](Platform::AXElement e) {
            askedToContain = e;
            return std::optional(containingWindow);
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(singles.asked, c.asked);
        if (c.expected == containingWindow) {
            EXPECT_EQ(askedToContain, inner);
        }
    }
}

TEST(AccessibilityMessagingTimeoutTest, RestoresTheDefaultAfterTheBody)
{
    QList<float> set;
    const std::function<AXError(Platform::AXElement, float)> setter = [&](Platform::AXElement, float seconds) {
        set << seconds;
        return AXError::success;
    };
    // The check inside the body sees 0.25 alone, so the timeout is set before the body runs; the 0
    // that follows puts the default back. The body's own result, 42, is passed through.
    const int result = AccessibilityMessagingTimeout::perform(Platform::AXElement{3}, 0.25f, setter, [&] {
        EXPECT_EQ(set, QList<float>{0.25f});
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(set, (QList<float>{0.25f, 0.0f}));
}

} // namespace
