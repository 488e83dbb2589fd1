// Remote kill switches and sidebar flags through the real flag service and flag client.

#include "App/AppControllerFixture.h"
#include "Features/Analytics/AnalyticsFeatureFlagService.h"
#include "Features/Analytics/InMemoryProductAnalyticsSdk.h"
#include "Features/Analytics/PostHogFeatureFlagClient.h"

#include <QCoreApplication>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class AppControllerRemoteFlagsTest : public AppControllerFixture {
protected:
    AppControllerRemoteFlagsTest()
    {
        // The pointer is set in the constructor, before a test body first asks for the controller.
        analytics->flags = &flags;
        store([](PreferencesStore &preferences) {
            preferences.hasCompletedOnboarding = true;
            preferences.analyticsEnabled = true;
        });
    }
    ~AppControllerRemoteFlagsTest() override
    {
        // The destructor body runs while flags is still alive. Clearing the pointer here keeps the
        // base fixture, which outlives this class's members, from holding the address of a
        // destroyed service.
        flags.deactivate();
        analytics->flags = nullptr;
    }

    static ProductAnalyticsFlagResult result(const QString &key, bool enabled,
                                             std::optional<QString> variant = std::nullopt)
    {
        return {key, enabled, std::move(variant), std::nullopt};
    }

    InMemoryProductAnalyticsSdk sdk;
    QList<AnalyticsFlagExposure> exposures;
    // Declared after sdk and exposures, because the client refers to the first and the callback
    // appends to the second; destruction in reverse order keeps both alive for as long as the
    // service exists.
    AnalyticsFeatureFlagService flags{std::make_unique<PostHogFeatureFlagClient>(sdk), scheduler, 15,
                                      [this](const AnalyticsFlagExposure &exposure) { exposures.append(exposure); }};
    const AnalyticsFlagEvaluationContext context{QStringLiteral("1.0"), QStringLiteral("7"), QStringLiteral("release")};
};

TEST_F(AppControllerRemoteFlagsTest, StoredFlagsSwitchFeaturesAndSectionsBeforeTheFirstLoad)
{
    // The results are in place before activation, so they can count while the state is still
    // loading. Edge Snap is off by a Boolean, layouts carries a variant, and the Snap Island entry
    // uses the sidebar key, so it hides a section without disabling the feature.
    sdk.setFlagResults(QList{result(flagKey(ProductFeature::edgeSnap), false),
                             result(flagKey(ProductFeature::layouts), false, QStringLiteral("beta")),
                             result(flagKey(ProductFeature::tiling), true),
                             result(sidebarFlagKey(ProductFeature::snapIsland), false)});
    // The controller exists before the flags are activated, so it has to follow the change and
    // cannot rely on values read at construction.
    auto &app = controller();
    flags.activate(context);

    EXPECT_EQ(flags.state.value(), AnalyticsFeatureFlagState::loading());
    // The braces list the disabled features, so an empty value, as compared further down, means
    // that everything is available.
    const ProductFeatureAvailability noEdgeSnap{{ProductFeature::edgeSnap}};
    EXPECT_EQ(app.featureAvailability.value(), noEdgeSnap); // a variant leaves layouts on
    EXPECT_EQ(mouse->availability, noEdgeSnap);
    EXPECT_FALSE(app.featureSidebarVisibility.value().isVisible(ProductFeature::snapIsland));
    EXPECT_TRUE(app.featureSidebarVisibility.value().isVisible(ProductFeature::edgeSnap));

    // Only a use of a feature whose own flag holds a Boolean is reported.
    mouse->usage(ProductFeature::edgeSnap); // switched off
    hotKeys->usage(ProductFeature::layouts); // a variant: the fallback
    hotKeys->usage(ProductFeature::tiling);
    EXPECT_EQ(
        exposures,
        QList({AnalyticsFlagExposure{flagKey(ProductFeature::tiling), AnalyticsFeatureFlagValue::boolean(true)}}));

    // The first load without the switch turns Edge Snap back on.
    sdk.setFlagResults(QList<ProductAnalyticsFlagResult>());
    // No event loop runs in this test, so posted Qt events are sent by hand after each SDK step.
    // The state is ready only once the load has been delivered, and the empty result list then
    // brings back both Edge Snap and the Snap Island section.
    sdk.completeReload();
    QCoreApplication::sendPostedEvents();
    sdk.deliverLoad({false});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(flags.state.value(), AnalyticsFeatureFlagState::ready());
    EXPECT_EQ(app.featureAvailability.value(), ProductFeatureAvailability{});
    EXPECT_EQ(mouse->availability, ProductFeatureAvailability{});
    EXPECT_TRUE(app.featureSidebarVisibility.value().isVisible(ProductFeature::snapIsland));
}

} // namespace
