/*
 * Builds the General settings page and keeps its controls in step with the preferences and
 * services behind them. The nested Content widget creates the controls once and stores pointers to
 * them; from then on refreshGeneral pushes the current state into them. A click runs the other
 * way: its handler writes a preference or calls a service, and the switch handlers then call
 * refreshGeneral so that dependent controls follow. The outer view holds the activation
 * subscription and overwrites the launchAtLogin preference with the login item's real state before
 * it refreshes.
 */
#include "Features/Settings/General/GeneralSettingsView.h"

#include "Shared/ApplicationNotifications.h"
#include "Preferences/PermissionService.h"
#include "Features/Analytics/Views/PostHogTestingView.h"
#include "Features/Analytics/AnalyticsServiceInterface.h"
#include "Features/Settings/SettingsSection.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsComponents.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/SwitchToggle.h"
#include "Shared/NotificationCenter.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

SettingsPage::Options frameOptions(bool userGrantsPermissions, std::optional<PracticeSettingsContext> practice)
{
    const SettingsSection section = SettingsSection::general;
    SettingsPage::Options options;
    options.title = title(section);
    options.symbol = icon(section);
    options.summary = summary(section, userGrantsPermissions);
    options.practice = std::move(practice);
    return options;
}

// A labelled switch of the page: the setting label on the leading side, the switch trailing.
struct SwitchRow {
    QWidget *row;
    SwitchToggle *toggle;
};

// Returns the toggle beside the row because callers connect to it and set it again on refresh,
// while the row is only placed in a group. The title is also the accessible name, since the
// visible text sits in a separate label.
SwitchRow makeSwitchRow(const QString &title, std::optional<QString> detail, const SettingsEnvironment &environment)
{
    auto *toggle = new SwitchToggle;
    toggle->setAccessibleName(title);
    auto *label = new SettingsLabel(title, std::move(detail), std::nullopt, environment);
    return {new SettingsControlRow(label, toggle), toggle};
}

} // namespace

// Holds the page's controls and the services they act on. The members are public because the outer
// view's constructor and accessors read them directly; the class is defined in this source file,
// so users of the header cannot reach them.
class GeneralSettingsView::Content final
    : public QWidget
    , public SettingsBoundView {
public:
    Content(Services services, const SettingsEnvironment &environment)
        : m_services(std::move(services))
        , m_environment(environment)
        , m_isDevelopment(m_services.isDevelopment)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(24);
        buildGeneral(*column);
        column->addStretch(1);
        // Must come after buildGeneral: refreshGeneral dereferences the control pointers without a
        // null check, and they are null until then.
        refresh();
    }

    void refresh() override { refreshGeneral(); }

    Services m_services;
    SettingsEnvironment m_environment;
    // Initialised from m_services, because the constructor's parameter has been moved from by
    // then. Members are initialised in declaration order, so this one has to stay below
    // m_services.
    bool m_isDevelopment;

    // General.
    SettingsGroup *m_permissionsGroup = nullptr;
    QWidget *m_permissionRows = nullptr;
    // The snapshot the permission rows were last built from. An empty optional differs from every
    // snapshot, so the first refresh always builds the rows.
    std::optional<PermissionSnapshot> m_shownPermissions;
    QPushButton *m_openPrivacySettings = nullptr;
    QLabel *m_permissionsFooter = nullptr;
    SwitchToggle *m_openAtLogin = nullptr;
    SettingsChoicePicker *m_atLaunch = nullptr;
    QPushButton *m_welcomeGuide = nullptr;
    SwitchToggle *m_usageSharing = nullptr;
    SwitchToggle *m_diagnosticsSharing = nullptr;
    QLabel *m_sharingStatus = nullptr;
    SettingsDisclosureGroup *m_disclosure = nullptr;
    // Stays null outside development, while the controls above are created in either case.
    PostHogTestingView *m_testPanel = nullptr;

private:
    PreferencesStore &preferences() const { return m_services.preferences; }
    PermissionService &permissions() const { return m_services.permissions; }

    void buildGeneral(QVBoxLayout &column)
    {
        const SettingsEnvironment &environment = m_environment;
        auto *permissionsGroup =
            new SettingsGroup({QStringLiteral("Permissions"), QString(), QStringLiteral("Permissions")}, environment);
        m_permissionsGroup = permissionsGroup;
        // A container of their own for the rows lets showPermissions clear and refill it without
        // disturbing the button and footer that follow in the group.
        m_permissionRows = new QWidget;
        auto *rows = new QVBoxLayout(m_permissionRows);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(16);
        permissionsGroup->addRow(m_permissionRows);
        m_openPrivacySettings = makeSettingsLeadingButton(QStringLiteral("Open Privacy & Security Settings"));
        connect(m_openPrivacySettings, &QPushButton::clicked, this, [this] { openFirstMissingPane(); });
        permissionsGroup->addRow(m_openPrivacySettings);
        m_permissionsFooter =
            makeSettingsText(QStringLiteral("The system may need Vorazar to be quit and reopened after you grant "
                                            "access."),
                             environment.typography.metadata(), true);
        permissionsGroup->addRow(m_permissionsFooter);
        column.addWidget(permissionsGroup);

        auto *startup = new SettingsGroup(QStringLiteral("Startup"), environment);
        auto openAtLogin = makeSwitchRow(
            QStringLiteral("Open at login"),
            m_isDevelopment ? std::optional(QStringLiteral("Available in the installed app. Development builds launch "
                                                           "manually."))
                            : std::nullopt,
            environment);
        m_openAtLogin = openAtLogin.toggle;
        m_openAtLogin->setEnabled(!m_isDevelopment);
        // The service is called only when the switch disagrees with the preference. The refresh
        // then reads the preference again, so the switch shows what is stored rather than what was
        // clicked: if the preference is still false after the call, the switch goes back to off.
        connect(m_openAtLogin, &QAbstractButton::toggled, this, [this](bool on) {
            if (on != preferences().launchAtLogin.value())
                m_services.setLaunchAtLogin(on);
            refreshGeneral();
        });
        startup->addRow(openAtLogin.row);
        startup->addRow(makeSettingsDivider());
        const bool launchDefault = PreferencesStore::defaultValue(BooleanSetting::openSettingsAtLaunch);
        // The first group describes the setting, with its default and a callback that writes that
        // default; the second reads and writes the live preference; the third lists the choices.
        // Values travel as QVariant: false is "Tray icon only", true is "Show Settings".
        m_atLaunch = new SettingsChoicePicker(
            {QStringLiteral("At launch"), std::nullopt, QVariant(launchDefault),
             [this, launchDefault] { preferences().openSettingsAtLaunch = launchDefault; }},
            {[this] { return QVariant(preferences().openSettingsAtLaunch.value()); },
             [this](const QVariant &value) { preferences().openSettingsAtLaunch = value.toBool(); }},
            {{QVariant(false), QStringLiteral("Tray icon only"), std::nullopt},
             {QVariant(true), QStringLiteral("Show Settings"), std::nullopt}},
            environment);
        startup->addRow(m_atLaunch);
        startup->addRow(makeSettingsDivider());
        m_welcomeGuide = makeSettingsLeadingButton(QStringLiteral("Show Welcome Guide\u2026"));
        connect(m_welcomeGuide, &QPushButton::clicked, this, [this] { m_services.presentOnboarding(); });
        startup->addRow(m_welcomeGuide);
        column.addWidget(startup);

        auto *privacy = new SettingsGroup(QStringLiteral("Privacy"), environment);
        auto usage = makeSwitchRow(
            QStringLiteral("Share anonymous usage data"),
            QStringLiteral("Share usage data with PostHog and enable anonymous feature flag evaluation and experiment "
                           "participation. Window titles, app names, screenshots, and typed keys are never sent."),
            environment);
        m_usageSharing = usage.toggle;
        // The refresh is needed even though the click has already moved this switch, because the
        // diagnostics switch is enabled only while usage sharing is on.
        connect(m_usageSharing, &QAbstractButton::toggled, this, [this](bool on) {
            if (on != preferences().analyticsEnabled.value())
                preferences().analyticsEnabled = on;
            refreshGeneral();
        });
        privacy->addRow(usage.row);
        m_sharingStatus = makeSettingsText(QString(), environment.typography.supporting(), true);
        privacy->addRow(m_sharingStatus);
        privacy->addRow(makeSettingsDivider());
        auto diagnostics = makeSwitchRow(
            QStringLiteral("Share operational logs and errors"),
            QStringLiteral("Share technical reports about app operations and handled errors. Requires usage sharing. "
                           "Automatic crash capture is off."),
            environment);
        m_diagnosticsSharing = diagnostics.toggle;
        connect(m_diagnosticsSharing, &QAbstractButton::toggled, this, [this](bool on) {
            if (on != preferences().analyticsDiagnosticsEnabled.value())
                preferences().analyticsDiagnosticsEnabled = on;
            refreshGeneral();
        });
        privacy->addRow(diagnostics.row);
        privacy->addRow(makeDisclosure());
        column.addWidget(privacy);

        if (m_isDevelopment) {
            m_testPanel = new PostHogTestingView(m_services.analytics, environment);
            column.addWidget(m_testPanel);
        }
    }

    QWidget *makeDisclosure()
    {
        const QFont &font = m_environment.typography.supporting();
        auto *content = new QWidget;
        auto *texts = new QVBoxLayout(content);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(12);
        QStringList paragraphs{
            QStringLiteral("Usage data includes app launches, settings visits, welcome-guide completion, and window "
                           "command names. It also enables anonymous feature flag evaluation and experiment "
                           "participation."),
            QStringLiteral("Operational reports contain fixed messages and classified handled errors. Error stacks "
                           "include binary identifiers and addresses. File paths, arbitrary error descriptions, and "
                           "window content are removed."),
            QStringLiteral("Turning off either sharing option clears this computer's queued PostHog data and anonymous "
                           "identity. If usage sharing stays on, it resumes with a new identity.")};
        if (m_isDevelopment)
            paragraphs << QStringLiteral("Dev sharing is separate from the installed app and uses the development "
                                         "release channel.");
        for (const QString &paragraph : paragraphs)
            texts->addWidget(makeSettingsText(paragraph, font, true));
        auto *label = new QLabel(QStringLiteral("What is shared and how to stop"));
        label->setFont(m_environment.typography.controlTitle());
        m_disclosure = new SettingsDisclosureGroup(label, content, false, 8);
        return m_disclosure;
    }

    // Runs from the constructor, through refresh and after each switch click, so it must be
    // repeatable. It assigns no preference itself and sets the switches with their signals
    // blocked, so their handlers do not run.
    void refreshGeneral()
    {
        const PermissionSnapshot snapshot = permissions().snapshot();
        // An unchanged snapshot keeps the existing row widgets instead of replacing them on each
        // refresh.
        if (snapshot != m_shownPermissions)
            showPermissions(snapshot);
        const bool asks = permissions().userGrantsPermissions();
        m_permissionsGroup->setVisible(permissions().showsPermissions());
        // The button appears for a missing permission of either sort, the footer only for a
        // required one. With just an optional permission missing, the button shows without the
        // footer. Both stay hidden where the user does not grant permissions.
        m_openPrivacySettings->setVisible(
            asks && (!snapshot.missingRequired().isEmpty() || !snapshot.missingOptional().isEmpty()));
        m_permissionsFooter->setVisible(asks && !snapshot.missingRequired().isEmpty());

        setChecked(*m_openAtLogin, preferences().launchAtLogin.value());
        m_atLaunch->refresh();

        const bool available = m_services.analytics.isAvailable();
        const bool usage = preferences().analyticsEnabled.value();
        setChecked(*m_usageSharing, usage);
        m_usageSharing->setEnabled(available);
        setChecked(*m_diagnosticsSharing, preferences().analyticsDiagnosticsEnabled.value());
        // With analytics available, usage off and diagnostics stored as on, this switch shows on
        // but is disabled. The stored choice is not changed here, and the switch can be used again
        // once usage is turned on.
        m_diagnosticsSharing->setEnabled(available && usage);
        // Availability is tested first, so a development build without analytics shows this text
        // rather than the one about Dev events.
        if (!available)
            m_sharingStatus->setText(QStringLiteral("Usage sharing is unavailable in this build."));
        else if (m_isDevelopment)
            m_sharingStatus->setText(QStringLiteral("Dev events use the development release channel. Turning this "
                                                    "off clears Dev's queued usage data."));
        else
            m_sharingStatus->setText(QStringLiteral("Turning this off clears this app's queued usage data from this "
                                                    "computer."));
    }

    // Moves a switch without emitting toggled. Otherwise a refresh would run the click handler,
    // which can write a preference or call a service and would enter refreshGeneral again while
    // the first pass is still setting controls.
    static void setChecked(SwitchToggle &toggle, bool on)
    {
        const QSignalBlocker blocker(&toggle);
        toggle.setChecked(on);
        toggle.update();
    }

    // Replaces the permission rows with new ones for `snapshot`. Where the user grants
    // permissions, that is two rows with a divider between them, granted or not; elsewhere it is
    // one warning or nothing.
    void showPermissions(const PermissionSnapshot &snapshot)
    {
        m_shownPermissions = snapshot;
        auto *rows = static_cast<QVBoxLayout *>(m_permissionRows->layout());
        // Later: the page may be walking its children while this runs.
        while (QLayoutItem *item = rows->takeAt(0)) {
            // takeAt hands over the layout item, but deleting the item does not delete its widget.
            // Hiding the widget at once keeps the old row from showing beside the new ones until
            // the event loop deletes it. The pointer is not null because rows are added only with
            // addWidget.
            item->widget()->hide();
            item->widget()->deleteLater();
            delete item;
        }
        if (!permissions().userGrantsPermissions()) {
            if (!snapshot.screenRecordingGranted)
                rows->addWidget(new SettingsLabel(
                    QStringLiteral("Window capture"),
                    QStringLiteral("Needs a compositing X server (the Composite extension). Without it, previews "
                                   "show app icons and windows move directly."),
                    QStringLiteral("exclamationmark.triangle.fill"), m_environment, QColor(255, 149, 0)));
            return;
        }
        rows->addWidget(new PermissionRow(
            PermissionRequirement::accessibility, snapshot.accessibilityGranted,
            [this] { permissions().requestAccessibility(); },
            [this] { return permissions().openAccessibilitySettings(); }, m_environment));
        rows->addWidget(makeSettingsDivider());
        rows->addWidget(new PermissionRow(
            PermissionRequirement::screenRecording, snapshot.screenRecordingGranted,
            [this] { permissions().requestScreenRecording(); },
            [this] { return permissions().openScreenRecordingSettings(); }, m_environment));
    }

    void openFirstMissingPane()
    {
        // Takes a new snapshot, as the rows on screen may be out of date by the time of the click.
        // Accessibility opens only if it heads the missing required list. Otherwise, including
        // when that list is empty and only an optional permission is missing, the screen recording
        // pane opens.
        const PermissionSnapshot snapshot = permissions().snapshot();
        const QList<PermissionRequirement> missing = snapshot.missingRequired();
        if (!missing.isEmpty() && missing.first() == PermissionRequirement::accessibility)
            permissions().openAccessibilitySettings();
        else
            permissions().openScreenRecordingSettings();
    }
};

// Delegates so that Content exists before the base class, which takes it as an argument. Arguments
// may be evaluated in any order, so `services.host` may be read after the move; that works because
// `host` is a reference, and moving the struct leaves it bound to the same object.
GeneralSettingsView::GeneralSettingsView(Services services, const SettingsEnvironment &environment, QWidget *parent,
                                         std::optional<PracticeSettingsContext> practice)
    : GeneralSettingsView(services.host, environment, new Content(std::move(services), environment), parent,
                          std::move(practice))
{
}

GeneralSettingsView::GeneralSettingsView(SettingsPageHost &host, const SettingsEnvironment &environment,
                                         Content *content, QWidget *parent,
                                         std::optional<PracticeSettingsContext> practice)
    : SettingsPage(host, environment,
                   frameOptions(content->m_services.permissions.userGrantsPermissions(), std::move(practice)), content,
                   parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("GeneralSettingsView"));
    // The login item can be changed outside the application, so its state is copied again on each
    // return to it.
    m_activation = content->m_services.notifications.observe(ApplicationNotifications::didBecomeActive,
                                                             [this](const Notification &) { copyLoginItemState(); });
}

// The observer captures `this`; cancelling first keeps an activation from reaching the page while
// its members and base are being destroyed.
GeneralSettingsView::~GeneralSettingsView() { m_activation.cancel(); }

void GeneralSettingsView::showEvent(QShowEvent *event)
{
    SettingsPage::showEvent(event);
    copyLoginItemState();
}

// Writes the preference before the refresh, so the switch is set from the new value. Since the
// switch moves with its signals blocked, its handler does not pass the copied state back to
// setLaunchAtLogin. loginItemEnabled must hold a function, as calling an empty std::function
// throws.
void GeneralSettingsView::copyLoginItemState()
{
    const Services &services = m_content->m_services;
    services.preferences.launchAtLogin = services.loginItemEnabled();
    refresh();
}

// The accessors hand out controls that Content created and that live as long as the page. Apart
// from testPanel they do not return null: with nothing missing, openPrivacySettingsButton returns
// a hidden button.
QWidget *GeneralSettingsView::permissionRows() const { return m_content->m_permissionRows; }
QPushButton *GeneralSettingsView::openPrivacySettingsButton() const { return m_content->m_openPrivacySettings; }
QLabel *GeneralSettingsView::permissionsFooter() const { return m_content->m_permissionsFooter; }
SwitchToggle *GeneralSettingsView::openAtLoginSwitch() const { return m_content->m_openAtLogin; }
SettingsChoicePicker *GeneralSettingsView::atLaunchPicker() const { return m_content->m_atLaunch; }
QPushButton *GeneralSettingsView::welcomeGuideButton() const { return m_content->m_welcomeGuide; }
SwitchToggle *GeneralSettingsView::usageSharingSwitch() const { return m_content->m_usageSharing; }
SwitchToggle *GeneralSettingsView::diagnosticsSharingSwitch() const { return m_content->m_diagnosticsSharing; }
QLabel *GeneralSettingsView::sharingStatus() const { return m_content->m_sharingStatus; }
SettingsDisclosureGroup *GeneralSettingsView::sharingDisclosure() const { return m_content->m_disclosure; }
PostHogTestingView *GeneralSettingsView::testPanel() const { return m_content->m_testPanel; }

} // namespace Vorazar
