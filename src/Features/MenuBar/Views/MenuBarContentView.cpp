/*
 * Builds the panel's column of rows once, in the constructor, and afterwards only updates it:
 * change signals schedule a deferred refresh, which reads the services again and pushes their
 * state into the rows. Showing the panel opens the menu session and starts a coroutine that asks
 * for a new scan after each pause; hiding or destroying the panel stops that loop and releases the
 * session. Clicks leave through the service hooks, and their effect comes back with a later
 * refresh. The column sits in a scroll area, and the height bound decides whether the panel grows
 * with it or scrolls.
 */
#include "Features/MenuBar/Views/MenuBarContentView.h"

#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Features/Layouts/Views/CaptionRow.h"
#include "Features/Layouts/Views/LayoutGrid.h"
#include "Features/Layouts/Views/MenuActionHighlight.h"
#include "Features/Layouts/Views/MenuCaptions.h"
#include "Features/Layouts/Views/TilingRow.h"
#include "Features/MenuBar/MenuBarFooter.h"
#include "Features/MenuBar/MenuBarRecordingRow.h"
#include "Features/MenuBar/MenuTargetSession.h"
#include "Features/Settings/Views/StatusIndicator.h"
#include "Features/Shortcuts/ApplicationMenuCommands.h"
#include "Features/Updates/AppUpdateServiceInterface.h"
#include "Features/Updates/AppVariantCoordinatorInterface.h"
#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/OpenFailureNotice.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SwitchToggle.h"
#include "Shared/Interface/SymbolGlyph.h"
#include "Shared/Scheduler.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace Vorazar {

namespace {

// Also enters the text width worked out in refreshTarget, so a change here moves the point where
// long titles are elided.
constexpr int margin = 12;

struct WorkspaceButton {
    WindowAction action;
    const char *symbol;
};

// The order is the order on screen: makeWorkspaceSection puts two in a row, so the display moves
// share the first row and the hide actions the second.
constexpr WorkspaceButton workspaceButtons[] = {
    {WindowAction::previousDisplay, "arrow.left.to.line"},
    {WindowAction::nextDisplay, "arrow.right.to.line"},
    {WindowAction::hideOthers, "macwindow.on.rectangle"},
    {WindowAction::hideAll, "rectangle.stack.badge.minus"},
};

// A plain QFrame line is painted in the WindowText role, so that one role carries the divider's
// colour.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, SemanticColors::quaternary(palette));
    line->setPalette(palette);
    return line;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A shortcut of an application command as a key sequence; none when it may not be one.
QKeySequence commandKeySequence(const PreferencesStore &preferences, const Platform::KeyboardLayout *layout,
                                ShortcutCommand command)
{
    // X11 desktops keep no catalogue of system shortcuts, so the list is known and empty.
    return ApplicationMenuCommands::keySequence(preferences.commandShortcuts.value(), command, {}, layout);
}

} // namespace

// The order of construction matters: the highlight exists before the grid and the tiling row that
// take a reference to it, the column before the sections that name it as parent, and every row
// before the first refresh, which writes to them without null checks.
MenuBarContentView::MenuBarContentView(Services services, const Platform::KeyboardLayout &keyboardLayout,
                                       std::function<void()> quit, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_keyboardLayout(keyboardLayout)
    , m_quit(std::move(quit))
{
    setObjectName(QStringLiteral("MenuBarContentView"));
    setFixedWidth(columnWidth);
    // A first value only; showEvent records the real top-level window, which may be a different
    // widget once the view has been placed in a holder.
    m_dismissal.setWindow(this);
    m_highlight = new MenuActionHighlight(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the column take the viewport's width instead of keeping its own size.
    m_scroll->setWidgetResizable(true);
    outer->addWidget(m_scroll);

    // Created without a parent because setWidget takes ownership of it further down.
    m_column = new QWidget;
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(divider(m_column));
    m_arrange = makeArrangeSection();
    column->addWidget(m_arrange);
    m_arrangeDivider = divider(m_column);
    column->addWidget(m_arrangeDivider);
    m_workspace = makeWorkspaceSection();
    column->addWidget(m_workspace);
    m_prompt = makeAccessibilityPrompt();
    column->addWidget(m_prompt);
    m_recordingDivider = divider(m_column);
    column->addWidget(m_recordingDivider);
    // The row's stop passes an empty continuation, so the recording ends and nothing follows; the
    // footer's quit uses the same coroutine with m_quit.
    m_recordingRow = new MenuBarRecordingRow([this] { m_services.recorder.markIssue(); },
                                             [this] { stopRecording(this, {}); }, m_column);
    column->addWidget(m_recordingRow);
    column->addWidget(divider(m_column));
    m_footer = makeFooter();
    column->addWidget(m_footer);
    // Takes up spare height, so the rows stay packed at the top when the viewport is taller than
    // they are.
    column->addStretch(1);
    m_scroll->setWidget(m_column);
    m_column->installEventFilter(this);

    // A moving highlight changes nothing but the caption, so it is redrawn directly, without a
    // full refresh.
    connect(m_highlight, &MenuActionHighlight::changed, this, [this] { refreshCaption(); });
    // The master switch is read from the preferences, which announce their own changes.
    for (Signal<> *changes : {&m_services.applicationWillChange, &m_services.preferences.objectWillChange(),
                              &m_services.permissions.objectWillChange, &m_services.recorder.objectWillChange})
        m_subscriptions.push_back(changes->connect([this] { m_refresh.schedule(); }));
    // "Check for Updates…" follows the update service.
    if (m_services.updatesWillChange)
        m_subscriptions.push_back(m_services.updatesWillChange->connect([this] { m_refresh.schedule(); }));
    // The notice arrives ahead of the change, so a refresh is scheduled; reading the text right
    // here could still give the old one.
    m_subscriptions.push_back(m_services.lastActionDescription.onWillChange([this] { m_refresh.schedule(); }));
    refresh();
}

MenuBarContentView::~MenuBarContentView()
{
    // Dropped before the session is released, so that changes the release may announce cannot
    // schedule a refresh on a view that is being destroyed.
    m_subscriptions.clear();
    // Needed even though hiding does the same: once QWidget's destructor runs, the hideEvent
    // override can no longer be reached, and an open session would stay open.
    closeSession();
}

QWidget *MenuBarContentView::makeHeader()
{
    auto *header = new QWidget(m_column);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(8);
    const InterfaceTypography typography(font());
    auto *name = new QLabel(QStringLiteral("Vorazar"), header);
    QFont nameFont = typography.supporting();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    setTextColor(name, SemanticColors::secondary(palette()));
    row->addWidget(name);
    row->addSpacing(8);
    row->addStretch(1);
    m_status = new StatusIndicator(m_services.operationalStatus(), true, header);
    row->addWidget(m_status);
    m_switch = new SwitchToggle(header);
    m_switch->setAccessibleName(QStringLiteral("Enable Vorazar"));
    // The preference is written only when it differs, so a toggle that already matches it
    // announces no change. The tooltip is set here as well, which spares it the wait for the
    // scheduled refresh.
    connect(m_switch, &SwitchToggle::toggled, this, [this](bool on) {
        m_switch->setToolTip(on ? QStringLiteral("Pause Vorazar") : QStringLiteral("Resume Vorazar"));
        if (m_services.preferences.masterEnabled.value() != on)
            m_services.preferences.masterEnabled = on;
    });
    row->addWidget(m_switch);
    return header;
}

QWidget *MenuBarContentView::makeArrangeSection()
{
    auto *section = new QWidget(m_column);
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(8);
    const InterfaceTypography typography(font());

    // Holds the widgets for both cases, a known target and none; refreshTarget shows one set and
    // hides the other.
    m_targetRow = new QWidget(section);
    auto *target = new QHBoxLayout(m_targetRow);
    target->setContentsMargins(0, 0, 0, 0);
    target->setSpacing(8);
    m_targetIcon = new QLabel(m_targetRow);
    m_targetIcon->setFixedSize(24, 24);
    // Scales the pixmap to the fixed 24 by 24 box, whatever size the application's icon has.
    m_targetIcon->setScaledContents(true);
    target->addWidget(m_targetIcon);
    m_noTargetSymbol = new QLabel(m_targetRow);
    m_noTargetSymbol->setPixmap(SymbolGlyph::draw(QStringLiteral("macwindow.badge.plus"), 12,
                                                  SemanticColors::tertiary(palette()), devicePixelRatioF()));
    target->addWidget(m_noTargetSymbol);
    m_noTargetText = new QLabel(QStringLiteral("No window in front"), m_targetRow);
    m_noTargetText->setFont(typography.metadata());
    setTextColor(m_noTargetText, SemanticColors::tertiary(palette()));
    target->addWidget(m_noTargetText);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_targetTitle = new QLabel(m_targetRow);
    QFont headline = typography.controlTitle();
    headline.setWeight(QFont::DemiBold);
    m_targetTitle->setFont(headline);
    m_targetSubtitle = new QLabel(m_targetRow);
    m_targetSubtitle->setFont(typography.metadata());
    setTextColor(m_targetSubtitle, SemanticColors::secondary(palette()));
    texts->addWidget(m_targetTitle);
    texts->addWidget(m_targetSubtitle);
    target->addLayout(texts, 1);
    target->addStretch(0);
    stack->addWidget(m_targetRow);

    // The grid and the tiling row get the same hooks. Each hook reads the services when it is
    // called, so an edited shortcut or a changed permission counts without rebuilding the tiles;
    // an action with no stored shortcut yields none.
    MenuGlyphActions actions{
        [this](WindowAction action) -> std::optional<ShortcutDefinition> {
            const auto &shortcuts = m_services.preferences.shortcuts.value();
            const auto found = shortcuts.find(action);
            return found == shortcuts.end() ? std::nullopt : std::optional(found->second);
        },
        [this](WindowAction action) { return m_services.canPerform(action); },
        [this](WindowAction action) { m_services.perform(action); },
    };
    m_grid = new LayoutGrid(m_services.scheduler, *m_highlight, &m_keyboardLayout, actions, section);
    // Only fades the grid and does not disable it; refresh sets the value. The grid owns the
    // effect once it is installed.
    m_gridOpacity = new QGraphicsOpacityEffect(m_grid);
    m_grid->setGraphicsEffect(m_gridOpacity);
    stack->addWidget(m_grid);
    m_layoutsUnavailable = new QLabel(QStringLiteral("Layouts: temporarily unavailable"), section);
    m_layoutsUnavailable->setFont(typography.metadata());
    setTextColor(m_layoutsUnavailable, SemanticColors::secondary(palette()));
    stack->addWidget(m_layoutsUnavailable);
    m_tilingRow = new TilingRow(m_services.scheduler, *m_highlight, &m_keyboardLayout, actions, section);
    stack->addWidget(m_tilingRow);
    m_captionRow = new CaptionRow(&m_keyboardLayout, section);
    stack->addWidget(m_captionRow);
    return section;
}

QWidget *MenuBarContentView::makeWorkspaceSection()
{
    auto *section = new QWidget(m_column);
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(8);
    QHBoxLayout *row = nullptr;
    for (const WorkspaceButton &entry : workspaceButtons) {
        // A new row starts at the first entry and whenever the current one holds two buttons:
        // entries one and two fill the first row, entry three finds a count of 2 and opens the
        // second, and entry four joins it.
        if (!row || row->count() == 2) {
            row = new QHBoxLayout;
            row->setSpacing(8);
            stack->addLayout(row);
        }
        const WindowAction action = entry.action;
        auto *button =
            new QPushButton(SymbolGlyph::icon(QString::fromLatin1(entry.symbol), palette().color(QPalette::ButtonText)),
                            shortTitle(action), section);
        button->setToolTip(title(action));
        button->setAccessibleName(title(action));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The buttons can be reached with Tab, but a mouse click does not move the focus to them.
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QPushButton::clicked, this, [this, action] { m_services.perform(action); });
        row->addWidget(button, 1);
        // Kept by action so that refresh can enable each button by its own canPerform answer.
        m_workspaceButtons[action] = button;
    }
    return section;
}

// Always built, even when access is already granted; refresh then shows either this prompt or the
// arrange and workspace sections, never both.
QWidget *MenuBarContentView::makeAccessibilityPrompt()
{
    auto *prompt = new QWidget(m_column);
    auto *stack = new QVBoxLayout(prompt);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(8);
    const InterfaceTypography typography(font());
    const QColor orange(255, 149, 0);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto *symbol = new QLabel(prompt);
    symbol->setPixmap(
        SymbolGlyph::draw(QStringLiteral("exclamationmark.triangle.fill"), 14, orange, devicePixelRatioF()));
    auto *title = new QLabel(QStringLiteral("Accessibility access needed"), prompt);
    QFont titleFont = typography.supporting();
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    setTextColor(title, orange);
    heading->addWidget(symbol);
    heading->addWidget(title, 1);
    stack->addLayout(heading);

    auto *text = new QLabel(
        QStringLiteral("The system has to allow Vorazar to move other apps' windows before any layout will work."),
        prompt);
    text->setWordWrap(true);
    text->setFont(typography.metadata());
    setTextColor(text, SemanticColors::secondary(palette()));
    stack->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_grantAccess = new QPushButton(QStringLiteral("Grant Access"), prompt);
    m_grantAccess->setDefault(true);
    m_openSystemSettings = new QPushButton(QStringLiteral("Open Desktop Settings"), prompt);
    // The click only makes the request. The prompt goes away when the permission service announces
    // a change and the refresh that follows finds access granted.
    connect(m_grantAccess, &QPushButton::clicked, this, [this] { m_services.permissions.requestAccessibility(); });
    connect(m_openSystemSettings, &QPushButton::clicked, this,
            [this] { m_services.permissions.openAccessibilitySettings(); });
    buttons->addWidget(m_grantAccess);
    buttons->addWidget(m_openSystemSettings);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    return prompt;
}

MenuBarFooter *MenuBarContentView::makeFooter()
{
    // The footer is a child of the panel: its actions never run once the panel is gone.
    MenuBarFooterActions actions{
        .openSettings =
            [this] {
                // Hiding comes first, so a visible panel has released its menu session through
                // hideEvent before the main window is brought up.
                m_dismissal.dismiss();
                m_services.showMainWindow();
            },
        .checkForUpdates = [this] { m_services.updates.checkForUpdates(); },
        .presentOnboarding = [this] { m_services.presentOnboarding(); },
        .markPlacementIssue =
            [this] {
                // Marked while the panel is still up: dismissing it first would release the menu
                // session before the hook runs.
                m_services.markPlacementIssue();
                m_dismissal.dismiss();
            },
        .revealBundle = [this] { presentOpenFailure(*this, m_services.recorder.revealBundle()); },
        .switchApp = [this] { m_services.variants.switchApp(); },
        .quit =
            [this] {
                // A running recording is stopped first and the quit waits for that to finish;
                // stopRecording then calls m_quit only if the view still exists. Without a
                // recording the quit is immediate.
                if (m_services.recorder.isRecording())
                    stopRecording(this, m_quit);
                else if (m_quit)
                    m_quit();
            },
    };
    return new MenuBarFooter(std::move(actions), m_column);
}

// Static, with its arguments passed by value, so the coroutine frame keeps a QPointer and its own
// copy of `then` across the wait instead of relying on `this`.
QCoro::Task<> MenuBarContentView::stopRecording(QPointer<MenuBarContentView> view, std::function<void()> then)
{
    if (!view)
        co_return;
    auto stopping = view->m_services.recorder.stop();
    co_await stopping;
    // The view may have been deleted during the wait, in which case the QPointer reads null. An
    // empty `then` simply ends here.
    if (view && then)
        then();
}

void MenuBarContentView::followReduceMotion()
{
    const bool reduceMotion = m_services.reduceMotion();
    // Hands the setting on only when it differs from the last one seen. The member starts as
    // false, so the first push happens once the hook returns true.
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    m_grid->setReduceMotion(reduceMotion);
    m_tilingRow->setReduceMotion(reduceMotion);
}

double MenuBarContentView::layoutGridOpacity() const { return m_gridOpacity->opacity(); }

// Returns the text as displayed, possibly elided. isHidden is tested rather than isVisible because
// it reflects the label's own flag, so the answer also holds while the panel itself is off screen.
QString MenuBarContentView::targetTitle() const
{
    return m_targetTitle->isHidden() ? QString() : m_targetTitle->text();
}

QString MenuBarContentView::targetSubtitle() const
{
    return m_targetSubtitle->isHidden() ? QString() : m_targetSubtitle->text();
}

// Null for an action that has no button in the workspace section.
QPushButton *MenuBarContentView::workspaceButton(WindowAction action) const
{
    const auto found = m_workspaceButtons.find(action);
    return found == m_workspaceButtons.end() ? nullptr : found->second;
}

// Reads every source again instead of tracking what changed, so it can run at any time after
// construction and as often as needed. The reduce-motion setting comes first because the recording
// row below is given m_reduceMotion.
void MenuBarContentView::refresh()
{
    const PreferencesStore &preferences = m_services.preferences;
    followReduceMotion();

    m_status->setStatus(m_services.operationalStatus());
    const bool enabled = preferences.masterEnabled.value();
    {
        // Keeps setChecked from passing for a toggle by the user: the toggled handler does not
        // run, which is why the tooltip is set separately below. The inner scope restores the
        // signals right afterwards.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(enabled);
    }
    m_switch->setToolTip(enabled ? QStringLiteral("Pause Vorazar") : QStringLiteral("Resume Vorazar"));

    const bool granted = m_services.permissions.accessibilityGranted.value();
    m_arrange->setHidden(!granted);
    m_arrangeDivider->setHidden(!granted);
    m_workspace->setHidden(!granted);
    m_prompt->setHidden(granted);

    const bool interactive = m_services.canPerformActions();
    const bool layoutsAvailable = m_services.isFeatureAvailable(ProductFeature::layouts);
    // Full opacity needs both conditions. With actions possible but layouts unavailable, the grid
    // drops to 0.4 and the label below explains it; with layouts available but actions not
    // possible, it drops to 0.4 without the label.
    m_gridOpacity->setOpacity(interactive && layoutsAvailable ? 1.0 : dimmedOpacity);
    m_layoutsUnavailable->setHidden(layoutsAvailable);
    // Runs before the grid's own refresh because it hands the grid the active action.
    refreshTarget();
    m_grid->refresh();
    m_tilingRow->setState(m_services.tileableWindowCount(), m_services.isFeatureAvailable(ProductFeature::tiling),
                          interactive);
    m_tilingRow->refresh();
    refreshCaption();
    for (const auto &[action, button] : m_workspaceButtons)
        button->setEnabled(m_services.canPerform(action));

    const IssueDemoRecorderInterface &recorder = m_services.recorder;
    const IssueDemoStatus status = recorder.status.value();
    // A busy recorder keeps the row on screen even when its status is no longer `recording`.
    const bool showsRecording = status == IssueDemoStatus::recording || recorder.isBusy();
    m_recordingDivider->setVisible(showsRecording);
    m_recordingRow->setVisible(showsRecording);
    // A hidden row is put back to idle with zero markers, so an earlier recording's count does not
    // linger in it. That reset passes true for reduced motion, whatever the desktop setting is.
    if (showsRecording)
        m_recordingRow->setPresentation(IssueDemoMenuPresentation(status, recorder.markerCount.value()),
                                        m_reduceMotion);
    else
        m_recordingRow->setPresentation(IssueDemoMenuPresentation(IssueDemoStatus::idle, 0), true);
    refreshFooter();
    // Tells an enclosing layout that sizeHint may have changed; the holder of the window is
    // informed separately, through contentSizeChanged.
    if (isVisible())
        updateGeometry();
}

void MenuBarContentView::refreshTarget()
{
    // A reference to the session's own value, used only within this call; anything kept longer is
    // copied into the labels.
    const auto &target = m_services.menuSession.currentMenuTarget();
    m_grid->setActiveAction(target ? target->activeAction : std::nullopt);
    m_noTargetSymbol->setVisible(!target);
    m_noTargetText->setVisible(!target);
    m_targetTitle->setVisible(bool(target));
    m_targetSubtitle->setVisible(bool(target));
    m_targetIcon->setVisible(target && target->icon && !target->icon->isNull());
    // The title and subtitle keep their old text here and are merely hidden, so targetTitle and
    // targetSubtitle have to check for that before returning it.
    if (!target) {
        m_targetRow->setToolTip(QStringLiteral("Select a window, then reopen this menu to arrange it."));
        m_targetRow->setAccessibleName(QStringLiteral("No target window"));
        return;
    }
    const QString first = target->windowTitle.value_or(target->appName);
    // Title "Notes" in application "Editor" gives "Notes" above "Editor". With no title, or one
    // equal to the application's name, the name stands on top and "Selected window" below, so the
    // name is not shown twice.
    const bool namesApplication = target->windowTitle && *target->windowTitle != target->appName;
    // 320 - 2 * 12 - 24 - 8 leaves 264 pixels beside the icon and its gap. The icon's share is
    // deducted even when no icon is shown.
    const int available = columnWidth - 2 * margin - 24 - 8;
    m_targetTitle->setText(QFontMetrics(m_targetTitle->font()).elidedText(first, Qt::ElideMiddle, available));
    m_targetSubtitle->setText(namesApplication ? target->appName : QStringLiteral("Selected window"));
    if (target->icon && !target->icon->isNull())
        m_targetIcon->setPixmap(QPixmap::fromImage(*target->icon));
    // Carries the full title, since the label may have lost its middle to the elision.
    m_targetRow->setToolTip(namesApplication ? first + QStringLiteral(" \u00b7 ") + target->appName : first);
    m_targetRow->setAccessibleName(QStringLiteral("Target window: ") + first);
}

// Runs on each highlight change and at the end of each target update in refresh, because the
// caption also depends on the stored shortcuts, the window count and the last action's
// description.
void MenuBarContentView::refreshCaption()
{
    const auto highlighted = m_highlight->highlightedAction();
    if (!highlighted) {
        m_captionRow->showLastActionDescription(m_services.lastActionDescription.value());
        return;
    }
    const auto &shortcuts = m_services.preferences.shortcuts.value();
    const auto found = shortcuts.find(*highlighted);
    m_captionRow->showAction(MenuCaptions::captionTitle(*highlighted, m_services.tileableWindowCount()),
                             found == shortcuts.end() ? std::nullopt : std::optional(found->second));
}

// Collects everything the footer shows into one value and hands it over in a single call, so
// fields not set here keep the defaults of MenuBarFooterState.
void MenuBarContentView::refreshFooter()
{
    const IssueDemoRecorderInterface &recorder = m_services.recorder;
    const PreferencesStore &preferences = m_services.preferences;
    MenuBarFooterState state;
    state.canCheckForUpdates = m_services.updates.canCheckForUpdates();
    state.canPresentOnboarding = m_services.canPresentOnboarding();
    state.canMarkPlacementIssue = m_services.canMarkPlacementIssue();
    // Needs a finished bundle and an idle recorder: with an earlier bundle present, the entry
    // still goes while the recorder is busy.
    state.showsRevealBundle = recorder.lastBundleURL.value().has_value() && !recorder.isBusy();
    const AppVariantSwitchButton::State switchCopy = m_services.switchCopyState();
    state.hasCounterpart = switchCopy.present;
    state.switchAppEnabled = switchCopy.enabled;
    state.switchAppTitle = switchCopy.title;
    state.isRecording = recorder.status.value() == IssueDemoStatus::recording;
    state.isBusy = recorder.isBusy();
    state.settingsShortcut = commandKeySequence(preferences, &m_keyboardLayout, ShortcutCommand::openSettings);
    state.quitShortcut = commandKeySequence(preferences, &m_keyboardLayout, ShortcutCommand::quitApp);
    // The readable text is looked up only when the key sequence is usable, so the footer gets no
    // text for a shortcut that was turned down. A command without a stored binding leaves the text
    // at its default.
    if (!state.quitShortcut.isEmpty()) {
        const auto &bindings = preferences.commandShortcuts.value();
        if (const auto quit = bindings.find(ShortcutCommand::quitApp); quit != bindings.end())
            state.quitShortcutText = quit->second.displayString(&m_keyboardLayout);
    }
    m_footer->setState(state);
}

QSize MenuBarContentView::sizeHint() const
{
    // Applies the style and font to the column before it is measured; an unpolished widget can
    // report a different height.
    m_column->ensurePolished();
    const int height = m_column->sizeHint().height();
    const std::optional<int> bound = heightBound();
    // The width is fixed and only the height is capped: a column of 900 under a bound of 700 gives
    // 700 and scrolls, while one of 500 stays at 500.
    return {columnWidth, bound ? std::min(height, *bound) : height};
}

std::optional<int> MenuBarContentView::heightBound() const
{
    // The holder's bound wins over the screen, even where it is the larger of the two.
    if (m_heightBound)
        return m_heightBound;
    if (const QScreen *screen = this->screen())
        return screen->availableGeometry().height();
    return std::nullopt;
}

// Resizes nothing by itself: the new bound takes effect in the size the next time sizeHint is
// asked.
void MenuBarContentView::setHeightBound(std::optional<int> bound)
{
    m_heightBound = bound;
    updateScrollBarPolicy();
}

void MenuBarContentView::updateScrollBarPolicy()
{
    const std::optional<int> bound = heightBound();
    // An exact fit counts as fitting, so a column of 700 under a bound of 700 gets no bar. The bar
    // is switched off outright in that case because "as needed" would show it whenever the window
    // briefly lags behind the column.
    const bool fits = !bound || m_column->sizeHint().height() <= *bound;
    m_scroll->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

bool MenuBarContentView::eventFilter(QObject *watched, QEvent *event)
{
    // The column asks for a new layout when a row appears, goes or changes its height. The
    // window follows in the same turn, ahead of the paint that shows the change: a column that
    // fits the screen never shows a scroll bar, nor its rows squeezed into the old height.
    if (watched == m_column && event->type() == QEvent::LayoutRequest) {
        // Updated even while hidden, so the policy is already right at the next opening; only the
        // signal is kept for a visible panel.
        updateScrollBarPolicy();
        if (isVisible())
            emit contentSizeChanged();
    }
    // The event is not consumed, so the column still carries out its own layout.
    return QWidget::eventFilter(watched, event);
}

void MenuBarContentView::forgetHighlight()
{
    // A popup gives its remembered focus widget the focus again when it opens.
    if (QWidget *focused = window()->focusWidget())
        focused->clearFocus();
    // Comes last, so whatever the focus change did to the highlight is cleared as well.
    m_highlight->reset();
}

void MenuBarContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    forgetHighlight();
    // By now the view sits in its final window, which is the one footer actions have to hide.
    m_dismissal.setWindow(window());
    // Show events can repeat without a hide that closed the session; the flag keeps each
    // prepareMenuTarget matched by one releaseMenuTarget and avoids a second loop.
    if (!m_sessionOpen) {
        m_sessionOpen = true;
        m_services.menuSession.prepareMenuTarget();
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle. The token from m_rescans is what ends it.
        runRescans(QPointer<MenuBarContentView>(this), m_rescans.replace());
    }
    // Called directly rather than scheduled, so the first paint already shows the current state.
    refresh();
}

void MenuBarContentView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    forgetHighlight();
    closeSession();
}

// May be called repeatedly: hideEvent and the destructor both use it, and the flag lets only the
// first call release the session. The loop is told to stop before the release, so it starts no
// further scan on a closed session.
void MenuBarContentView::closeSession()
{
    m_rescans.stop();
    if (m_sessionOpen) {
        m_sessionOpen = false;
        m_services.menuSession.releaseMenuTarget();
    }
}

QCoro::Task<> MenuBarContentView::runRescans(QPointer<MenuBarContentView> view, std::stop_token token)
{
    // The panel's services are read only while it lives: its going stops the token and the
    // view is checked after each wait.
    while (view && !token.stop_requested()) {
        Scheduler &scheduler = view->m_services.scheduler;
        // 0.5 s becomes 500,000,000 ns counted from now, which is after the previous scan has
        // ended. Scans from this loop therefore never overlap, and a scan that takes 200 ms makes
        // the whole round about 700 ms.
        const std::int64_t deadline =
            scheduler.continuousNanoseconds() + std::llround(rescanIntervalSeconds * 1'000'000'000.0);
        auto wait = scheduler.sleepUntilContinuousNanoseconds(deadline, token);
        const SleepResult slept = co_await wait;
        // The view can go, or the token can be stopped, while the wait is ending normally, so a
        // sleep that was not cancelled is no proof that either still holds.
        if (slept == SleepResult::cancelled || token.stop_requested() || !view)
            co_return;
        auto rescan = view->m_services.menuSession.refreshMenuTargetAsync();
        // Waiting for the scan is what spaces the rounds. The loop condition then checks the view
        // and the token again before anything of the panel is touched.
        co_await rescan;
    }
}

} // namespace Vorazar
