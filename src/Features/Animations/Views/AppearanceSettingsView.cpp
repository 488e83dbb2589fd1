/*
 * Builds the Motion settings page: a choice between instant and animated windows, a length slider,
 * a warning when smooth motion is not possible, and a choice of fallback. Content creates the rows
 * once and binds them to the preferences store through closures that read and write it. Its
 * refresh then works out from the preferences, the permission state and the reduce-motion query
 * which rows are enabled and which notes show. The outer view puts Content into a settings page
 * and gives access to its rows.
 */
#include "Features/Animations/Views/AppearanceSettingsView.h"

#include "Preferences/PermissionService.h"
#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/SettingsSection.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Settings/Views/TuningSlider.h"
#include "Preferences/PreferencesStore.h"

#include <QFrame>
#include <QVBoxLayout>
#include <QLabel>

namespace Vorazar {

namespace {

// Keeps the length between 0.08 and 0.35 seconds. The value itself is read and written by the
// closures passed beside this description.
TuningControl durationControl()
{
    return {QStringLiteral("windowAnimationDuration"),
            QStringLiteral("Layout animation length"),
            QString(),
            NumericSetting::windowAnimationDuration,
            {0.08, 0.35},
            QStringLiteral(" s"),
            2,
            std::nullopt,
            QString()};
}

// Takes the practice context by value and moves it on, so the caller's optional is used up when it
// is moved in.
SettingsPage::Options frameOptions(std::optional<PracticeSettingsContext> practice)
{
    SettingsPage::Options options;
    options.title = QStringLiteral("Motion");
    options.symbol = icon(SettingsSection::appearance);
    options.practice = std::move(practice);
    return options;
}

// A Boolean picker over a stored setting that restores its registered default.
SettingsChoicePicker *booleanPicker(PreferencesStore &preferences, BooleanSetting key, const QString &title,
                                    const QString &detail, QList<SettingsChoice> choices,
                                    const SettingsEnvironment &environment)
{
    // The closures hold the store by reference and the key by value, so the store must outlive the
    // picker. Values pass through QVariant and toBool, so the choices need to carry Booleans.
    return new SettingsChoicePicker(
        {title, detail, QVariant(PreferencesStore::defaultValue(key)),
         [&preferences, key] { preferences.setting(key) = PreferencesStore::defaultValue(key); }},
        {[&preferences, key] { return QVariant(preferences.setting(key).value()); },
         [&preferences, key](const QVariant &value) { preferences.setting(key) = value.toBool(); }},
        std::move(choices), environment);
}

} // namespace

class AppearanceSettingsView::Content final
    : public QWidget
    , public SettingsBoundView {
public:
    Content(Services services, const SettingsEnvironment &environment)
        : m_services(std::move(services))
    {
        // Taken from the member, because the parameter has already been moved from.
        PreferencesStore &preferences = m_services.preferences;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto *group = new SettingsGroup({QStringLiteral("Motion"), QString(), std::nullopt}, environment);
        m_motion = booleanPicker(preferences, BooleanSetting::windowAnimationsEnabled, QStringLiteral("Window motion"),
                                 QStringLiteral("Vorazar follows the desktop's reduce-motion setting."),
                                 {{QVariant(false), QStringLiteral("Instant"), std::nullopt},
                                  {QVariant(true), QStringLiteral("Animated"), std::nullopt}},
                                 environment);
        group->addRow(m_motion);
        group->addRow(makeSettingsDivider());
        m_duration =
            new TuningSlider(durationControl(),
                             {[&preferences] { return preferences.windowAnimationDuration.value(); },
                              [&preferences](const double &seconds) { preferences.windowAnimationDuration = seconds; }},
                             {}, environment);
        group->addRow(m_duration);
        // Starts empty; refresh supplies the reason why the slider is disabled.
        m_durationNote = makeSettingsText(QString(), environment.typography.supporting(), true);
        group->addRow(m_durationNote);
        // The wording is chosen once, when the page is built: either the user can grant the
        // permission, or the X server lacks what is needed. Later refreshes only show or hide the
        // label.
        m_warning = m_services.permissions.userGrantsPermissions()
            ? new SettingsLabel(QStringLiteral("Smooth motion needs Screen Recording"),
                                QStringLiteral("Allow Screen Recording in General for smoother window motion. Until "
                                               "then, windows use the option below."),
                                QStringLiteral("exclamationmark.triangle.fill"), environment, QColor(255, 149, 0))
            : new SettingsLabel(QStringLiteral("Smooth motion needs a compositing X server"),
                                QStringLiteral("The X server lacks the Composite extension, so windows use the "
                                               "option below."),
                                QStringLiteral("exclamationmark.triangle.fill"), environment, QColor(255, 149, 0));
        group->addRow(m_warning);
        group->addRow(makeSettingsDivider());
        m_fallback = booleanPicker(
            preferences, BooleanSetting::preferNativeWindowTiling, QStringLiteral("If smooth motion is unavailable"),
            QStringLiteral("Choose how windows reach their layout when the usual animation cannot start."),
            {{QVariant(false), QStringLiteral("Move and resize directly"),
              QStringLiteral("The window may redraw as it moves and resizes.")},
             {QVariant(true), QStringLiteral("Try the desktop's own tiling"),
              QStringLiteral("Layouts the desktop can tile itself use its motion and spacing. Other layouts, and "
                             "every layout on a desktop without tiling of its own, move directly.")}},
            environment);
        group->addRow(m_fallback);
        // The text is fixed, and refresh shows it only while Instant is chosen, when the fallback
        // picker is disabled.
        m_fallbackNote = makeSettingsText(
            QStringLiteral("Choose Animated to change how windows move when smooth motion is unavailable."),
            environment.typography.supporting(), true);
        group->addRow(m_fallbackNote);
        column->addWidget(group);
        column->addStretch(1);
        // Has to stay last: refresh uses the row pointers, which have no value until the lines
        // above have set them.
        refresh();
    }

    // Derives the state of every dependent row anew, so it can be called at any time after
    // construction. With Animated chosen, reduce motion off and no screen recording, the slider is
    // enabled and the warning shows. Turning reduce motion on disables the slider and hides the
    // warning, but leaves the fallback picker enabled.
    void refresh() override
    {
        const bool animated = m_services.preferences.windowAnimationsEnabled.value();
        // The query is optional; without one, reduce motion counts as off.
        const bool reduceMotion = m_services.reduceMotion && m_services.reduceMotion();
        const bool screenRecording = m_services.permissions.screenRecordingGranted.value();
        m_duration->setEnabled(animated && !reduceMotion);
        // Reduce motion is tested first: while it is on, choosing Animated would not enable the
        // slider, so that advice would mislead.
        if (reduceMotion)
            m_durationNote->setText(QStringLiteral("Animation length is unavailable while reduce motion is on in "
                                                   "the desktop's settings."));
        else if (!animated)
            m_durationNote->setText(QStringLiteral("Choose Animated to adjust the animation length."));
        else
            m_durationNote->clear();
        // An empty label is hidden so that it takes no room between the rows.
        m_durationNote->setVisible(!m_durationNote->text().isEmpty());
        m_warning->setVisible(animated && !reduceMotion && !screenRecording);
        m_fallback->setEnabled(animated);
        m_fallbackNote->setVisible(!animated);
    }

    Services m_services;
    SettingsChoicePicker *m_motion;
    TuningSlider *m_duration;
    QLabel *m_durationNote;
    SettingsLabel *m_warning;
    SettingsChoicePicker *m_fallback;
    QLabel *m_fallbackNote;
};

// Delegates so that the new Content has a name in the second constructor, which both hands it to
// the page and keeps it. The services are copied into it, not moved, since services.host is read
// in the same argument list and the order of evaluation is not fixed.
AppearanceSettingsView::AppearanceSettingsView(Services services, const SettingsEnvironment &environment,
                                               QWidget *parent, std::optional<PracticeSettingsContext> practice)
    : AppearanceSettingsView(services.host, environment, new Content(services, environment), parent,
                             std::move(practice))
{
}

// The base class receives the content as the page's body, while m_content keeps its concrete type
// for the accessors below.
AppearanceSettingsView::AppearanceSettingsView(SettingsPageHost &host, const SettingsEnvironment &environment,
                                               Content *content, QWidget *parent,
                                               std::optional<PracticeSettingsContext> practice)
    : SettingsPage(host, environment, frameOptions(std::move(practice)), content, parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("AppearanceSettingsView"));
}

// These accessors are const for the view only: the rows they return can still be changed. The
// references are valid as long as the content widget and its rows exist.
SettingsChoicePicker &AppearanceSettingsView::motionPicker() const { return *m_content->m_motion; }
TuningSlider &AppearanceSettingsView::durationSlider() const { return *m_content->m_duration; }
QLabel &AppearanceSettingsView::durationNote() const { return *m_content->m_durationNote; }
SettingsLabel &AppearanceSettingsView::screenRecordingWarning() const { return *m_content->m_warning; }
SettingsChoicePicker &AppearanceSettingsView::fallbackPicker() const { return *m_content->m_fallback; }
QLabel &AppearanceSettingsView::fallbackNote() const { return *m_content->m_fallbackNote; }

} // namespace Vorazar
