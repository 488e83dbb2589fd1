#pragma once

#include "Features/Analytics/ProductFeature.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/Settings/SettingsOperationalStatus.h"
#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Shared/Subscription.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace Vorazar {

class SettingsAnchorRegistry;
class SettingsPageHost;
class SwitchToggle;

// How a page shown inside the onboarding practice panel reaches that panel.
struct PracticeSettingsContext {
    std::function<void(WindowAction)> perform;
    std::function<void(bool)> recordingChanged;
};

// Something that scrolls a control into view when the control gains focus: a page, or a host
// that scrolls pages itself.
class SettingsFocusRevealer {
public:
    virtual ~SettingsFocusRevealer() = default;
    virtual void revealSettingsFocus(QWidget &control) = 0;
};

// Asks the nearest revealer around `control` to scroll it into view; nothing outside one.
void revealSettingsFocus(QWidget &control);

// The state word beside a page's enable switch.
QString settingsPageStatusText(bool controlsEnabled, bool isEnabled, SettingsOperationalStatus status);

// The frame of a settings page: header (icon, title, summary, enable switch), the content in a
// centred column of at most 1100 points, and an optional inspector pinned under the scroll area.
// In practice form only the enable row and the content are shown; the panel scrolls.
class SettingsPage
    : public QWidget
    , public SettingsFocusRevealer {
    Q_OBJECT
public:
    struct Options {
        QString title;
        std::optional<QString> symbol;
        std::optional<QString> summary;
        std::optional<SettingsBinding<bool>> isEnabled;
        bool controlsEnabled = true;
        QWidget *inspector = nullptr;
        std::optional<PracticeSettingsContext> practice;
        // The feature whose remote switch governs the page: while the host reports it unavailable
        // the controls are off as with `controlsEnabled` false, and the availability notice shows
        // above the content. Re-read on every refresh.
        std::optional<ProductFeature> availability;
    };

    SettingsPage(SettingsPageHost &host, const SettingsEnvironment &environment, Options options, QWidget *content,
                 QWidget *parent = nullptr);
    ~SettingsPage() override;

    const QString &title() const { return m_options.title; }
    const std::optional<PracticeSettingsContext> &practice() const { return m_options.practice; }

    // The anchor to scroll to and highlight. The scroll happens a turn later, once the layout
    // has settled; setting another target before then cancels it, and setting the same target
    // again does nothing.
    void setTarget(std::optional<QString> target);
    std::optional<QString> target() const { return m_target; }

    SettingsAnchorRegistry &anchors() const { return *m_anchors; }
    // Null in practice form.
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QWidget *inspector() const { return m_options.inspector; }
    // Pins another inspector under the scroll area; the page takes it and deletes the one before.
    // Null removes it. In practice form no inspector shows.
    void setInspector(QWidget *inspector);
    // The enable switch and its state word; null without an enable binding.
    SwitchToggle *enableSwitch() const { return m_switch; }
    QString statusText() const;
    // `controlsEnabled`, and the page's feature available as of the last refresh.
    bool controlsEnabled() const { return m_controlsEnabled; }
    // Null on a page without `availability`; hidden while the feature is available.
    QWidget *availabilityNotice() const { return m_notice; }

    void revealSettingsFocus(QWidget &control) override;
    // Re-reads the host and every bound view of the page.
    void refresh();

signals:
    // The page scrolled so that this anchor is centred.
    void scrolledToTarget(const QString &target);
    // The target became another one (sent before the scroll, so a page can show the target first).
    void targetChanged();

private:
    QWidget *makeHeader(const SettingsEnvironment &environment);
    void scrollToTarget(const QString &target);

    SettingsPageHost &m_host;
    Options m_options;
    SettingsAnchorRegistry *m_anchors = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    SwitchToggle *m_switch = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_notice = nullptr;
    QWidget *m_enableRow = nullptr; // practice form
    bool m_controlsEnabled = true;
    std::optional<QString> m_target;
    quint64 m_targetGeneration = 0;
    Subscription m_hostChanges;
};

} // namespace Vorazar
