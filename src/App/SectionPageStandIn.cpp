/*
 * Builds a settings page from the shared page frame plus a single column of views. A section is
 * first turned into frame options, which the base class needs before the column exists. The public
 * constructor makes the content widget and delegates to the private one, so that the frame and the
 * column work on the same widget. The column ends in a stretch that keeps the views at the top,
 * and later additions rely on that stretch staying last.
 */
#include "App/SectionPageStandIn.h"

#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/Views/WindowSpacingSettings.h"
#include "Preferences/PreferencesStore.h"

#include <QVBoxLayout>

namespace Vorazar {

namespace {

bool showsWindowSpacing(SettingsSection section)
{
    return section == SettingsSection::layouts || FeatureCatalog::sectionsDisplayingSharedTuning().contains(section);
}

SettingsPage::Options frameOptions(SettingsSection section, PreferencesStore &preferences, bool userGrantsPermissions)
{
    SettingsPage::Options options;
    options.title = title(section);
    options.symbol = icon(section);
    options.summary = summary(section, userGrantsPermissions);
    if (const auto descriptor = feature(section)) {
        // Copied out because the descriptor ends with this block while the binding's two functions
        // go on using the key. They hold the store by reference, so it has to outlive the page.
        const BooleanSetting key = descriptor->keyPath;
        options.isEnabled =
            SettingsBinding<bool>{[&preferences, key] { return preferences.setting(key).value(); },
                                  [&preferences, key](const bool &on) { preferences.setting(key) = on; }};
    }
    options.availability = productFeature(section);
    return options;
}

} // namespace

SectionPageStandIn::SectionPageStandIn(SettingsSection section, Services services,
                                       const SettingsEnvironment &environment, QWidget *parent)
    : SectionPageStandIn(section, services, environment, new QWidget, parent)
{
}

SectionPageStandIn::SectionPageStandIn(SettingsSection section, Services services,
                                       const SettingsEnvironment &environment, QWidget *content, QWidget *parent)
    : SettingsPage(services.host, environment,
                   frameOptions(section, services.preferences, services.userGrantsPermissions), content, parent)
    , m_section(section)
{
    setObjectName(QStringLiteral("SectionPageStandIn"));
    m_column = new QVBoxLayout(content);
    auto *column = m_column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    if (showsWindowSpacing(section)) {
        m_spacing = new WindowSpacingSettings(services.preferences, services.scheduler, environment);
        column->addWidget(m_spacing);
    }
    column->addStretch(1);
}

void SectionPageStandIn::addContent(QWidget *view)
{
    // With the spacing view and the stretch the count is 2, so the first added view goes in at
    // index 1 and the next at 2, which keeps the order of the calls.
    m_column->insertWidget(m_column->count() - 1, view); // above the closing stretch
}

} // namespace Vorazar
