/*
 * Shows the latest performance measurements as rows of label and value, with a button that copies
 * the history as text. The diagnostics object drives the rows: its changed signal runs refresh(),
 * which rebuilds them only if their content differs. The button's title comes from m_feedback,
 * which reports changes through onChange.
 */
#include "Features/Settings/Views/SystemPerformanceSection.h"

#include "Features/Diagnostics/Monitors/SystemPerformanceDiagnostics.h"
#include "Features/Settings/Views/AnimationLogSection.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsRows.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace Vorazar {

const QString SystemPerformanceSection::footer = QStringLiteral(
    "Local CPU, memory, capture timing, and responsiveness measurements update every 5 seconds. App CPU can exceed "
    "100% across multiple cores. Recent history is bounded and included in issue recordings; screen recording is "
    "not required.");

// The scheduler is read from m_environment because the parameter has already been moved from, so
// that member must be declared before m_feedback.
SystemPerformanceSection::SystemPerformanceSection(Environment environment, const SettingsEnvironment &settings,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_settings(settings)
    , m_feedback(m_environment.scheduler)
{
    // Without a copy function from the caller, the clipboard function of the animation log is
    // used.
    if (!m_environment.copy)
        m_environment.copy = &AnimationLogSection::copyToClipboard;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *group = new SettingsGroup(SettingsGroup::Options{QStringLiteral("System performance"), footer, {}}, settings);
    group->setObjectName(QStringLiteral("systemPerformanceGroup"));
    layout->addWidget(group);

    auto *content = new QWidget;
    auto *lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    auto *rowArea = new QWidget;
    m_rowLayout = new QVBoxLayout(rowArea);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(rowArea);

    m_copyButton = new QPushButton;
    m_copyButton->setObjectName(QStringLiteral("copyPerformanceHistory"));
    connect(m_copyButton, &QPushButton::clicked, this, [this] { copyHistory(); });
    auto *buttonLine = new QHBoxLayout;
    buttonLine->addWidget(m_copyButton);
    buttonLine->addStretch(1);
    lines->addLayout(buttonLine);
    group->addRow(content);

    // Set after the button exists, because refreshButton() writes to it.
    m_feedback.onChange = [this] { refreshButton(); };
    connect(&m_environment.performance, &SystemPerformanceDiagnostics::changed, this, [this] { refresh(); });
    // Fills the rows and the button title now, without waiting for the first signal.
    refresh();
    refreshButton();
}

void SystemPerformanceSection::copyHistory()
{
    m_feedback.copy(m_environment.performance.copyText(), m_environment.copy);
}

void SystemPerformanceSection::refresh()
{
    const auto rows =
        systemPerformanceRows(m_environment.performance.latest(), m_environment.performance.lastStallMilliseconds());
    // Equal content keeps the existing widgets, so a new measurement with the same displayed
    // values costs no rebuild. The count confirms that the layout really holds those rows.
    if (rows == m_rows && m_rowLayout->count() == rows.size())
        return;
    m_rows = rows;
    while (QLayoutItem *item = m_rowLayout->takeAt(0)) {
        // This layout holds nothing but row widgets, so no nested layouts need emptying; the item
        // does not own its widget, hence the two deletions.
        delete item->widget();
        delete item;
    }
    for (const SystemPerformanceRow &row : std::as_const(m_rows))
        m_rowLayout->addWidget(new SettingsValueRow(row.label, row.value, m_settings));
}

void SystemPerformanceSection::refreshButton() { m_copyButton->setText(m_feedback.buttonTitle()); }

} // namespace Vorazar
