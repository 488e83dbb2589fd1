#pragma once

#include "Features/Onboarding/OnboardingSampleApp.h"
#include "Features/Settings/SettingsSection.h"
#include "Features/Settings/Views/SettingsPage.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Features/Shortcuts/Views/SettingsPageServices.h"
#include "Features/Settings/Views/SettingsRestoreMenu.h"
#include "Features/Settings/ProductFeatureSidebarVisibility.h"
#include "Preferences/PracticeConfigurationFeature.h"
#include "Shared/DeferredRefresh.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

class OnboardingStageModel;
class PermissionService;
class PreferencesStore;
class SettingsToggleRow;
class ShortcutConflictBanner;

// Tells that the practice switcher needs Accessibility to take its shortcut first; empty while
// Accessibility is granted.
class PracticeSwitcherAccessibilityNotice final : public QWidget {
public:
    static inline const QString text =
        QStringLiteral("Grant Accessibility to capture the switcher shortcut before the system. You can still try "
                       "the sample windows with the controls here.");

    PracticeSwitcherAccessibilityNotice(PermissionService &permissions, std::function<void()> grantAccessibility,
                                        const SettingsEnvironment &environment, QWidget *parent = nullptr);

    QPushButton &grantButton() const { return *m_grant; }
    // Shows or hides itself from the permission state.
    void refresh();

private:
    PermissionService &m_permissions;
    QPushButton *m_grant = nullptr;
};

// The floating card of the practice desktop in configuration mode: the settings of one section
// beside the sample windows, the master switch, a chooser of the active sample window, the
// feature's instruction, the sample switcher's preview, the section's restore menu and a button
// that brings the sample windows back. Every control writes the real settings at once.
class PracticeConfigurationPanel final
    : public QWidget
    , public SettingsFocusRevealer {
public:
    static constexpr int panelWidth = 480;

    // A section's page in the panel's practice form, made with the page services given (none: the
    // pages that need them keep their stand-ins).
    using SectionPageFactory = std::function<QWidget *(SettingsSection, const SettingsEnvironment &,
                                                       const SettingsPageServices *, PracticeSettingsContext)>;

    struct Services {
        PreferencesStore &preferences;
        PermissionService &permissions;
        // Announced before any change of the application's state; the panel reads it a turn later.
        Signal<> &applicationWillChange;
        // Which features' sections the picker offers.
        Published<ProductFeatureSidebarVisibility> &featureSidebarVisibility;
        // While a shortcut recorder records, no section may change.
        const Published<bool> &shortcutRecorderActive;
        SectionPageFactory makeSectionPage;
        SettingsRestoreMenu::Services restoreMenu;
        // Shows the application's pending user-facing error over `window`; nothing without one.
        std::function<void(QWidget *window)> presentUserFacingError;
        // Labels the keys of the shortcut-change banner.
        const Platform::KeyboardLayout &keyboardLayout;
        // The application's page services; none: the Shortcuts page stays a stand-in.
        const SettingsPageServices *pages = nullptr;
    };

    PracticeConfigurationPanel(OnboardingStageModel &model, Services services, QWidget *parent = nullptr);
    ~PracticeConfigurationPanel() override;

    // The section picked, else the model's feature's, else General.
    SettingsSection section() const;
    std::optional<PracticeConfigurationFeature> practiceFeature() const;
    std::optional<SettingsSection> selectedSection() const { return m_selectedSection; }

    // What the section menu calls: shows the section and, when it has a practice feature,
    // switches the practice desktop to it.
    void select(SettingsSection section);
    // Replaces a section whose feature is hidden by General.
    void reconcileSectionVisibility();
    // Reads the model, the settings and the controller now.
    void refresh();

    // --- inspection ---
    QComboBox &sectionPicker() const { return *m_picker; }
    SettingsToggleRow &masterSwitch() const { return *m_master; }
    QLabel &pausedNote() const { return *m_paused; }
    // The section's own page; the practice block while the section has a feature, else none.
    QWidget *sectionContent() const { return m_content; }
    QWidget *practiceBlock() const { return m_practiceBlock; }
    QPushButton *sampleButton(OnboardingSampleApp app) const;
    QLabel *activityLabel() const { return m_activity; }
    QLabel *instructionLabel() const { return m_instruction; }
    PracticeSwitcherAccessibilityNotice *accessibilityNotice() const { return m_notice; }
    QPushButton *switcherPreviewButton() const { return m_switcherPreview; }
    QPushButton &resetButton() const { return *m_reset; }
    SettingsRestoreMenu &restoreMenu() const { return *m_restoreMenu; }
    ShortcutConflictBanner *shortcutConflictBanner() const { return m_banner; }
    QScrollArea *body() const { return m_body; }
    const PracticeSettingsContext &practiceContext() const { return m_practice; }

    void revealSettingsFocus(QWidget &control) override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildPicker(const ProductFeatureSidebarVisibility &visibility);
    void rebuildBody();
    QWidget *makePracticeBlock(PracticeConfigurationFeature feature);
    void reconcile(const ProductFeatureSidebarVisibility &visibility);
    void updateBanner();

    OnboardingStageModel &m_model;
    Services m_services;
    SettingsEnvironment m_environment;
    PracticeSettingsContext m_practice;
    // The application's page services with the practice context in their recorder.
    std::optional<SettingsPageServices> m_pageServices;
    std::optional<SettingsSection> m_selectedSection;
    std::optional<SettingsSection> m_shownSection;
    bool m_appeared = false;

    QComboBox *m_picker = nullptr;
    QWidget *m_bannerSlot = nullptr;
    ShortcutConflictBanner *m_banner = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QScrollArea *m_body = nullptr;
    SettingsToggleRow *m_master = nullptr;
    QLabel *m_paused = nullptr;
    QWidget *m_practiceBlock = nullptr;
    QWidget *m_content = nullptr;
    std::array<QPushButton *, 4> m_sampleButtons{};
    QLabel *m_activity = nullptr;
    QLabel *m_instruction = nullptr;
    PracticeSwitcherAccessibilityNotice *m_notice = nullptr;
    QPushButton *m_switcherPreview = nullptr;
    QPushButton *m_reset = nullptr;
    SettingsRestoreMenu *m_restoreMenu = nullptr;

    DeferredRefresh m_refresh;
    std::vector<Subscription> m_subscriptions;
};

} // namespace Vorazar
