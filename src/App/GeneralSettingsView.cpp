/*
 * Builds a settings page in one of two forms, general settings or application information, and
 * keeps the general form in step with the preferences, the permission snapshot and the login item.
 * The outer view chooses the page frame and passes a Content widget to SettingsPage; Content
 * builds its groups once, and refreshGeneral() then copies current state into them. Switch
 * handlers write a preference and run that same refresh, which sets the switches with signals
 * blocked so that it cannot loop. Showing the page or activating the application first copies the
 * login item's reported state into the preferences.
 */
#include "App/GeneralSettingsView.h"

#include "App/AppController.h"
#include "App/AppVariantSwitchButton.h"
#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Shared/ApplicationNotifications.h"
#include "App/LaunchAtLoginService.h"
#include "Preferences/PermissionService.h"
#include "App/PostHogTestingView.h"
#include "Features/Analytics/AnalyticsServiceInterface.h"
#include "Features/Settings/SettingsSection.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsComponents.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Updates/AppVariantCoordinatorInterface.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/AppVersionView.h"
#include "Features/Updates/Views/UpdateSettingsView.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/SwitchToggle.h"
#include "Shared/NotificationCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

// The flag that selects the form of the page also selects the section whose title, symbol and
// summary the frame shows. The practice context is taken by value and moved on into the options.
SettingsPage::Options frameOptions(bool showsAppInformation, std::optional<PracticeSettingsContext> practice)
{
    const SettingsSection section = showsAppInformation ? SettingsSection::about : SettingsSection::general;
    SettingsPage::Options options;
    options.title = title(section);
    options.symbol = icon(section);
    options.summary = summary(section);
    options.practice = std::move(practice);
    return options;
}

// A labelled switch of the page: the setting label on the leading side, the switch trailing.
struct SwitchRow {
    QWidget *row;
    SwitchToggle *toggle;
};

// Returns both pointers because the caller needs the row for the layout and the switch for its
// signals and later state. The caption is a separate widget, so the title is also set as the
// switch's accessible name for assistive technology.
SwitchRow makeSwitchRow(const QString &title, std::optional<QString> detail, const SettingsEnvironment &environment)
{
    auto *toggle = new SwitchToggle;
    toggle->setAccessibleName(title);
    auto *label = new SettingsLabel(title, std::move(detail), std::nullopt, environment);
    return {new SettingsControlRow(label, toggle), toggle};
}

QPushButton *leadingButton(const QString &title)
{
    auto *button = new QPushButton(title);
    // Maximum makes the size hint the upper limit for the width, so the button keeps its natural
    // width instead of stretching across the column.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

} // namespace

// The widget tree inside the page frame. Its members are public so that the outer view's accessors
// can hand them out. A pointer stays null when its widget does not belong to the form or build in
// use, so check before using one. The groups are created once in the constructor; only the
// permission rows are rebuilt later.
class GeneralSettingsView::Content final : public QWidget, public SettingsBoundView {
public:
    Content(bool showsAppInformation, AppController &controller, const SettingsEnvironment &environment,
            AppVersion version)
        : m_controller(controller), m_environment(environment),
          m_isDevelopment(controller.launchAtLogin().isDevelopment())
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(24);
        if (showsAppInformation)
            buildAppInformation(*column, std::move(version));
        else
            buildGeneral(*column);
        // Takes up the spare height below the groups, so they stay at the top of a tall page.
        column->addStretch(1);
        // Must follow the building, because it writes into the widgets just created. It fills in
        // the first permission rows, the switch states and the sharing status.
        refresh();
    }

    void refresh() override
    {
        // Only buildGeneral() sets m_permissionRows, so it tells the two forms apart. On the
        // application information page refreshGeneral() would dereference null pointers.
        if (m_permissionRows)
            refreshGeneral();
    }

    // Click handlers use the controller long after construction, so it must outlive this widget.
    // The environment is held as a copy.
    AppController &m_controller;
    SettingsEnvironment m_environment;
    // Set once at construction, before building starts; it decides which widgets exist and which
    // texts they show.
    bool m_isDevelopment;

    // General.
    SettingsGroup *m_permissionsGroup = nullptr;
    QWidget *m_permissionRows = nullptr;
    // The snapshot the current rows were built from. It is empty until the first refresh, and an
    // empty optional is unequal to any snapshot, so that refresh does build the rows.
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
    PostHogTestingView *m_testPanel = nullptr;

    // App Information.
    UpdateSettingsView *m_updates = nullptr;
    SettingsGroup *m_development = nullptr;
    AppVariantSwitchButton *m_switchCopy = nullptr;
    QPushButton *m_copyInstalledSettings = nullptr;
    // Set only in development builds, where the copy button follows the recorder's state.
    Subscription m_recorderChanges;
    AppVersionView *m_version = nullptr;
    QLabel *m_commit = nullptr;
    QPushButton *m_copyVersionDetails = nullptr;

private:
    PreferencesStore &preferences() const { return m_controller.preferences(); }
    PermissionService &permissions() const { return m_controller.permissions(); }

    void buildGeneral(QVBoxLayout &column)
    {
        const SettingsEnvironment &environment = m_environment;
        auto *permissionsGroup = new SettingsGroup(
            {QStringLiteral("Permissions"), QString(), QStringLiteral("Permissions")}, environment);
        m_permissionsGroup = permissionsGroup;
        // An inner container for the rows that showPermissions() replaces, so clearing its layout
        // leaves the button and the footer below untouched.
        m_permissionRows = new QWidget;
        auto *rows = new QVBoxLayout(m_permissionRows);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(16);
        permissionsGroup->addRow(m_permissionRows);
        m_openPrivacySettings = leadingButton(QStringLiteral("Open Privacy & Security Settings"));
        connect(m_openPrivacySettings, &QPushButton::clicked, this, [this] { openFirstMissingPane(); });
        permissionsGroup->addRow(m_openPrivacySettings);
        m_permissionsFooter =
            makeSettingsText(QStringLiteral("The system may need Vorazar to be quit and reopened after you grant "
                                            "access."),
                             environment.typography.metadata(), true);
        permissionsGroup->addRow(m_permissionsFooter);
        column.addWidget(permissionsGroup);

        auto *startup = new SettingsGroup(QStringLiteral("Startup"), environment);
        // A development build gets an explanation under the title and a disabled switch; otherwise
        // there is no detail text and the switch can be used.
        auto openAtLogin = makeSwitchRow(
            QStringLiteral("Open at login"),
            m_isDevelopment ? std::optional(QStringLiteral("Available in the installed app. Development builds launch "
                                                           "manually."))
                            : std::nullopt,
            environment);
        m_openAtLogin = openAtLogin.toggle;
        m_openAtLogin->setEnabled(!m_isDevelopment);
        connect(m_openAtLogin, &QAbstractButton::toggled, this, [this](bool on) {
            // Skips a request that the preference already matches. The refresh afterwards reads
            // the preference again, so if setLaunchAtLogin() leaves it at false after a click to
            // on, the switch goes back to off.
            if (on != preferences().launchAtLogin.value())
                m_controller.setLaunchAtLogin(on);
            refreshGeneral();
        });
        startup->addRow(openAtLogin.row);
        startup->addRow(makeSettingsDivider());
        // Read once and captured by value, so the default given to the picker and the value its
        // action writes back cannot differ.
        const bool launchDefault = PreferencesStore::defaultValue(BooleanSetting::openSettingsAtLaunch);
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
        m_welcomeGuide = leadingButton(QStringLiteral("Show Welcome Guide\u2026"));
        connect(m_welcomeGuide, &QPushButton::clicked, this, [this] { m_controller.presentOnboarding(); });
        startup->addRow(m_welcomeGuide);
        column.addWidget(startup);

        auto *privacy = new SettingsGroup(QStringLiteral("Privacy"), environment);
        auto usage = makeSwitchRow(
            QStringLiteral("Share anonymous usage data"),
            QStringLiteral("Share usage data with PostHog and enable anonymous feature flag evaluation and experiment "
                           "participation. Window titles, app names, screenshots, and typed keys are never sent."),
            environment);
        m_usageSharing = usage.toggle;
        // Reached by a user's click, not by refreshGeneral(), which blocks the signal. The refresh
        // at the end also updates the diagnostics switch, whose enabled state depends on this
        // preference.
        connect(m_usageSharing, &QAbstractButton::toggled, this, [this](bool on) {
            if (on != preferences().analyticsEnabled.value())
                preferences().analyticsEnabled = on;
            refreshGeneral();
        });
        privacy->addRow(usage.row);
        // Starts empty; refreshGeneral() chooses the text.
        m_sharingStatus = makeSettingsText(QString(), environment.typography.supporting(), true);
        privacy->addRow(m_sharingStatus);
        privacy->addRow(makeSettingsDivider());
        auto diagnostics = makeSwitchRow(
            QStringLiteral("Share operational logs and errors"),
            QStringLiteral("Share technical reports about app operations and handled errors. Requires usage sharing. "
                           "Automatic crash capture is off."),
            environment);
        m_diagnosticsSharing = diagnostics.toggle;
        // Writes its own preference only. The dependence on usage sharing is applied in
        // refreshGeneral(), which enables or disables this switch.
        connect(m_diagnosticsSharing, &QAbstractButton::toggled, this, [this](bool on) {
            if (on != preferences().analyticsDiagnosticsEnabled.value())
                preferences().analyticsDiagnosticsEnabled = on;
            refreshGeneral();
        });
        privacy->addRow(diagnostics.row);
        privacy->addRow(makeDisclosure());
        column.addWidget(privacy);

        // The test panel exists only in the general form of a development build; in the other
        // cases testPanel() returns null.
        if (m_isDevelopment) {
            m_testPanel = new PostHogTestingView(m_controller.analytics(), environment);
            column.addWidget(m_testPanel);
        }
    }

    // Builds the collapsible explanation of what is shared. Its text is fixed at construction:
    // three paragraphs, and a fourth in a development build.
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

    // Brings the general form up to date from the services and preferences. It runs from refresh()
    // and after each switch handler, so the permission rows are rebuilt only when the snapshot
    // differs from the one shown.
    void refreshGeneral()
    {
        const PermissionSnapshot snapshot = permissions().snapshot();
        if (snapshot != m_shownPermissions)
            showPermissions(snapshot);
        // When this is false, the button and the footer stay hidden whatever is missing. With
        // screen recording granted the whole group then disappears; without it the group shows the
        // capture notice alone.
        const bool asks = permissions().userGrantsPermissions();
        // Where nothing can be granted, the group shows only a capture the server cannot give.
        m_permissionsGroup->setVisible(asks || !snapshot.screenRecordingGranted);
        // A missing optional permission is enough for the button, while the footer needs a missing
        // required one. With only an optional permission missing, the button shows and the footer
        // does not.
        m_openPrivacySettings->setVisible(asks && (!snapshot.missingRequired().isEmpty() ||
                                                   !snapshot.missingOptional().isEmpty()));
        m_permissionsFooter->setVisible(asks && !snapshot.missingRequired().isEmpty());

        setChecked(*m_openAtLogin, preferences().launchAtLogin.value());
        m_atLaunch->refresh();

        const bool available = m_controller.analytics().isAvailable();
        const bool usage = preferences().analyticsEnabled.value();
        setChecked(*m_usageSharing, usage);
        m_usageSharing->setEnabled(available);
        setChecked(*m_diagnosticsSharing, preferences().analyticsDiagnosticsEnabled.value());
        // Needs both conditions, while the checked state above follows the stored preference
        // alone. With usage off and diagnostics stored as true, the switch is shown on but
        // disabled.
        m_diagnosticsSharing->setEnabled(available && usage);
        // Tested before the development case, so a development build without analytics reports
        // that sharing is unavailable instead of describing its release channel.
        if (!available)
            m_sharingStatus->setText(QStringLiteral("Usage sharing is unavailable in this build."));
        else if (m_isDevelopment)
            m_sharingStatus->setText(QStringLiteral("Dev events use the development release channel. Turning this "
                                                    "off clears Dev's queued usage data."));
        else
            m_sharingStatus->setText(QStringLiteral("Turning this off clears this app's queued usage data from this "
                                                    "computer."));
    }

    // Shows a stored value without treating it as a click. Blocking signals keeps toggled from
    // reaching the handlers, which call refreshGeneral() and would lead back here. The block
    // covers other listeners of the switch too, so code that must notice such a change has to
    // watch the preference. The blocker restores the earlier signal state when it goes out of
    // scope.
    static void setChecked(SwitchToggle &toggle, bool on)
    {
        const QSignalBlocker blocker(&toggle);
        toggle.setChecked(on);
        toggle.update();
    }

    // Builds the rows anew for this snapshot and records it, so the next refresh with an equal
    // snapshot leaves them alone.
    void showPermissions(const PermissionSnapshot &snapshot)
    {
        m_shownPermissions = snapshot;
        // The cast is unchecked; it holds because buildGeneral() gives this widget a QVBoxLayout.
        auto *rows = static_cast<QVBoxLayout *>(m_permissionRows->layout());
        // Later: the page may be walking its children while this runs.
        while (QLayoutItem *item = rows->takeAt(0)) {
            // Taking an item out of the layout does not hide its widget, and the deletion waits
            // for the event loop. Without this call the old rows would stay visible among the new
            // ones until then.
            item->widget()->hide();
            item->widget()->deleteLater();
            // The layout item does not own its widget, so the two are disposed of separately.
            delete item;
        }
        // With nothing for the user to grant, at most one notice is added. If capture works, the
        // container stays empty and refreshGeneral() hides the group.
        if (!permissions().userGrantsPermissions()) {
            if (!snapshot.screenRecordingGranted)
                rows->addWidget(new SettingsLabel(
                    QStringLiteral("Window capture"),
                    QStringLiteral("Needs a compositing X server (the Composite extension). Without it, previews "
                                   "show app icons and windows move directly."),
                    QStringLiteral("exclamationmark.triangle.fill"), m_environment, QColor(255, 149, 0)));
            return;
        }
        // Each row gets one action that requests the permission and one that opens its settings
        // pane. The callbacks capture this widget and look the service up when they run.
        rows->addWidget(new PermissionRow(
            PermissionRequirement::accessibility, snapshot.accessibilityGranted,
            [this] { permissions().requestAccessibility(); }, [this] { return permissions().openAccessibilitySettings(); },
            m_environment));
        rows->addWidget(makeSettingsDivider());
        rows->addWidget(new PermissionRow(
            PermissionRequirement::screenRecording, snapshot.screenRecordingGranted,
            [this] { permissions().requestScreenRecording(); },
            [this] { return permissions().openScreenRecordingSettings(); }, m_environment));
    }

    // Opens a single pane, judged from a fresh snapshot because permissions may have changed since
    // the button appeared. Only the first missing required entry is looked at: accessibility opens
    // its own pane, and any other case, such as only an optional permission missing, opens screen
    // recording.
    void openFirstMissingPane()
    {
        const PermissionSnapshot snapshot = permissions().snapshot();
        const QList<PermissionRequirement> missing = snapshot.missingRequired();
        if (!missing.isEmpty() && missing.first() == PermissionRequirement::accessibility)
            permissions().openAccessibilitySettings();
        else
            permissions().openScreenRecordingSettings();
    }

    // Disabled for the whole of a recording, from preparing to finalizing.
    void refreshCopyInstalledSettings()
    {
        // Needs the button to exist, so it is called only from the development branch of
        // buildAppInformation() and from the recorder handler set up there. Either flag alone is
        // enough to disable the button.
        const IssueDemoRecorderInterface &recorder = m_controller.issueDemo();
        m_copyInstalledSettings->setEnabled(!recorder.isBusy() && !recorder.isRecording());
    }

    // Builds the application information form. The updates and development groups depend on the
    // conditions below, while the about group is built in every case.
    void buildAppInformation(QVBoxLayout &column, AppVersion version)
    {
        const SettingsEnvironment &environment = m_environment;
        // Without an update service there is no updates group, and updateSettings() returns null.
        if (AppUpdateService *updates = m_controller.updateService()) {
            m_updates = new UpdateSettingsView(*updates, environment);
            column.addWidget(m_updates);
        }
        // A development build gets this group even without a counterpart. Any other build gets it
        // only when the coordinator has one, and then with the switch button alone.
        if (m_isDevelopment || m_controller.variantCoordinator().hasCounterpart()) {
            m_development = new SettingsGroup(QStringLiteral("Development"), environment);
            m_switchCopy = new AppVariantSwitchButton(m_controller, m_isDevelopment);
            m_development->addRow(m_switchCopy);
            if (m_isDevelopment) {
                m_development->addRow(makeSettingsText(
                    QStringLiteral("Development settings and recordings are separate from the installed app. "
                                   "Updates and login launch are disabled."),
                    environment.typography.supporting(), true));
                m_copyInstalledSettings = leadingButton(QStringLiteral("Copy Installed Settings\u2026"));
                // A fixed object name lets the button be looked up by name, for example with
                // findChild().
                m_copyInstalledSettings->setObjectName(QStringLiteral("vorazar-copy-installed-settings"));
                connect(m_copyInstalledSettings, &QPushButton::clicked, this,
                        [this] { m_controller.variantCoordinator().copyInstalledSettings(); });
                m_development->addRow(m_copyInstalledSettings);
                // Sets the starting state directly; the subscription that follows handles later
                // changes.
                refreshCopyInstalledSettings();
                // The signal comes ahead of the change, so the recorder is read one event-loop
                // turn later; reading it at once would give the old state. This widget is the
                // timer's context and the guarded pointer is checked again, so a page destroyed in
                // between is not touched.
                m_recorderChanges = m_controller.issueDemo().objectWillChange.connect([self = QPointer(this)] {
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
        m_version = new AppVersionView(version, m_isDevelopment, environment.typography);
        about->addRow(new SettingsControlRow(versionLabel, m_version));
        auto *commitRow = new SettingsValueRow(QStringLiteral("Commit"), version.shortCommit(), environment);
        // Points at the label inside the row, so it is valid only as long as the row exists.
        m_commit = &commitRow->value();
        // Selection by mouse lets the user copy the commit by hand, and without word wrap it stays
        // on one line.
        m_commit->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_commit->setWordWrap(false);
        about->addRow(commitRow);
        m_copyVersionDetails = leadingButton(QStringLiteral("Copy Version Details"));
        // The description is computed here and captured by value, because the local version object
        // is gone by the time the button is clicked.
        connect(m_copyVersionDetails, &QPushButton::clicked, this, [description = version.diagnosticDescription()] {
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(description);
        });
        about->addRow(m_copyVersionDetails);
        column.addWidget(about);
    }
};

// Takes the version from the current bundle; the next constructor lets the caller supply one.
GeneralSettingsView::GeneralSettingsView(bool showsAppInformation, AppController &controller,
                                         const SettingsEnvironment &environment, QWidget *parent,
                                         std::optional<PracticeSettingsContext> practice)
    : GeneralSettingsView(showsAppInformation, controller, environment, AppVersion::fromBundle(AppBundleInfo::current()),
                          parent, std::move(practice))
{
}

// Creates the content before the base class is constructed, because SettingsPage takes it as an
// argument. The content therefore starts without a parent.
GeneralSettingsView::GeneralSettingsView(bool showsAppInformation, AppController &controller,
                                         const SettingsEnvironment &environment, AppVersion version, QWidget *parent,
                                         std::optional<PracticeSettingsContext> practice)
    : GeneralSettingsView(showsAppInformation, controller, environment,
                          new Content(showsAppInformation, controller, environment, std::move(version)), parent,
                          std::move(practice))
{
}

// Both other constructors end here. The content pointer goes to the base class and is also kept in
// m_content, where the accessors read it.
GeneralSettingsView::GeneralSettingsView(bool showsAppInformation, AppController &controller,
                                         const SettingsEnvironment &environment, Content *content, QWidget *parent,
                                         std::optional<PracticeSettingsContext> practice)
    : SettingsPage(controller, environment, frameOptions(showsAppInformation, std::move(practice)), content, parent),
      m_showsAppInformation(showsAppInformation), m_controller(controller), m_content(content)
{
    setObjectName(QStringLiteral("GeneralSettingsView"));
    // The login item can change while another application is in front, so its state is read again
    // on each activation.
    m_activation = controller.notifications().observe(ApplicationNotifications::didBecomeActive,
                                                      [this](const Notification &) { copyLoginItemState(); });
}

GeneralSettingsView::~GeneralSettingsView()
{
    // The handler captures this object, so the observation ends before the members and the base
    // class are destroyed.
    m_activation.cancel();
}

// The stored login preference may be out of date by the time the page is shown, so it is read
// again after the base class has handled the event.
void GeneralSettingsView::showEvent(QShowEvent *event)
{
    SettingsPage::showEvent(event);
    copyLoginItemState();
}

// The service's answer overwrites the preference, not the other way round: a stored true becomes
// false when the service reports the login item as disabled. The value is assigned directly
// instead of through setLaunchAtLogin(), as this only records a state. The refresh comes second so
// that it reads the new value.
void GeneralSettingsView::copyLoginItemState()
{
    m_controller.preferences().launchAtLogin = m_controller.launchAtLogin().isEnabled();
    refresh();
}

// The accessors hand out the content's widgets without giving up ownership. Those from here to
// testPanel() belong to the general form and return null on the application information page.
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
// From here on the widgets belong to the application information form and are null in the general
// one.
UpdateSettingsView *GeneralSettingsView::updateSettings() const { return m_content->m_updates; }
SettingsGroup *GeneralSettingsView::developmentGroup() const { return m_content->m_development; }
QPushButton *GeneralSettingsView::switchCopyButton() const { return m_content->m_switchCopy; }
// Also null on the application information page of a build that is not a development build, even
// when the development group is shown.
QPushButton *GeneralSettingsView::copyInstalledSettingsButton() const { return m_content->m_copyInstalledSettings; }
AppVersionView *GeneralSettingsView::versionView() const { return m_content->m_version; }
QLabel *GeneralSettingsView::commit() const { return m_content->m_commit; }
QPushButton *GeneralSettingsView::copyVersionDetailsButton() const { return m_content->m_copyVersionDetails; }

} // namespace Vorazar
