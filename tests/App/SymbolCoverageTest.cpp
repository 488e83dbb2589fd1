#include "Features/Diagnostics/IssueDemoStatus.h"
#include "Features/DockPreviews/DockPreviewScrollState.h"
#include "Features/EdgeSnap/Settings/SnapZoneMapCaption.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/Onboarding/OnboardingFlow.h"
#include "Features/Onboarding/OnboardingLesson.h"
#include "Features/Onboarding/OnboardingSampleApp.h"
#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/FeatureWalkthroughContent.h"
#include "Features/Settings/SettingsSection.h"
#include "Features/SnapIsland/Views/SnapIslandView.h"
#include "Features/WindowSwitcher/Settings/SwitcherPriorityAppControl.h"
#include "Preferences/PermissionRequirement.h"
#include "Shared/EnumCases.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QImage>
#include <QMap>

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// Every symbol name the catalogs, sections and captions hand to the interface, read from them,
// with where it came from.
QMap<QString, QString> symbolsTheCatalogsName()
{
    QMap<QString, QString> names;
    const auto add = [&names](const QString &name, const QString &source) {
        if (!name.isEmpty())
            names.insert(name, source);
    };
    for (const SettingsSection section : allSettingsSections)
        add(icon(section), QStringLiteral("section ") + rawValue(section));
    for (const FeatureDescriptor &feature : FeatureCatalog::allFeatures())
        add(feature.systemImage, QStringLiteral("feature ") + feature.id);
    for (const OnboardingStep step : allOnboardingSteps)
        add(systemImage(step), QStringLiteral("guide chapter ") + storageName(step));
    for (int kind = 0; kind <= int(OnboardingTask::Kind::dragAcrossDisplays); ++kind) {
        if (const auto gesture = OnboardingTask::of(OnboardingTask::Kind(kind)).gestureSymbol())
            add(*gesture, QStringLiteral("guide gesture %1").arg(kind));
    }
    for (const OnboardingSampleApp app : allOnboardingSampleApps)
        add(systemImage(app), QStringLiteral("sample app"));
    for (const PermissionRequirement requirement : allPermissionRequirements)
        add(systemImage(requirement), QStringLiteral("permission"));
    for (const auto state : enumCases<EdgeSnapPlaygroundCaptionState, 3>())
        add(systemImage(state), QStringLiteral("zone map caption"));
    for (const IssueDemoStatus status : allIssueDemoStatuses)
        add(IssueDemoMenuPresentation(status, 0).systemImage, QStringLiteral("issue demo ") + toString(status));
    for (const DockPreviewScrollDirection direction : allDockPreviewScrollDirections)
        add(systemImage(direction), QStringLiteral("panel preview paging"));
    for (const auto control : {SwitcherPriorityAppControl::add, SwitcherPriorityAppControl::remove})
        add(systemImage(control), QStringLiteral("priority apps"));
    for (const MissionControlLegendLine &line : missionControlLegend())
        add(line.symbol, QStringLiteral("Mission Control legend"));
    // Layouts and tilings are drawn as frames; the other actions as their symbols.
    for (const WindowAction action : allWindowActions) {
        if (!hasFixedWindowFrame(action) && !isWindowTiling(action))
            add(systemImage(action), QStringLiteral("action ") + toString(action));
    }
    add(SnapIslandView::headerSymbol(), QStringLiteral("island header"));
    return names;
}

TEST(SymbolCoverageTest, EverySymbolACatalogNamesHasADrawingOfOurOwn)
{
    const QMap<QString, QString> names = symbolsTheCatalogsName();
    ASSERT_GT(names.size(), 30);
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        SCOPED_TRACE((it.key() + QStringLiteral(" (") + it.value() + u')').toStdString());
        // The desktop's icon theme may lack any name: ours must draw it, never the question mark.
        EXPECT_TRUE(SymbolGlyph::hasDrawing(it.key()));
    }
    EXPECT_FALSE(SymbolGlyph::hasDrawing(QStringLiteral("no.such.symbol")));
}

TEST(SymbolCoverageTest, TheAltGestureIsAKeyCapNotTheOptionSign)
{
    // A framed "Alt": ink along the cap's top and bottom edges and across its middle, where the
    // old sign's switch had only a diagonal stroke and nothing above or below.
    const QImage image = SymbolGlyph::draw(QStringLiteral("option"), 48, Qt::black).toImage();
    int inked = 0;
    for (int x = 8; x < 40; ++x)
        inked += qAlpha(image.pixel(x, 24)) > 0;
    EXPECT_GT(inked, 4) << "the key's name crosses the middle row";
    EXPECT_GT(qAlpha(image.pixel(24, 9)), 0) << "the cap's top edge";
    EXPECT_GT(qAlpha(image.pixel(24, 39)), 0) << "the cap's bottom edge";
}

} // namespace
} // namespace Vorazar
