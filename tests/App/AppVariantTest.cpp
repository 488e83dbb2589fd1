/*
 * Runs a table of bundle identifiers, with and without the forced flag, through
 * AppVariant::running and compares the development flag, support folder name and identifier of the
 * result.
 */
#include "App/AppVariant.h"

#include "Shared/AppVersion.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

TEST(AppVariant, OnlyTheDevelopmentIdentifierIsTheDevelopmentCopy)
{
    // The match is exact: a longer suffix (Dev2) and a lower-case spelling both give the installed
    // variant. The forced flag wins over an installed or absent identifier.
    const struct {
        std::optional<QString> identifier;
        bool forced;
        bool development;
    } cases[] = {
        {QStringLiteral("app.vorazar.Vorazar.Dev"), false, true},
        {QStringLiteral("app.vorazar.Vorazar"), false, false},
        {QStringLiteral("app.vorazar.Vorazar.Dev2"), false, false},
        {QStringLiteral("app.vorazar.vorazar.dev"), false, false},
        {std::nullopt, false, false}, // a test host
        {std::nullopt, true, true}, // --development
        {QStringLiteral("app.vorazar.Vorazar"), true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier.value_or(QStringLiteral("(none)")).toStdString() + (c.forced ? " forced" : ""));
        AppBundleInfo info;
        info.bundleIdentifier = c.identifier;
        const AppVariant variant = AppVariant::running(info, c.forced);
        EXPECT_EQ(variant.isDevelopment, c.development);
        EXPECT_EQ(variant.applicationSupportName(), c.development ? u"Vorazar Dev" : u"Vorazar");
        // The variant answers with one of two fixed identifiers, so app.vorazar.Vorazar.Dev2 comes
        // back as app.vorazar.Vorazar.
        EXPECT_EQ(variant.bundleIdentifier(), c.development ? u"app.vorazar.Vorazar.Dev" : u"app.vorazar.Vorazar");
    }
}

} // namespace
} // namespace Vorazar
