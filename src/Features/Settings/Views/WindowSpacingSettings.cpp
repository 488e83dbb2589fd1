/*
 * Shows the window gap on a tiled preview above the slider that edits it. The slider reads and
 * writes the snapGap preference directly, while its preview callback keeps the dragged gap in
 * m_previewGap; shownGap picks between the two for the preview.
 */
#include "Features/Settings/Views/WindowSpacingSettings.h"

#include "Features/Layouts/Views/DisplayPreview.h"
#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/TuningSlider.h"
#include "Preferences/PreferencesStore.h"

namespace Vorazar {

WindowSpacingSettings::WindowSpacingSettings(PreferencesStore &preferences, Scheduler &scheduler,
                                             const SettingsEnvironment &environment, QWidget *parent)
    : SettingsGroup(QStringLiteral("Window spacing"), environment, parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("WindowSpacingSettings"));
    m_preview = new DisplayPreview(scheduler, DisplayPreview::tiling(WindowTilingArrangement::grid, 4),
                                   m_preferences.snapGap.value(), previewHeight);
    m_preview->setFixedHeight(static_cast<int>(previewHeight));
    addRow(m_preview);
    m_slider = new TuningSlider(
        FeatureCatalog::spacing(),
        {[&preferences] { return preferences.snapGap.value(); },
         [&preferences](const double &gap) { preferences.snapGap = gap; }},
        [this](std::optional<double> gap) {
            // No value means the drag is over. The slider stores the gap before it reports this,
            // so the preview goes straight to the new gap without showing the old one.
            m_previewGap = gap;
            m_preview->setGap(shownGap());
        },
        environment);
    settingsAnchor(*m_slider, FeatureCatalog::spacing().title);
    addRow(m_slider);
}

// A refresh in the middle of a drag keeps the dragged gap on display.
void WindowSpacingSettings::refresh() { m_preview->setGap(shownGap()); }

double WindowSpacingSettings::shownGap() const { return m_previewGap.value_or(m_preferences.snapGap.value()); }

} // namespace Vorazar
