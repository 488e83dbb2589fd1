/*
 * Turns one key press into a binding for a target. start() takes the recording over from any other
 * recorder through the shared registry and opens two sources, a session tap and a monitor on our
 * own windows, which both feed receive(). That method writes, cancels or refuses; a refusal leaves
 * the recording running for another try, while a write or a cancel goes on to stop(). What start()
 * acquires is given back by releaseCaptureResources(), which the destructor shares.
 */
#include "Features/Shortcuts/Recording/ShortcutCaptureCoordinator.h"

#include "Features/Shortcuts/ShortcutRecordingPolicy.h"
#include "Platform/ModifierFlags.h"

namespace Vorazar {

using Platform::KeyEventRecord;
using Platform::KeyEventType;

ShortcutCaptureCoordinator::ShortcutCaptureCoordinator(ShortcutCaptureRegistry &registry,
                                                       ShortcutCaptureEnvironment environment)
    : m_registry(registry)
    , m_environment(std::move(environment))
{
}

ShortcutCaptureCoordinator::~ShortcutCaptureCoordinator()
{
    // Ended before the release, so a callback that still arrives finds its token expired. stop()
    // is not called here, so no published value is changed during destruction.
    m_lifetime.end();
    releaseCaptureResources();
    if (m_registry.m_listening == this)
        m_registry.m_listening = nullptr;
}

void ShortcutCaptureCoordinator::start(ShortcutTarget target, PreferencesStore &preferences)
{
    if (ShortcutCaptureCoordinator *other = m_registry.m_listening; other && other != this)
        other->stop();
    // Also covers a restart of this same recorder: its old tap and monitor are released before
    // their references are overwritten below.
    stop();

    if (failureMessage.value())
        failureMessage = std::nullopt;
    m_registry.m_listening = this;
    m_target = target;
    m_preferences = &preferences;
    isRecording = true;

    const Lifetime::Token alive = m_lifetime;
    if (Platform::KeyboardTap *tap = m_environment.keyboardTap) {
        m_tap = tap->createTap(Platform::keyEventMaskBit(KeyEventType::keyDown), Platform::TapPlacement::headInsert,
                               [this, alive](KeyEventType type, const KeyEventRecord &event) {
                                   return alive.expired() ? true : handle(type, event);
                               });
        // Refused: the local monitor records alone.
        if (m_tap)
            tap->setTapEnabled(*m_tap, true);
    }

    if (Platform::LocalKeyMonitor *local = m_environment.localKeys) {
        m_monitor = local->addMonitor(Platform::keyEventMaskBit(KeyEventType::keyDown),
                                      [this, alive](KeyEventType, const KeyEventRecord &event) {
                                          if (alive.expired())
                                              return true;
                                          if (isRecording.value())
                                              receive({event.keyCode, event.flags});
                                          return false; // consumed, whether or not it was recorded
                                      });
        // Combinations other programs hold come to us as well while we are active. Last: a
        // refusal may end the recording at once.
        local->setHoldsKeyboard(true, [this, alive] {
            if (!alive.expired())
                keyboardRefused();
        });
    }
}

void ShortcutCaptureCoordinator::keyboardRefused()
{
    // A refusal reported after the recording has ended must not leave a message behind.
    if (!isRecording.value())
        return;
    stop();
    failureMessage = QStringLiteral("Another program holds the keyboard, so no keys can be recorded. "
                                    "Try again once it lets go.");
}

void ShortcutCaptureCoordinator::stop()
{
    releaseCaptureResources();
    m_target.reset();
    m_preferences = nullptr;
    if (m_registry.m_listening == this)
        m_registry.m_listening = nullptr;
    if (isRecording.value())
        isRecording = false;
    if (needsModifier.value())
        needsModifier = false;
    if (rejectionMessage.value())
        rejectionMessage = std::nullopt;
}

void ShortcutCaptureCoordinator::releaseCaptureResources()
{
    if (m_tap) {
        m_environment.keyboardTap->setTapEnabled(*m_tap, false);
        m_environment.keyboardTap->invalidateTap(*m_tap);
        m_tap.reset();
    }
    // The keyboard hold is tied to the monitor: start() sets up both, so they are dropped
    // together. A repeated call finds both optionals empty and does nothing.
    if (m_monitor) {
        m_environment.localKeys->removeMonitor(*m_monitor);
        m_environment.localKeys->setHoldsKeyboard(false, {});
        m_monitor.reset();
    }
}

bool ShortcutCaptureCoordinator::handle(KeyEventType type, const KeyEventRecord &event)
{
    // The system switches off a tap that answers too slowly; without this the tap would stay
    // silent for the rest of the recording.
    if (type == KeyEventType::tapDisabledByTimeout || type == KeyEventType::tapDisabledByUserInput) {
        if (m_tap)
            m_environment.keyboardTap->setTapEnabled(*m_tap, true);
        return true;
    }
    // With no local monitor the application counts as inactive, so the tap lets every key through.
    const bool active = m_environment.localKeys && m_environment.localKeys->isApplicationActive();
    if (isRecording.value() && active && type == KeyEventType::keyDown) {
        receive({event.keyCode, event.flags});
        return false;
    }
    // Keys typed while another program is active are never taken.
    return true;
}

void ShortcutCaptureCoordinator::receive(const ShortcutDefinition &captured)
{
    if (!m_target || !m_preferences)
        return;
    const ShortcutDefinition shortcut = captured.normalized();
    // A copy, since stop() clears the member and a write may destroy the object that holds it.
    const ShortcutTarget target = *m_target;
    PreferencesStore &preferences = *m_preferences;

    // A write reaches the store's listeners, which may delete this recorder with its button:
    // the destructor ends the lifetime this token watches.
    const Lifetime::Token alive = m_lifetime;
    // Only the bare key clears: key code 51 with modifiers 0 ends here, whereas 51 with Command
    // held has a nonzero mask and is treated as an ordinary combination below.
    if (shortcut.modifiers == 0 && shortcut.keyCode == deleteKeyCode) {
        target.assign(std::nullopt, preferences);
        if (!alive.expired())
            stop();
        return;
    }
    if (shortcut.modifiers == 0 && shortcut.keyCode == escapeKeyCode) {
        stop();
        return;
    }
    // Each refusal path first clears the other's state, so needsModifier and rejectionMessage are
    // not set together. Neither path calls stop(), so the next key gets a new try.
    if (!ShortcutRecordingPolicy::needsModifier(shortcut, target.shortcutCommand())) {
        if (needsModifier.value())
            needsModifier = false;
        if (auto message =
                target.rejectionMessage(shortcut, m_environment.loadSystemShortcuts, &m_environment.keyboardLayout)) {
            rejectionMessage = std::move(message);
            playAlertSound();
            return;
        }
        if (rejectionMessage.value())
            rejectionMessage = std::nullopt;
        // The refusal state is cleared before this write, because the members may be gone after
        // it.
        target.assign(shortcut, preferences);
        if (!alive.expired())
            stop();
        return;
    }
    if (rejectionMessage.value())
        rejectionMessage = std::nullopt;
    needsModifier = true;
    playAlertSound();
}

void ShortcutCaptureCoordinator::playAlertSound()
{
    if (m_environment.alertSound)
        m_environment.alertSound->play();
}

} // namespace Vorazar
