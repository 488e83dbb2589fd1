#pragma once

#include "Features/Settings/Views/SettingsPage.h"
#include "Features/Shortcuts/Recording/ShortcutCaptureCoordinator.h"
#include "Shared/Scheduler.h"
#include "Shared/Subscription.h"
#include "Shared/TaskSlot.h"

#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include <QCoro/QCoroTask>

class QLabel;
class QMenu;
class QToolButton;

namespace Vorazar {

class KeyCombinationView;
class NotificationCenter;
class PreferencesStore;
class Scheduler;
class SettingsPageHost;

// What every recorder of the application shares: the host that suspends the global shortcuts,
// the one registry of the recorder that records now, and how keys are captured.
struct ShortcutRecorderContext {
    SettingsPageHost &host;
    ShortcutCaptureRegistry &registry;
    ShortcutCaptureEnvironment capture;
    Scheduler &scheduler;
    // Where the application posts, under `didResignActive`, that it stopped being active; that
    // ends a recording.
    NotificationCenter &notifications;
    QString didResignActive;
    // Set on the practice desktop's settings panel.
    std::optional<PracticeSettingsContext> practice;
};

// The main button of a recorder; its own class so that it carries an accessibility value.
class ShortcutRecordButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    // Plain Space or Return, asked before the button's own handling; true when taken.
    std::function<bool(QKeyEvent *event)> plainKeyPress;

    // Wide enough for what its layout holds (the key caps of a long binding), not only its text.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The control that sets, changes, clears or cancels one binding: the binding as key caps, a
// recorder while pressed, a clear button, and for the switcher's own keys a menu that assigns
// plain Esc or Backspace (which the recorder takes as cancel and clear). While any recorder of
// the application records, the host keeps the global shortcuts suspended.
class ShortcutCaptureButton : public QWidget {
    Q_OBJECT
public:
    enum class Tint { none, accent, orange };

    struct Options {
        // A request to move the keyboard focus here; delivered once the button is enabled.
        std::optional<QUuid> focusRequest;
        std::function<void(QUuid)> onFocusRequestHandled;
        // Whether any recorder records, after each change of this one.
        std::function<void(bool)> onRecordingChanged;
    };

    static constexpr int minimumLabelWidth = 128;
    static constexpr int focusAttempts = 30;

    ShortcutCaptureButton(ShortcutRecorderContext context, ShortcutTarget target, PreferencesStore &preferences,
                          Options options = {}, QWidget *parent = nullptr);
    // Ends a recording in progress and tells the host.
    ~ShortcutCaptureButton() override;

    const ShortcutTarget &target() const { return m_target; }
    ShortcutCaptureCoordinator &coordinator() { return *m_coordinator; }
    void setFocusRequest(std::optional<QUuid> request);

    // Press: starts recording, or ends it.
    void toggleRecording();

    // --- Inspection ---
    ShortcutRecordButton *recordButton() const { return m_recordButton; }
    QToolButton *clearButton() const { return m_clearButton; }
    QToolButton *specialKeysButton() const { return m_specialKeys; } // null unless allowed
    QLabel *rejectionLabel() const { return m_rejectionLabel; }
    QString labelText() const; // the button's text; empty while it shows key caps
    KeyCombinationView *keyCaps() const; // null unless it shows a binding
    QString statusSymbol() const; // the symbol beside the text while recording
    Tint tint() const;
    QString spokenValue() const;
    QString hint() const;
    QString help() const;

protected:
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void recordingDidChange();
    void publishCaptureState();
    void assignSpecial(std::uint16_t keyCode);
    void restartFocusDelivery();
    static QCoro::Task<> deliverFocus(QPointer<ShortcutCaptureButton> button, QUuid request, std::stop_token token);

    ShortcutRecorderContext m_context;
    ShortcutTarget m_target;
    PreferencesStore &m_preferences;
    Options m_options;
    std::unique_ptr<ShortcutCaptureCoordinator> m_coordinator;
    bool m_wasRecording = false;
    std::optional<TimerId> m_pendingPublish;
    TaskSlot m_focusDelivery;
    std::optional<QUuid> m_handledFocusRequest; // reported once, never delivered again
    std::vector<Subscription> m_subscriptions;

    ShortcutRecordButton *m_recordButton = nullptr;
    QWidget *m_recordingContent = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_addLabel = nullptr;
    KeyCombinationView *m_keyCaps = nullptr;
    QToolButton *m_specialKeys = nullptr;
    QToolButton *m_clearButton = nullptr;
    QLabel *m_rejectionLabel = nullptr;
};

} // namespace Vorazar
