/*
 * Shows a card of real settings beside the sample windows, so that a change can be tried at once.
 * The section on display is worked out by section() from the user's choice and the model, and the
 * scrollable body is built anew when that section changes. refresh() then copies the state of the
 * preferences, permissions and model into the widgets, and runs after clicks here and after their
 * change signals. A change in which features are visible takes another path: it first moves the
 * panel off a hidden section and then refills the picker.
 */
#include "Features/Onboarding/Views/PracticeConfigurationPanel.h"

#include "Features/Shortcuts/Views/ShortcutConflictBannerSlot.h"
#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Shortcuts/Views/ShortcutConflictBanner.h"
#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

// Holds the section's number on each selectable picker item. Headings carry no value under this
// role, which is how the code tells them apart.
constexpr int practiceSectionRole = Qt::UserRole + 1;

QFrame *practicePanelDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

// --- PracticeSwitcherAccessibilityNotice ------------------------------------------------------

PracticeSwitcherAccessibilityNotice::PracticeSwitcherAccessibilityNotice(PermissionService &permissions,
                                                                         std::function<void()> grantAccessibility,
                                                                         const SettingsEnvironment &environment,
                                                                         QWidget *parent)
    : QWidget(parent)
    , m_permissions(permissions)
{
    setObjectName(QStringLiteral("PracticeSwitcherAccessibilityNotice"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(makeSettingsText(text, environment.typography.supporting(), true, this));
    m_grant = new QPushButton(QStringLiteral("Grant Accessibility"), this);
    // The callback may be empty; the button then does nothing.
    connect(m_grant, &QPushButton::clicked, this, [grant = std::move(grantAccessibility)] {
        if (grant)
            grant();
    });
    stack->addWidget(m_grant, 0, Qt::AlignLeft);
    refresh();
}

// Shows the notice only while access is not granted. It reads the service's current value without
// asking for a new check, so the panel calls it again on each of its refreshes.
void PracticeSwitcherAccessibilityNotice::refresh() { setVisible(!m_permissions.accessibilityGranted.value()); }

// --- PracticeConfigurationPanel ---------------------------------------------------------------

PracticeConfigurationPanel::PracticeConfigurationPanel(OnboardingStageModel &model, Services services, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_services(std::move(services))
    , m_environment{InterfaceTypography(QApplication::font()), {}}
    , m_refresh(this, [this] { refresh(); })
{
    setObjectName(QStringLiteral("PracticeConfigurationPanel"));
    setAccessibleName(QStringLiteral("Practice desktop settings"));
    setFixedWidth(panelWidth);
    // paintEvent() draws a rounded, slightly translucent card, so Qt is told not to fill the
    // rectangle behind it.
    setAttribute(Qt::WA_NoSystemBackground);

    // The callbacks hold the model and not the panel, so copies handed to the section pages do not
    // depend on the panel's lifetime. The model must outlive them.
    OnboardingStageModel *stage = &m_model;
    m_practice.perform = [stage](WindowAction action) { stage->tryConfigurationAction(action); };
    m_practice.recordingChanged = [stage](bool recording) { stage->setShortcutRecording(recording); };
    // The panel works on its own copy of the page services and puts the practice callbacks into
    // that copy, which leaves the caller's recorder settings as they were. This must happen before
    // the first rebuildBody(), which passes the copy on.
    if (m_services.pages) {
        m_pageServices.emplace(*m_services.pages);
        m_pageServices->recorder.practice = m_practice;
    }

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);

    auto *header = new QVBoxLayout;
    header->setSpacing(8);
    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("PracticeSettingsCategory"));
    m_picker->setAccessibleName(QStringLiteral("Settings category"));
    m_picker->setFont(m_environment.typography.sectionTitle());
    // rebuildPicker() casts the picker's model to this type.
    m_picker->setModel(new QStandardItemModel(m_picker));
    // This signal comes from the user's choice and not from setCurrentIndex(), so refresh() can
    // move the selection without calling select() again.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QVariant chosen = m_picker->itemData(index, practiceSectionRole);
        // An item without a section is ignored; converting its empty value would give 0, which
        // could pass for a real section.
        if (chosen.isValid())
            select(SettingsSection(chosen.toInt()));
    });
    header->addWidget(m_picker, 0, Qt::AlignLeft);
    header->addWidget(makeSettingsText(QStringLiteral("Sample windows. Changes save immediately."),
                                       m_environment.typography.metadata(), true, this));
    stack->addLayout(header);

    m_bannerSlot = new QWidget(this);
    auto *bannerLayout = new QVBoxLayout(m_bannerSlot);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    m_bannerSlot->hide();
    stack->addWidget(m_bannerSlot);
    stack->addWidget(practicePanelDivider(this));

    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    // The body takes all the height that the header, the banner and the footer leave.
    stack->addLayout(m_bodyLayout, 1);
    stack->addWidget(practicePanelDivider(this));

    auto *footer = new QHBoxLayout;
    m_reset = new QPushButton(QStringLiteral("Reset windows"), this);
    m_reset->setToolTip(QStringLiteral("Bring all sample windows back to the desktop. Your settings stay saved."));
    connect(m_reset, &QPushButton::clicked, this, [this] { m_model.resetConfigurationWindows(); });
    footer->addWidget(m_reset, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    m_restoreMenu = new SettingsRestoreMenu(m_services.restoreMenu, this);
    footer->addWidget(m_restoreMenu, 0, Qt::AlignVCenter);
    stack->addLayout(footer);
    stack->addWidget(makeSettingsText(QStringLiteral("Esc to close"), m_environment.typography.metadata(), true, this));

    rebuildPicker(m_services.featureSidebarVisibility.value());
    // The body has to exist before the first refresh(), which uses the master switch and the
    // paused text without checking for null.
    rebuildBody();
    updateBanner();

    // These four sources all lead to the same refresh, since a change in any of them can alter
    // what the widgets show.
    for (Signal<> *changes : {&m_services.applicationWillChange, &m_services.preferences.objectWillChange(),
                              &m_model.objectWillChange, &m_services.permissions.objectWillChange})
        m_subscriptions.push_back(changes->connect([this] { m_refresh.schedule(); }));
    // The first value is the one the panel was built with: only later changes reconcile.
    bool first = true;
    m_subscriptions.push_back(m_services.featureSidebarVisibility.subscribe(
        [this, first](const ProductFeatureSidebarVisibility &visibility) mutable {
            // The flag is captured by copy and changed inside the callback, which is why the
            // lambda is mutable. The first call finds true, stores false and returns; later calls
            // go on.
            if (std::exchange(first, false))
                return;
            // Reconciling comes first, so the picker is refilled after the panel has left a
            // section that is no longer visible.
            reconcile(visibility);
            rebuildPicker(visibility);
        }));
    refresh();
}

// The subscriptions go before anything else is torn down, so no signal can reach a panel that is
// partly destroyed.
PracticeConfigurationPanel::~PracticeConfigurationPanel() { m_subscriptions.clear(); }

// An explicit choice wins, then the model's current feature, then General. If the user picks
// General while the model shows the switcher, the panel stays on General, and later changes of the
// model's feature do not move it.
SettingsSection PracticeConfigurationPanel::section() const
{
    if (m_selectedSection)
        return *m_selectedSection;
    if (const auto feature = m_model.configurationFeature.value())
        return settingsSection(*feature);
    return SettingsSection::general;
}

// Empty when the section has nothing to practise; the body then has no practice block.
std::optional<PracticeConfigurationFeature> PracticeConfigurationPanel::practiceFeature() const
{
    return practiceConfigurationFeatureFromSettingsSection(section());
}

// Null while the section shown has no practice block, because rebuildBody() clears the array. The
// app's enum value is the index, so it must stay within the array.
QPushButton *PracticeConfigurationPanel::sampleButton(OnboardingSampleApp app) const
{
    return m_sampleButtons[std::size_t(app)];
}

void PracticeConfigurationPanel::select(SettingsSection section)
{
    // Stored before the model is told, so anything that asks for section() during that call
    // already gets the new choice.
    m_selectedSection = section;
    // Sections without a practice feature change only the settings shown.
    if (const auto feature = practiceConfigurationFeatureFromSettingsSection(section))
        m_model.showConfigurationFeature(*feature);
    // Runs even when the same section is chosen again, which returns the scroll view to its top.
    // It also records the section as shown, so the refresh() that follows need not build the body
    // a second time.
    rebuildBody();
    refresh();
}

void PracticeConfigurationPanel::reconcileSectionVisibility()
{
    reconcile(m_services.featureSidebarVisibility.value());
}

void PracticeConfigurationPanel::reconcile(const ProductFeatureSidebarVisibility &visibility)
{
    // A section that belongs to no product feature cannot be hidden this way and is left alone.
    // One whose feature is hidden gives way to General.
    const auto feature = productFeature(section());
    if (!feature || visibility.isVisible(*feature))
        return;
    select(SettingsSection::general);
}

void PracticeConfigurationPanel::rebuildPicker(const ProductFeatureSidebarVisibility &visibility)
{
    auto *items = static_cast<QStandardItemModel *>(m_picker->model());
    // Clearing and refilling the list moves the current index; blocking the signals keeps those
    // steps from being reported as changes.
    const QSignalBlocker quiet(m_picker);
    items->clear();
    for (const auto &group : visibleSettingsSectionGroups(visibility)) {
        // The group's title heads its sections and cannot be picked.
        auto *heading = new QStandardItem(group.title);
        heading->setFlags(Qt::NoItemFlags);
        QFont font = m_picker->font();
        font.setPointSizeF(font.pointSizeF() * 0.8);
        heading->setFont(font);
        items->appendRow(heading);
        for (const SettingsSection member : group.sections) {
            // The spaces indent the section under its heading. The accessible text set below holds
            // the title without them, so they are not part of what assistive tools are given.
            auto *item = new QStandardItem(QStringLiteral("   ") + title(member));
            item->setData(int(member), practiceSectionRole);
            item->setData(title(member), Qt::AccessibleTextRole);
            items->appendRow(item);
        }
    }
    // The search gives -1 when the section is not in the list, and the picker then shows no
    // selection.
    const int shown = m_picker->findData(int(section()), practiceSectionRole);
    m_picker->setCurrentIndex(shown);
}

void PracticeConfigurationPanel::rebuildBody()
{
    const SettingsSection shown = section();
    // refresh() compares this with section() to find out whether the body is out of date.
    m_shownSection = shown;
    // A new section gets a new scroll view, at its top.
    if (m_body) {
        m_bodyLayout->removeWidget(m_body);
        m_body->hide();
        // Deletion waits for the event loop, because a click on a sample button inside the old
        // body can lead here, and the button must survive its own signal. Hiding the body first
        // takes it off the screen at once.
        m_body->deleteLater();
    }
    // These point into the old body and would dangle once it is deleted. Only some sections create
    // them again, and refresh() takes null to mean that the section has no such part.
    m_practiceBlock = nullptr;
    m_sampleButtons = {};
    m_activity = nullptr;
    m_instruction = nullptr;
    m_notice = nullptr;
    m_switcherPreview = nullptr;

    m_body = new QScrollArea(this);
    m_body->setObjectName(QStringLiteral("PracticeSettingsBody"));
    // The column follows the width of the view, so the content scrolls only vertically.
    m_body->setWidgetResizable(true);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget;
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 12, 4, 12);
    stack->setSpacing(16);

    PreferencesStore &preferences = m_services.preferences;
    // The row reads and writes the store through a reference, so the switch changes the real
    // setting, and the store must outlive the row.
    m_master = new SettingsToggleRow(QStringLiteral("Vorazar"),
                                     {[&preferences] { return preferences.masterEnabled.value(); },
                                      [&preferences](const bool &on) { preferences.masterEnabled = on; }},
                                     m_environment, column);
    stack->addWidget(m_master);
    m_paused = makeSettingsText(QStringLiteral("Vorazar is paused. Turn it on to try your settings."),
                                m_environment.typography.supporting(), true, column);
    stack->addWidget(m_paused);
    if (const auto feature = practiceFeature()) {
        m_practiceBlock = makePracticeBlock(*feature);
        stack->addWidget(m_practiceBlock);
    }
    // Without page services the page maker receives null and must cope with it. It is also given
    // the practice callbacks directly.
    m_content =
        m_services.makeSectionPage(shown, m_environment, m_pageServices ? &*m_pageServices : nullptr, m_practice);
    // A name set by the page itself is kept; only a page without one gets the general name.
    m_content->setObjectName(m_content->objectName().isEmpty() ? QStringLiteral("PracticeSectionContent")
                                                               : m_content->objectName());
    stack->addWidget(m_content);
    stack->addStretch(1);
    // The column already has its layout when it is handed over, as the scroll area needs to size
    // it. From here the scroll area owns it.
    m_body->setWidget(column);
    m_bodyLayout->addWidget(m_body);
    // Keeps the footer's restore menu on the same section as the body.
    m_restoreMenu->setState(shown, false);
}

// Builds the part that acts on the sample windows. The block starts without a parent and gets one
// when rebuildBody() adds it to the column. Checked states, the activity line, the instruction and
// the preview's label stay unset here until refresh() fills them in.
QWidget *PracticeConfigurationPanel::makePracticeBlock(PracticeConfigurationFeature feature)
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("PracticeBlock"));
    auto *stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto *windows = new QWidget(block);
    auto *windowStack = new QVBoxLayout(windows);
    windowStack->setContentsMargins(0, 0, 0, 0);
    windowStack->setSpacing(12);
    windowStack->addWidget(makeSettingsText(QStringLiteral("Active sample window"),
                                            m_environment.typography.controlTitle(), false, windows));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (const OnboardingSampleApp app : allOnboardingSampleApps) {
        auto *button = new QPushButton(title(app), windows);
        button->setObjectName(QStringLiteral("PracticeSample-") + rawValue(app));
        button->setAccessibleName(QStringLiteral("Focus sample ") + title(app) + QStringLiteral(" window"));
        // A click on a checkable button flips its state by itself, so clicking the window already
        // in front would leave it unchecked. The refresh() after the click sets the state again
        // from the model's front window.
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont small = button->font();
        small.setPointSizeF(small.pointSizeF() * 0.92);
        button->setFont(small);
        connect(button, &QPushButton::clicked, this, [this, app] {
            m_model.focus(app);
            refresh();
        });
        m_sampleButtons[std::size_t(app)] = button;
        row->addWidget(button);
    }
    windowStack->addLayout(row);
    m_activity = makeSettingsText({}, m_environment.typography.metadata(), true, windows);
    m_activity->setObjectName(QStringLiteral("PracticeActivity"));
    windowStack->addWidget(m_activity);
    stack->addWidget(windows);

    m_instruction = makeSettingsText({}, m_environment.typography.supporting(), true, block);
    m_instruction->setObjectName(QStringLiteral("PracticeInstruction"));
    stack->addWidget(m_instruction);

    // Only the switcher's block has the permission notice and the preview button; for other
    // features both pointers stay null.
    if (feature == PracticeConfigurationFeature::switcher) {
        OnboardingStageModel *stage = &m_model;
        m_notice = new PracticeSwitcherAccessibilityNotice(
            m_services.permissions, [stage] { stage->grantAccessibility(); }, m_environment, block);
        stack->addWidget(m_notice);
        m_switcherPreview = new QPushButton(block);
        m_switcherPreview->setObjectName(QStringLiteral("PracticeSwitcherPreview"));
        connect(m_switcherPreview, &QPushButton::clicked, this, [this] {
            m_model.previewConfigurationSwitcher();
            refresh();
        });
        stack->addWidget(m_switcherPreview, 0, Qt::AlignLeft);
    }
    return block;
}

void PracticeConfigurationPanel::refresh()
{
    // The section can change without select(): while the user has chosen none, a new feature in
    // the model changes the result of section(). The old body is then replaced before its widgets
    // are updated.
    if (m_shownSection != section())
        rebuildBody();
    {
        // The selection follows the section here, and nobody should take that for a new choice.
        const QSignalBlocker quiet(m_picker);
        m_picker->setCurrentIndex(m_picker->findData(int(section()), practiceSectionRole));
    }
    // No section may change while a recorder captures keys.
    m_picker->setEnabled(!m_services.shortcutRecorderActive.value());

    const PreferencesStore &preferences = m_services.preferences;
    const bool masterOn = preferences.masterEnabled.value();
    m_master->refresh();
    m_paused->setVisible(!masterOn);

    const auto front = m_model.workspace.value().frontApp();
    const QColor accent = SettingsColors::accent(palette());
    for (const OnboardingSampleApp app : allOnboardingSampleApps) {
        QPushButton *button = m_sampleButtons[std::size_t(app)];
        // Sections without a practice block have no sample buttons.
        if (!button)
            continue;
        const bool isFront = front == app;
        button->setChecked(isFront);
        button->setEnabled(masterOn);
        // Each button starts again from the panel's palette, so one that is no longer in front
        // loses its accent colour.
        QPalette look = palette();
        if (isFront) {
            look.setColor(QPalette::Button, accent);
            look.setColor(QPalette::ButtonText, Qt::white);
        }
        button->setPalette(look);
    }
    if (m_activity) {
        const auto activity = m_model.configurationActivity.value();
        m_activity->setText(activity.value_or(QString()));
        // With no activity the line is hidden, so it leaves no gap in the layout.
        m_activity->setVisible(activity.has_value());
    }
    // The wording depends on a preference as well as on the feature, so it is set on each refresh
    // and not once when the block is built.
    if (const auto feature = practiceFeature(); feature && m_instruction)
        m_instruction->setText(instruction(*feature, preferences.edgeSnapAnywhereWithOption.value()));
    if (m_notice)
        m_notice->refresh();
    if (m_switcherPreview) {
        m_switcherPreview->setText(m_model.switcher.value() ? QStringLiteral("Hide sample switcher")
                                                            : QStringLiteral("Show sample switcher"));
        m_switcherPreview->setEnabled(m_model.canPreviewConfigurationSwitcher());
    }
    m_restoreMenu->refresh();
    updateBanner();
    // A refresh before the panel is on screen, such as the constructor's, must not present an
    // error over something else.
    if (isVisible())
        m_services.presentUserFacingError(this);
}

void PracticeConfigurationPanel::updateBanner()
{
    updateShortcutConflictBanner(*m_bannerSlot, m_banner, m_services.preferences, &m_services.keyboardLayout);
}

void PracticeConfigurationPanel::revealSettingsFocus(QWidget &control)
{
    // The header and the footer lie outside the scroll view, so a control there needs no
    // scrolling. The zero margins scroll just far enough to show the control.
    if (m_body && m_body->isAncestorOf(&control))
        m_body->ensureWidgetVisible(&control, 0, 0);
}

void PracticeConfigurationPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The exchange returns the old value, false on the first show and true afterwards, so the
    // steps below run once.
    if (std::exchange(m_appeared, true))
        return;
    // Permissions are checked again first, so the refresh below shows or hides the notice by the
    // latest answer. Reconciling is needed too, because the constructor ignores the first
    // visibility value and may have opened on a hidden section.
    m_services.permissions.refresh();
    reconcileSectionVisibility();
    refresh();
}

void PracticeConfigurationPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one unit wide is centred on its path. Half a unit of inset makes the left edge cover 0
    // to 1, where a path at 0 would lose half its width outside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 16, 16);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.96);
    painter.fillPath(shape, material);
    QColor separator = palette().color(QPalette::Mid);
    separator.setAlphaF(0.4);
    painter.setPen(QPen(separator, 1));
    painter.drawPath(shape);
}

} // namespace Vorazar
