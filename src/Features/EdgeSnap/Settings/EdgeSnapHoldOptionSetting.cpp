/*
 * Builds the settings row for the option with two warnings stacked under it, and keeps their
 * visibility in step with the option and with what the system reports. Construction, showing and,
 * outside practice, the activation notification lead to readSystemTiling(), which stores fresh
 * answers and ends in refresh(). A change of the option takes a shorter path through the store
 * subscription, which reuses the stored answer without asking the system again.
 */
#include "Features/EdgeSnap/Settings/EdgeSnapHoldOptionSetting.h"

#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/NotificationCenter.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

const QColor holdOptionWarningOrange(255, 149, 0);

} // namespace

EdgeSnapHoldOptionSetting::EdgeSnapHoldOptionSetting(const FeatureOption &option, Services services,
                                                     const SettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_setting(option.keyPath)
    , m_environment(environment)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_picker = new FeatureOptionPicker(option, m_services.preferences, environment);
    column->addWidget(m_picker);

    auto *label = new SettingsLabel(
        QStringLiteral("The system also tiles with Alt"),
        QStringLiteral("While \u201CHold Alt key while dragging windows to tile\u201D is on in the desktop's settings, "
                       "Vorazar leaves Alt drags to the system. Turn it off to use these snap zones."),
        QStringLiteral("exclamationmark.triangle.fill"), environment, holdOptionWarningOrange);
    auto *open = new QPushButton(QStringLiteral("Open the Desktop's Settings"));
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_services.openDesktopSettings)
            m_services.openDesktopSettings();
    });
    m_warning = new SettingsControlRow(180, label, open);
    column->addWidget(m_warning);
    // Its label names the window manager and its setting once they are read.
    m_edgeTilingWarning = new QWidget;
    auto *edgeTilingColumn = new QVBoxLayout(m_edgeTilingWarning);
    edgeTilingColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_edgeTilingWarning);

    // Without this observer the answers are read at construction and on show.
    if (!m_services.inPractice && !m_services.didBecomeActive.isEmpty()) {
        m_activation =
            m_services.notifications.observe(m_services.didBecomeActive, [this](const auto &) { readSystemTiling(); });
    }
    // The callback judges the value it is handed; showsWarning() would read the store, which still
    // holds the old one at this point.
    m_optionChanges = m_services.preferences.setting(m_setting).subscribe(
        [this](const bool &on) { m_warning->setVisible(warns(on)); });
    readSystemTiling();
}

bool EdgeSnapHoldOptionSetting::warns(bool optionOn) const
{
    return !m_services.inPractice && optionOn && m_systemTilesOptionDrags;
}

bool EdgeSnapHoldOptionSetting::showsWarning() const
{
    return warns(m_services.preferences.setting(m_setting).value());
}

void EdgeSnapHoldOptionSetting::refresh()
{
    m_warning->setVisible(showsWarning());
    // This warning does not depend on the option's own value, unlike the first one.
    m_edgeTilingWarning->setVisible(!m_services.inPractice && m_edgeTiling && m_edgeTiling->enabled);
}

void EdgeSnapHoldOptionSetting::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    readSystemTiling();
}

void EdgeSnapHoldOptionSetting::readSystemTiling()
{
    // An unset function counts as "does not tile". Practice is not tested here because warns()
    // already rules it out.
    const bool tiles = m_services.systemTilesOptionDrags && m_services.systemTilesOptionDrags();
    if (tiles != m_systemTilesOptionDrags)
        m_systemTilesOptionDrags = tiles;
    const auto edgeTiling = !m_services.inPractice && m_services.windowManagerEdgeTiling
        ? m_services.windowManagerEdgeTiling()
        : std::nullopt;
    // The label is rebuilt when the answer differs, be it another manager, another setting or none
    // at all; an equal answer keeps the existing widget.
    if (edgeTiling != m_edgeTiling) {
        m_edgeTiling = edgeTiling;
        // Just the direct children are listed because deleting a label also deletes its own
        // children, and a recursive list would delete those twice. Deleted widgets leave the
        // layout by themselves, so it can take the new label.
        qDeleteAll(m_edgeTilingWarning->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        if (m_edgeTiling) {
            // The two-argument arg() fills both places in one pass, so a setting name that itself
            // contains "%2" stays as it is.
            m_edgeTilingWarning->layout()->addWidget(new SettingsLabel(
                QStringLiteral("%1 also tiles at the screen edges").arg(m_edgeTiling->windowManager),
                QStringLiteral("While \u201C%1\u201D is on, Vorazar leaves windows dropped at a screen edge to %2. "
                               "Turn it off to use these snap zones.")
                    .arg(m_edgeTiling->setting, m_edgeTiling->windowManager),
                QStringLiteral("exclamationmark.triangle.fill"), m_environment, holdOptionWarningOrange));
        }
    }
    refresh();
}

} // namespace Vorazar
