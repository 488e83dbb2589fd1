/*
 * Builds the settings page with the update settings, the development tools and the version
 * details. The public constructors make a Content widget, which creates its rows once from the
 * given services, and pass it to the SettingsPage base; a private constructor then keeps the
 * pointer that the accessors read. The update section needs an update service, and the Development
 * group needs the development copy or an existing counterpart. After construction, the button that
 * copies the installed settings is the part this code still changes, as it follows the recorder's
 * state.
 */
#include "Features/Updates/Views/AboutSettingsView.h"

#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Features/Settings/SettingsSection.h"
#include "Features/Settings/Views/SettingsComponents.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/AppVariantCoordinatorInterface.h"
#include "Features/Updates/AppVersionView.h"
#include "Features/Updates/Views/UpdateSettingsView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

// A free function, because the options are an argument of the base constructor and must be
// complete before the page's own body runs. With no practice context, `practice` stays empty.
SettingsPage::Options aboutOptions(std::optional<PracticeSettingsContext> practice)
{
    SettingsPage::Options options;
    options.title = title(SettingsSection::about);
    options.symbol = icon(SettingsSection::about);
    options.summary = summary(SettingsSection::about);
    options.practice = std::move(practice);
    return options;
}

} // namespace

// Holds the page's rows and the pointers the page's accessors read. It is a widget of its own
// because the SettingsPage base wants its content ready made, so it must be buildable before the
// page exists.
class AboutSettingsView::Content final : public QWidget {
public:
    // The services are moved into the member first, and build() reads them from there, not from
    // the parameter. The widget pointers have their null defaults by the time the body runs, so
    // what build() assigns stays.
    Content(Services services, const SettingsEnvironment &environment, AppVersion version)
        : m_services(std::move(services))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(24);
        build(*column, environment, std::move(version));
        column->addStretch(1);
    }

    Services m_services;
    // Stays null without an update service. The pointers below follow the same rule: the
    // Development group and its buttons are null when their condition in build() fails.
    UpdateSettingsView *m_updates = nullptr;
    SettingsGroup *m_development = nullptr;
    QPushButton *m_switchCopy = nullptr;
    QPushButton *m_copyInstalledSettings = nullptr;
    // Filled in the development copy, where the button that copies settings exists; elsewhere it
    // stays empty.
    Subscription m_recorderChanges;
    AppVersionView *m_version = nullptr;
    QLabel *m_commit = nullptr;
    QPushButton *m_copyVersionDetails = nullptr;

private:
    // Disabled for the whole of a recording, from preparing to finalizing.
    void refreshCopyInstalledSettings()
    {
        // Needs the button to exist. Both callers, build() and the recorder subscription, are
        // inside the development branch after the button is made, so there is no null check here.
        const IssueDemoRecorderInterface &recorder = m_services.recorder;
        m_copyInstalledSettings->setEnabled(!recorder.isBusy() && !recorder.isRecording());
    }

    void build(QVBoxLayout &column, const SettingsEnvironment &environment, AppVersion version)
    {
        const bool isDevelopment = m_services.isDevelopment;
        if (AppUpdateService *updates = m_services.updates) {
            m_updates = new UpdateSettingsView(*updates, environment);
            column.addWidget(m_updates);
        }
        // An installed copy with no counterpart gets no group. An installed copy with one gets the
        // switch button alone, and the development copy gets the switch, the note and the button
        // that copies settings.
        if (isDevelopment || m_services.variants.hasCounterpart()) {
            m_development = new SettingsGroup(QStringLiteral("Development"), environment);
            m_switchCopy = m_services.makeSwitchCopyButton();
            m_development->addRow(m_switchCopy);
            if (isDevelopment) {
                m_development->addRow(makeSettingsText(
                    QStringLiteral("Development settings and recordings are separate from the installed app. "
                                   "Updates and login launch are disabled."),
                    environment.typography.supporting(), true));
                m_copyInstalledSettings = makeSettingsLeadingButton(QStringLiteral("Copy Installed Settings\u2026"));
                m_copyInstalledSettings->setObjectName(QStringLiteral("vorazar-copy-installed-settings"));
                // The click handler keeps a pointer to the coordinator itself, so the coordinator
                // must outlive this page.
                AppVariantCoordinatorInterface *variants = &m_services.variants;
                connect(m_copyInstalledSettings, &QPushButton::clicked, this,
                        [variants] { variants->copyInstalledSettings(); });
                m_development->addRow(m_copyInstalledSettings);
                // Sets the first state here, since the subscription below reports later changes
                // and a recording may already be running when the page is built.
                refreshCopyInstalledSettings();
                // The signal comes before the recorder's state changes, so reading it at once
                // would give the old state. The zero timer moves the read to a later turn of the
                // event loop, and the QPointer covers a page that is deleted in between.
                m_recorderChanges = m_services.recorder.objectWillChange.connect([self = QPointer(this)] {
                    QTimer::singleShot(0, self, [self] {
                        if (self)
                            self->refreshCopyInstalledSettings();
                    });
                });
            }
            column.addWidget(m_development);
        }

        auto *about = new SettingsGroup(QStringLiteral("About"), environment);
        about->addRow(new SettingsLabel(
            QStringLiteral("Window content stays on this computer"),
            QStringLiteral("No account required. Update checks, downloads, and optional usage, log, and error sharing "
                           "use the network. Window titles, thumbnails, and diagnostic recordings stay on the device "
                           "unless you export and share them yourself."),
            QStringLiteral("hand.raised.fill"), environment, QColor(52, 199, 89)));
        about->addRow(makeSettingsDivider());
        auto *versionLabel = makeSettingsText(QStringLiteral("Version"), environment.typography.controlTitle(), true);
        // The version is passed on without a move, because the commit row and the copied details
        // below still read it.
        m_version = new AppVersionView(version, isDevelopment, environment.typography);
        about->addRow(new SettingsControlRow(versionLabel, m_version));
        auto *commitRow = new SettingsValueRow(QStringLiteral("Commit"), version.shortCommit(), environment);
        // The pointer leads to the label inside the row, so it is valid as long as the row is.
        m_commit = &commitRow->value();
        m_commit->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_commit->setWordWrap(false);
        about->addRow(commitRow);
        m_copyVersionDetails = makeSettingsLeadingButton(QStringLiteral("Copy Version Details"));
        // The description is taken when the page is built and stored in the handler, so a click
        // does not depend on `version`, which is gone once build() returns.
        connect(m_copyVersionDetails, &QPushButton::clicked, this, [description = version.diagnosticDescription()] {
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(description);
        });
        about->addRow(m_copyVersionDetails);
        column.addWidget(about);
    }
};

AboutSettingsView::AboutSettingsView(Services services, const SettingsEnvironment &environment, QWidget *parent,
                                     std::optional<PracticeSettingsContext> practice)
    : AboutSettingsView(std::move(services), environment, AppVersion::fromBundle(AppBundleInfo::current()), parent,
                        std::move(practice))
{
}

// Content is created in the argument list because the base page takes it as a constructor
// argument. The delegated private constructor then has a pointer to store, which a single
// constructor could not pass to the base and keep as well.
AboutSettingsView::AboutSettingsView(Services services, const SettingsEnvironment &environment, AppVersion version,
                                     QWidget *parent, std::optional<PracticeSettingsContext> practice)
    : AboutSettingsView(services.host, environment, new Content(services, environment, std::move(version)), parent,
                        std::move(practice))
{
}

AboutSettingsView::AboutSettingsView(SettingsPageHost &host, const SettingsEnvironment &environment, Content *content,
                                     QWidget *parent, std::optional<PracticeSettingsContext> practice)
    : SettingsPage(host, environment, aboutOptions(std::move(practice)), content, parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("AboutSettingsView"));
}

// These accessors read pointers that build() sets once, so their answers do not change during the
// page's life; a null result means the part was not built.
UpdateSettingsView *AboutSettingsView::updateSettings() const { return m_content->m_updates; }
SettingsGroup *AboutSettingsView::developmentGroup() const { return m_content->m_development; }
QPushButton *AboutSettingsView::switchCopyButton() const { return m_content->m_switchCopy; }
QPushButton *AboutSettingsView::copyInstalledSettingsButton() const { return m_content->m_copyInstalledSettings; }
AppVersionView *AboutSettingsView::versionView() const { return m_content->m_version; }
QLabel *AboutSettingsView::commit() const { return m_content->m_commit; }
QPushButton *AboutSettingsView::copyVersionDetailsButton() const { return m_content->m_copyVersionDetails; }

} // namespace Vorazar
