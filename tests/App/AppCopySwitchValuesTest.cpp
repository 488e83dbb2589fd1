/*
 * Pins down the pure decisions behind moving between the installed copy and the development copy:
 * whether the copy being left may quit by itself, which bundle identifier the switch aims at, and
 * which stored settings may pass to the development copy. The functions are static and are called
 * with plain values, so no running application, lock or clock takes part.
 */
#include "App/AppHandoffPolicy.h"
#include "App/AppVariant.h"
#include "App/AppVariantCoordinator.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

TEST(AppHandoffPolicy, OnlyAnUncoordinatedSwitchQuitsByItselfOnceTheOtherHasLaunched)
{
    EXPECT_TRUE(AppHandoffPolicy::sourceMayQuit(false, true));
    EXPECT_FALSE(AppHandoffPolicy::sourceMayQuit(false, false));
    EXPECT_FALSE(AppHandoffPolicy::sourceMayQuit(true, true));
    EXPECT_FALSE(AppHandoffPolicy::sourceMayQuit(true, false));
}

TEST(AppVariantCoordinatorSwitch, ExpectedIdentifier)
{
    // The first flag tells whether the running copy is the development one. With no target passed,
    // the answer is the opposite copy.
    EXPECT_EQ(AppVariantCoordinator::targetBundleIdentifier(true, false), u"app.vorazar.Vorazar");
    EXPECT_EQ(AppVariantCoordinator::targetBundleIdentifier(false, false), u"app.vorazar.Vorazar.Dev");
    // A passed target must be a development copy, from either copy.
    EXPECT_EQ(AppVariantCoordinator::targetBundleIdentifier(true, true), u"app.vorazar.Vorazar.Dev");
    EXPECT_EQ(AppVariantCoordinator::targetBundleIdentifier(false, true), u"app.vorazar.Vorazar.Dev");
}

TEST(AppVariantDevelopmentSettings, DropsTheUpdaterToolkitAndCopyOwnKeysAndKeepsTheRest)
{
    const QVariantMap kept{
        {QStringLiteral("snapGap"), 12.5},
        {QStringLiteral("masterEnabled"), false},
        {QStringLiteral("shortcuts"), QByteArray("{\"a\":1}")},
        {QStringLiteral("uFooLowercase"), 1}, // the prefixes are case-sensitive
        {QStringLiteral("nsLike"), 2},
        {QStringLiteral("launchAtLoginExtra"), 3}, // only exact names are dropped
        {QStringLiteral("AnalyticsEnabled"), 4},
    };
    // Starting from the kept map makes the equality below work both ways: a dropped key that
    // survives or a kept one that is lost fails it.
    QVariantMap installed = kept;
    for (const char *key :
         {"UFLastCheck", "UF", "NSWindowFrame", "NS", "launchAtLogin", "updateChannel", "analyticsEnabled",
          "analyticsDiagnosticsEnabled", "analyticsDiscardRequired", "analyticsOnboardingCompletionPending",
          "onboardingResumeChapter", "onboardingReturnsToSettings"})
        installed.insert(QString::fromLatin1(key), true);
    EXPECT_EQ(AppVariant::developmentSettings(installed), kept);
    EXPECT_TRUE(AppVariant::developmentSettings({}).isEmpty());
}

} // namespace
} // namespace Vorazar
