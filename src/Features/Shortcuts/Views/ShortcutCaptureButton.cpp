/*
 * Runs a control that shows a shortcut and records a new one. The coordinator holds the recording
 * state and its messages, while the preferences store holds the binding; a change in either queues
 * refresh(), which redraws the control from current values. Starts and stops also pass through
 * recordingDidChange() to publishCaptureState(), which reports to the host whether the shared
 * registry still has an active recorder. Focus requests run apart from this, in a coroutine that
 * is stopped and restarted as the request or the enabled state changes.
 */
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"

#include "Features/Layouts/Views/KeyCombinationView.h"
#include "Features/Settings/Views/FocusRequestDelivery.h"
#include "Features/Settings/Views/KeyPress.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Platform/KeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/AccessibleValue.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"
#include "Shared/NotificationCenter.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

// Orange marks a refused key in both the icon and the border. Red is for the icon of an ordinary
// recording, whose border takes the accent colour instead.
const QColor recorderOrange(255, 149, 0);
const QColor recorderRed(255, 59, 48);
constexpr int recorderSymbolSize = 14;

} // namespace

// The visible content sits in a layout inside the button, which QPushButton does not measure, so
// the larger value is taken in each dimension. For example, an own hint of 80x24 and a layout hint
// of 120x20 give 120x24.
QSize ShortcutRecordButton::sizeHint() const
{
    const QSize own = QPushButton::sizeHint();
    return layout() ? own.expandedTo(layout()->sizeHint()) : own;
}

// Uses the layout's preferred size, not its minimum, so the button is not squeezed below what its
// content asks for.
QSize ShortcutRecordButton::minimumSizeHint() const
{
    const QSize own = QPushButton::minimumSizeHint();
    return layout() ? own.expandedTo(layout()->sizeHint()) : own;
}

// Space, Return and Enter bypass QPushButton, which would otherwise turn Space into a click on
// release. A press that the hook declines is ignored, so Qt offers it to the parent widget.
void ShortcutRecordButton::keyPressEvent(QKeyEvent *event)
{
    const bool spaceOrReturn =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!spaceOrReturn) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // Only the plain press is the button's: a modified one, or any while recording, is not.
    if (plainKeyPress && plainKeyPress(event))
        event->accept();
    else
        event->ignore();
}

// The coordinator is built from m_context because the parameter has already been moved from;
// m_context therefore has to be declared before m_coordinator.
ShortcutCaptureButton::ShortcutCaptureButton(ShortcutRecorderContext context, ShortcutTarget target,
                                             PreferencesStore &preferences, Options options, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_target(target)
    , m_preferences(preferences)
    , m_options(std::move(options))
    , m_coordinator(std::make_unique<ShortcutCaptureCoordinator>(m_context.registry, m_context.capture))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    column->addLayout(row);

    m_recordButton = new ShortcutRecordButton;
    m_recordButton->setMinimumWidth(minimumLabelWidth);
    m_recordButton->setFocusPolicy(Qt::StrongFocus);
    m_recordButton->setAccessibleName(QStringLiteral("Record shortcut for %1").arg(m_target.title()));
    auto *content = new QHBoxLayout(m_recordButton);
    content->setContentsMargins(8, 2, 8, 2);
    content->setSpacing(5);
    // This stretch and the one after the parts keep whichever part is visible centred.
    content->addStretch();
    m_recordingContent = new QWidget;
    auto *recording = new QHBoxLayout(m_recordingContent);
    recording->setContentsMargins(0, 0, 0, 0);
    recording->setSpacing(5);
    m_statusIcon = new QLabel;
    m_statusText = new QLabel;
    QFont medium = m_statusText->font();
    medium.setWeight(QFont::Medium);
    m_statusText->setFont(medium);
    recording->addWidget(m_statusIcon);
    recording->addWidget(m_statusText);
    m_addLabel = new QLabel(QStringLiteral("Add Shortcut"));
    m_keyCaps = new KeyCombinationView({}, &m_context.capture.keyboardLayout, true);
    for (QWidget *part : {static_cast<QWidget *>(m_recordingContent), static_cast<QWidget *>(m_addLabel),
                          static_cast<QWidget *>(m_keyCaps)}) {
        // Mouse events pass through to the button, so its hover and press handling covers the
        // content laid over it.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->addWidget(part);
    }
    content->addStretch();
    // Returning false makes keyPressEvent() ignore the event; true means that the press was used
    // to toggle the recording.
    m_recordButton->plainKeyPress = [this](QKeyEvent *event) {
        // While recording the coordinator owns the keys.
        if (!isEnabled() || m_coordinator->isRecording.value() || !KeyPress::isPlain(event->modifiers()))
            return false;
        toggleRecording();
        return true;
    };
    connect(m_recordButton, &QPushButton::clicked, this, [this] { toggleRecording(); });
    row->addWidget(m_recordButton);

    // While recording, Esc cancels and Backspace clears, so neither can be captured as a binding.
    // Targets that accept a key without modifiers get two actions that assign them directly.
    if (m_target.allowsUnmodified()) {
        auto *useEscape = new QAction(QStringLiteral("Use Esc"), this);
        auto *useDelete = new QAction(QStringLiteral("Use Backspace"), this);
        connect(useEscape, &QAction::triggered, this,
                [this] { assignSpecial(ShortcutCaptureCoordinator::escapeKeyCode); });
        connect(useDelete, &QAction::triggered, this,
                [this] { assignSpecial(ShortcutCaptureCoordinator::deleteKeyCode); });
        m_specialKeys = new QToolButton;
        m_specialKeys->setText(QStringLiteral("Special keys"));
        m_specialKeys->setToolTip(QStringLiteral("Assign Esc or Backspace"));
        m_specialKeys->setAutoRaise(true);
        m_specialKeys->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(m_specialKeys);
        menu->addAction(useEscape);
        menu->addAction(useDelete);
        m_specialKeys->setMenu(menu);
        row->addWidget(m_specialKeys);
        // The same two actions serve the button's menu and, through ActionsContextMenu, a right
        // click on the control.
        addAction(useEscape);
        addAction(useDelete);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    } else {
        setContextMenuPolicy(Qt::NoContextMenu);
    }

    m_clearButton = new QToolButton;
    m_clearButton->setAutoRaise(true);
    m_clearButton->setIcon(
        SymbolGlyph::icon(QStringLiteral("xmark.circle.fill"), SemanticColors::secondary(palette())));
    m_clearButton->setToolTip(QStringLiteral("Clear shortcut"));
    m_clearButton->setAccessibleName(QStringLiteral("Clear shortcut for %1").arg(m_target.title()));
    // Without a binding it keeps its place, unseen and out of reach.
    QSizePolicy clearPolicy = m_clearButton->sizePolicy();
    clearPolicy.setRetainSizeWhenHidden(true);
    m_clearButton->setSizePolicy(clearPolicy);
    connect(m_clearButton, &QToolButton::clicked, this, [this] { m_target.assign(std::nullopt, m_preferences); });
    row->addWidget(m_clearButton);
    row->addStretch();

    m_rejectionLabel = new QLabel;
    QFont caption = m_rejectionLabel->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_rejectionLabel->setFont(caption);
    m_rejectionLabel->setWordWrap(true);
    m_rejectionLabel->setFixedWidth(minimumLabelWidth);
    m_rejectionLabel->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QPalette secondary = m_rejectionLabel->palette();
    secondary.setColor(QPalette::WindowText, SemanticColors::secondary(palette()));
    m_rejectionLabel->setPalette(secondary);
    column->addWidget(m_rejectionLabel);

    setAccessibleName(QStringLiteral("Shortcut for %1").arg(m_target.title()));

    // One generic lambda serves publishers of different value types, since it ignores the value
    // and lets refresh() read everything again. Having this as the context object makes Qt drop a
    // queued call if the widget is destroyed first.
    const auto changed = [this](const auto &) {
        // Subscribers hear a value before it is stored: read it on the next turn of the loop.
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
    };
    m_subscriptions.push_back(m_preferences.shortcuts.subscribe(changed));
    m_subscriptions.push_back(m_preferences.commandShortcuts.subscribe(changed));
    m_subscriptions.push_back(m_coordinator->needsModifier.subscribe(changed));
    m_subscriptions.push_back(m_coordinator->rejectionMessage.subscribe(changed));
    m_subscriptions.push_back(m_coordinator->failureMessage.subscribe(changed));
    // Only real transitions get past m_wasRecording, so a repeated value neither redraws nor
    // publishes. recordingDidChange() is called directly because it defers its own work.
    m_subscriptions.push_back(m_coordinator->isRecording.subscribe([this](const bool &recording) {
        if (recording == m_wasRecording)
            return;
        m_wasRecording = recording;
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
        recordingDidChange();
    }));
    m_subscriptions.push_back(
        m_context.notifications.observe(m_context.didResignActive, [this](const auto &...) { m_coordinator->stop(); }));
    // Key caps and the spoken value are worked out from the keyboard layout, so they must be
    // redrawn even though the binding itself is unchanged.
    connect(&m_context.capture.keyboardLayout, &Platform::KeyboardLayout::layoutChanged, this, [this] { refresh(); });

    refresh();
    restartFocusDelivery();
}

// The order matters. The pending publish captures this and must be cancelled, and the
// subscriptions must go before stop(), or the stop would schedule a new publish on a dying object.
// The recording state is read beforehand, because after stop() it no longer tells whether the host
// needs to be told.
ShortcutCaptureButton::~ShortcutCaptureButton()
{
    m_focusDelivery.stop();
    if (m_pendingPublish)
        m_context.scheduler.cancel(*m_pendingPublish);
    m_subscriptions.clear();
    const bool wasRecording = m_coordinator->isRecording.value();
    m_coordinator->stop();
    if (wasRecording)
        publishCaptureState();
}

// --- Recording -----------------------------------------------------------------------------------

void ShortcutCaptureButton::toggleRecording()
{
    if (!isEnabled())
        return;
    // A press during a recording ends it, and the host hears of that a turn later through
    // recordingDidChange(). A start, in contrast, tells the host right away.
    if (m_coordinator->isRecording.value()) {
        m_coordinator->stop();
        return;
    }
    m_coordinator->start(m_target, m_preferences);
    // Suspended at once, before the first key can arrive.
    m_context.host.setShortcutCaptureActive(true);
}

void ShortcutCaptureButton::recordingDidChange()
{
    // Read a turn later, not inside the stop that a second recorder's start makes: by then the
    // registry names the new recorder and the shortcuts stay suspended.
    if (m_pendingPublish)
        return;
    // One pending publish covers several transitions, since it reads the registry only when it
    // runs.
    m_pendingPublish = m_context.scheduler.after(0, [this] {
        // Reset before publishing, so a transition caused by one of the callbacks can schedule
        // another publish.
        m_pendingPublish.reset();
        publishCaptureState();
    });
}

// Asks the registry, not this recorder's coordinator. If recorder A stops because B starts, A's
// publish still reports true and the shortcuts stay suspended.
void ShortcutCaptureButton::publishCaptureState()
{
    const bool active = m_context.registry.hasActiveRecorder();
    m_context.host.setShortcutCaptureActive(active);
    if (m_options.onRecordingChanged)
        m_options.onRecordingChanged(active);
    if (m_context.practice && m_context.practice->recordingChanged)
        m_context.practice->recordingChanged(active);
}

// Assigns the bare key, with modifier flags 0. The stop is needed because refresh() disables only
// the tool button during a recording, while the actions stay enabled in the context menu.
void ShortcutCaptureButton::assignSpecial(std::uint16_t keyCode)
{
    m_target.assign(ShortcutDefinition{keyCode, 0}, m_preferences);
    m_coordinator->stop();
}

// A hidden recorder must not go on capturing keys. The deferred publish that stop() may have
// scheduled is replaced by an immediate one, so the host learns of the end before this handler
// returns.
void ShortcutCaptureButton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!m_coordinator->isRecording.value())
        return;
    m_coordinator->stop();
    if (m_pendingPublish) {
        m_context.scheduler.cancel(*m_pendingPublish);
        m_pendingPublish.reset();
    }
    publishCaptureState();
}

// Qt also sends EnabledChange when an ancestor is enabled or disabled. Restarting the delivery
// stops the focus attempts on a disabled control and takes up an unhandled request once it is
// enabled again.
void ShortcutCaptureButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        refresh();
        restartFocusDelivery();
    }
}

// --- Focus requests ------------------------------------------------------------------------------

void ShortcutCaptureButton::setFocusRequest(std::optional<QUuid> request)
{
    // Setting the same request again leaves running attempts alone.
    if (request == m_options.focusRequest)
        return;
    m_options.focusRequest = request;
    restartFocusDelivery();
}

// Stops the running delivery first, so two never compete for focus. The handled request is
// remembered: if request A was delivered and the control is then disabled and enabled, A matches
// m_handledFocusRequest and focus is not taken a second time.
void ShortcutCaptureButton::restartFocusDelivery()
{
    m_focusDelivery.stop();
    if (!m_options.focusRequest || !isEnabled() || m_options.focusRequest == m_handledFocusRequest)
        return;
    deliverFocus(QPointer(this), *m_options.focusRequest, m_focusDelivery.replace());
}

// The widget can be destroyed while this coroutine is suspended, so it holds a QPointer and each
// lambda checks it before use. The scheduler reference is taken before the first suspension, while
// the widget still exists.
QCoro::Task<> ShortcutCaptureButton::deliverFocus(QPointer<ShortcutCaptureButton> button, QUuid request,
                                                  std::stop_token token)
{
    Scheduler &scheduler = button->m_context.scheduler;
    auto delivering = FocusRequestDelivery::deliver(
        scheduler, focusAttempts,
        [button] {
            if (button)
                button->m_recordButton->setFocus(Qt::OtherFocusReason);
        },
        [button] { return button && button->m_recordButton->hasFocus(); }, token);
    const bool delivered = co_await delivering;
    // Checked again after the wait: the attempts may have failed, the widget may be gone, or
    // another request may have replaced this one.
    if (!delivered || !button || token.stop_requested())
        co_return;
    button->m_focusDelivery.clear();
    // Recorded before the callback runs, so a restart from inside the callback does not deliver
    // the same request again.
    button->m_handledFocusRequest = request;
    if (button->m_options.onFocusRequestHandled)
        button->m_options.onFocusRequestHandled(request);
}

// --- Presentation --------------------------------------------------------------------------------

QString ShortcutCaptureButton::labelText() const
{
    // This is the text refresh() last wrote, so it can trail the coordinator's state until the
    // queued refresh has run.
    if (m_coordinator->isRecording.value())
        return m_statusText->text();
    // isHidden() reflects the flag that refresh() sets, so the answer holds even when the window
    // is not on screen.
    return m_addLabel->isHidden() ? QString() : m_addLabel->text();
}

KeyCombinationView *ShortcutCaptureButton::keyCaps() const { return m_keyCaps->isHidden() ? nullptr : m_keyCaps; }

QString ShortcutCaptureButton::statusSymbol() const
{
    if (!m_coordinator->isRecording.value())
        return {};
    const bool refused = m_coordinator->needsModifier.value() || m_coordinator->rejectionMessage.value();
    return refused ? QStringLiteral("exclamationmark.circle.fill") : QStringLiteral("record.circle");
}

// A refusal outranks recording: with a rejected combination during a recording the border is
// orange, not the accent colour.
ShortcutCaptureButton::Tint ShortcutCaptureButton::tint() const
{
    if (m_coordinator->needsModifier.value() || m_coordinator->rejectionMessage.value())
        return Tint::orange;
    return m_coordinator->isRecording.value() ? Tint::accent : Tint::none;
}

// The first match wins: rejection, missing modifier, recording, then the binding. A rejection is
// spoken with the coordinator's full message, whereas the button shows a short fixed text.
QString ShortcutCaptureButton::spokenValue() const
{
    if (const auto &message = m_coordinator->rejectionMessage.value())
        return *message;
    if (m_coordinator->needsModifier.value())
        return QStringLiteral("Include Ctrl, Alt, Shift, or Super with your key");
    if (m_coordinator->isRecording.value())
        return QStringLiteral("Recording");
    const auto binding = m_target.shortcut(m_preferences);
    if (!binding)
        return QStringLiteral("Not assigned");
    return binding->displayString(&m_context.capture.keyboardLayout);
}

QString ShortcutCaptureButton::hint() const
{
    if (!m_coordinator->isRecording.value())
        return QStringLiteral("Press to record a new key combination");
    return m_target.allowsUnmodified()
        ? QStringLiteral("Press a key or combination. Backspace clears it. Esc cancels.")
        : QStringLiteral("Press a combination with a modifier. Backspace clears it. Esc cancels.");
}

QString ShortcutCaptureButton::help() const
{
    if (!m_coordinator->isRecording.value())
        return QStringLiteral("Record a shortcut for %1").arg(m_target.title());
    return m_target.allowsUnmodified()
        ? QStringLiteral("Press a key or combination. Backspace clears, Esc cancels.")
        : QStringLiteral("Include Ctrl, Alt, Shift, or Super. Backspace clears, Esc cancels.");
}

// Safe to repeat, as it derives everything from current values. Exactly one of the three contents
// is shown: the prompt while recording, even over an existing binding, otherwise the key caps with
// a binding or the add label without one.
void ShortcutCaptureButton::refresh()
{
    const bool recording = m_coordinator->isRecording.value();
    const auto binding = m_target.shortcut(m_preferences);
    const bool refused = m_coordinator->needsModifier.value() || m_coordinator->rejectionMessage.value();

    m_recordingContent->setVisible(recording);
    m_keyCaps->setVisible(!recording && binding);
    m_addLabel->setVisible(!recording && !binding);
    if (recording) {
        m_statusIcon->setPixmap(SymbolGlyph::icon(statusSymbol(), refused ? recorderOrange : recorderRed)
                                    .pixmap(recorderSymbolSize, recorderSymbolSize));
        if (m_coordinator->rejectionMessage.value())
            m_statusText->setText(QStringLiteral("Reserved by the system"));
        else if (m_coordinator->needsModifier.value())
            m_statusText->setText(QStringLiteral("Include Ctrl, Alt, Shift or Super"));
        else
            m_statusText->setText(QStringLiteral("Press keys"));
    } else if (binding) {
        m_keyCaps->setShortcut(*binding);
    }

    switch (tint()) {
    case Tint::orange:
        m_recordButton->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 4px; }").arg(recorderOrange.name()));
        break;
    case Tint::accent:
        m_recordButton->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 4px; }")
                                          .arg(SemanticColors::accent(palette()).name()));
        break;
    case Tint::none:
        // An empty style sheet removes the coloured border and gives the button its normal style
        // back.
        m_recordButton->setStyleSheet({});
        break;
    }
    m_recordButton->setToolTip(help());
    m_recordButton->setAccessibleDescription(hint());
    const QString spoken = spokenValue();
    // Set on the button and on the whole control, since each has its own accessible name.
    AccessibleValue::set(*m_recordButton, spoken);
    AccessibleValue::set(*this, spoken);

    if (m_specialKeys)
        m_specialKeys->setEnabled(!recording);
    m_clearButton->setVisible(binding.has_value());
    // During a recording the button stays visible for an existing binding but cannot be clicked.
    m_clearButton->setEnabled(binding && !recording);

    // Under the recorder: why a combination was refused, or why the last recording ended.
    const auto &message = recording ? m_coordinator->rejectionMessage.value() : m_coordinator->failureMessage.value();
    m_rejectionLabel->setText(message.value_or(QString()));
    // Unlike the clear button, the hidden label gives up its space, so the control is taller only
    // while there is a message.
    m_rejectionLabel->setVisible(message.has_value());
}

} // namespace Vorazar
