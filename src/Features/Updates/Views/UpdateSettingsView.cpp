/*
 * Shows the update settings and the "Check for Updates" controls, and keeps them in step with the
 * update service. Changes made in a picker go straight to the service through its binding; the
 * service announces them, and a queued refresh() reads everything back. The view holds no setting
 * of its own: refresh() replaces both pickers with new ones built from the service's current
 * values. The menu item has no subscription and reads the service when its menu opens.
 */
#include "Features/Updates/Views/UpdateSettingsView.h"

#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Updates/AppUpdateService.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

// Published values are stored after their will-change signal, so views re-read a turn later.
Subscription refreshAfterChanges(AppUpdateService &updates, QObject *view, std::function<void()> refresh)
{
    QPointer<QObject> guard(view);
    // The guard is checked twice: here so that nothing is queued for a view that is gone, and
    // again when the call runs, as the view may be deleted in between.
    return updates.objectWillChange.connect([guard, refresh] {
        if (guard)
            QMetaObject::invokeMethod(
                guard,
                [guard, refresh] {
                    if (guard)
                        refresh();
                },
                Qt::QueuedConnection);
    });
}

// The values are the enum as int, the same form in which refresh() reads the current channel and
// casts the chosen one back. The behaviour choices below work the same way.
QList<SettingsChoice> channelChoices()
{
    return {
        {QVariant::fromValue(int(UpdateChannel::stable)), QStringLiteral("Stable"), QStringLiteral("Tested releases.")},
        {QVariant::fromValue(int(UpdateChannel::beta)), QStringLiteral("Beta"),
         QStringLiteral("Preview upcoming releases.")},
        {QVariant::fromValue(int(UpdateChannel::nightly)), QStringLiteral("Nightly"),
         QStringLiteral("The latest development builds.")},
    };
}

QList<SettingsChoice> behaviourChoices()
{
    return {
        {QVariant::fromValue(int(UpdateAutomation::manual)), QStringLiteral("Manual"),
         QStringLiteral("Check when you choose.")},
        {QVariant::fromValue(int(UpdateAutomation::notify)), QStringLiteral("Notify me"),
         QStringLiteral("Check daily and ask to install.")},
        {QVariant::fromValue(int(UpdateAutomation::install)), QStringLiteral("Install"),
         QStringLiteral("Download updates in the background.")},
    };
}

QLabel *secondaryLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    SettingsColors::makeSecondary(*label);
    return label;
}

// The place must come from pickerPlace(), because the cast of its layout is unchecked. Old content
// is deleted at once, so this must not run inside a callback of the picker it removes; the queued
// call in refreshAfterChanges() sees to that. On the first use the layout is empty and the loop
// does nothing.
void replaceIn(QWidget *place, QWidget *content)
{
    auto *layout = static_cast<QVBoxLayout *>(place->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout->addWidget(content);
}

QWidget *pickerPlace(QWidget *parent)
{
    auto *place = new QWidget(parent);
    auto *layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    return place;
}

} // namespace

CheckForUpdatesButton::CheckForUpdatesButton(AppUpdateService &updates, QWidget *parent)
    : QPushButton(QStringLiteral("Check for Updates\u2026"), parent)
    , m_updates(updates)
{
    connect(this, &QPushButton::clicked, this, [this] { m_updates.checkForUpdates(); });
    m_changes = refreshAfterChanges(updates, this, [this] { refresh(); });
    refresh();
}

void CheckForUpdatesButton::refresh() { setEnabled(m_updates.canCheckForUpdates()); }

// The handlers keep a reference to the service, so it must outlive the menu.
QAction *addCheckForUpdatesItem(QMenu &menu, AppUpdateServiceInterface &updates)
{
    QAction *item =
        menu.addAction(QStringLiteral("Check for Updates\u2026"), &menu, [&updates] { updates.checkForUpdates(); });
    item->setObjectName(QStringLiteral("checkForUpdates"));
    item->setEnabled(updates.canCheckForUpdates());
    QObject::connect(&menu, &QMenu::aboutToShow, item,
                     [item, &updates] { item->setEnabled(updates.canCheckForUpdates()); });
    return item;
}

// The environment is stored because refresh() needs it for new pickers long after construction.
UpdateSettingsView::UpdateSettingsView(AppUpdateService &updates, const SettingsEnvironment &environment,
                                       QWidget *parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_environment(environment)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *group =
        new SettingsGroup(SettingsGroup::Options{QStringLiteral("Updates"), {}, std::nullopt}, environment, this);
    layout->addWidget(group);

    m_warning = secondaryLabel(QStringLiteral("Finish the current update before changing update settings."),
                               environment.typography.supporting(), group);
    group->addRow(m_warning);
    // The place holds the picker's position among the rows. Pickers come and go inside it, so the
    // group's row order is not touched by a refresh.
    m_channelPlace = pickerPlace(group);
    group->addRow(m_channelPlace);
    group->addRow(makeSettingsDivider(group));
    m_behaviourPlace = pickerPlace(group);
    group->addRow(m_behaviourPlace);
    m_check = new CheckForUpdatesButton(updates, group);
    group->addRow(m_check);
    m_hostNote = secondaryLabel(
        QStringLiteral("Update checks contact the public update host. Window data and diagnostics are never sent."),
        environment.typography.metadata(), group);
    group->addRow(m_hostNote);

    m_changes = refreshAfterChanges(updates, this, [this] { refresh(); });
    // Must come last: it fills both places and sets the visibility of labels that have to exist by
    // then.
    refresh();
}

QString UpdateSettingsView::channelDetail() const
{
    // A message about a channel that was not saved takes the place of the channel's normal
    // description.
    return m_updates.channelNotSaved.value().value_or(detail(m_updates.channel.value()));
}

QString UpdateSettingsView::behaviourDetail() const
{
    // The first text present wins: why updates are unavailable, then why the behaviour was not
    // saved, then the normal description. With both messages set, the unavailable reason is shown.
    return m_updates.unavailableReason.value().value_or(
        m_updates.automationNotSaved.value().value_or(detail(m_updates.automation())));
}

// Both pickers are replaced, so a reference taken earlier from channelPicker() or
// behaviourPicker() is dangling after this call.
void UpdateSettingsView::refresh()
{
    const bool inSession = m_updates.sessionInProgress();
    m_warning->setVisible(inSession);

    // The lambdas below capture this reference to the service, so they do not depend on the view.
    AppUpdateService &updates = m_updates;
    m_channel = new SettingsChoicePicker(
        {QStringLiteral("Release channel"), channelDetail(), QVariant::fromValue(int(updates.defaultChannel())),
         [&updates] { updates.restoreChannelDefault(); }},
        SettingsBinding<QVariant>{
            [&updates] { return QVariant::fromValue(int(updates.channel.value())); },
            [&updates](const QVariant &value) { updates.selectChannel(UpdateChannel(value.toInt())); }},
        channelChoices(), m_environment);
    m_channel->setEnabled(!inSession);
    // m_channel already points to the new picker when the old one is deleted here, so the accessor
    // does not see a deleted one.
    replaceIn(m_channelPlace, m_channel);

    m_behaviour = new SettingsChoicePicker(
        {QStringLiteral("Update behavior"), behaviourDetail(), QVariant::fromValue(int(updates.defaultAutomation())),
         [&updates] { updates.restoreAutomationDefault(); }},
        SettingsBinding<QVariant>{
            [&updates] { return QVariant::fromValue(int(updates.automation())); },
            [&updates](const QVariant &value) { updates.selectAutomation(UpdateAutomation(value.toInt())); }},
        behaviourChoices(), m_environment);
    // Unavailable updates disable the behaviour but not the channel, which is locked just for the
    // length of a session.
    m_behaviour->setEnabled(!inSession && !updates.unavailableReason.value());
    replaceIn(m_behaviourPlace, m_behaviour);
    // A copy that cannot update names no update host.
    m_hostNote->setVisible(!updates.unavailableReason.value());

    m_check->refresh();
}

} // namespace Vorazar
