#include "Features/Shortcuts/Recording/ShortcutCaptureCoordinator.h"

#include "Platform/ModifierFlags.h"

namespace Vorazar {

using Platform::KeyEventRecord;
using Platform::KeyEventType;

ShortcutCaptureCoordinator::ShortcutCaptureCoordinator(ShortcutCaptureRegistry &registry,
                                                       ShortcutCaptureEnvironment environment)
    : m_registry(registry)
    , m_environment(std::move(environment))
    , m_self(std::make_shared<ShortcutCaptureCoordinator *>(this))
{
}

ShortcutCaptureCoordinator::~ShortcutCaptureCoordinator()
{
    *m_self = nullptr;
    releaseCaptureResources();
    if (m_registry.m_listening == this)
        m_registry.m_listening = nullptr;
}

void ShortcutCaptureCoordinator::start(ShortcutTarget target, PreferencesStore &preferences)
{
    if (ShortcutCaptureCoordinator *other = m_registry.m_listening; other && other != this)
        other->stop();
    stop();

    if (failureMessage.value())
        failureMessage = std::nullopt;
    m_registry.m_listening = this;
    m_target = target;
    m_preferences = &preferences;
    isRecording = true;

    std::weak_ptr<ShortcutCaptureCoordinator *> weak = m_self;
    if (Platform::KeyboardTap *tap = m_environment.keyboardTap) {
        m_tap = tap->createTap(Platform::keyEventMaskBit(KeyEventType::keyDown), Platform::TapPlacement::headInsert,
                               [weak](KeyEventType type, const KeyEventRecord &event) {
                                   const auto self = weak.lock();
                                   return self && *self ? (*self)->handle(type, event) : true;
                               });
        // Refused: the local monitor records alone.
        if (m_tap)
            tap->setTapEnabled(*m_tap, true);
    }

    if (Platform::LocalKeyMonitor *local = m_environment.localKeys) {
        m_monitor = local->addMonitor(Platform::keyEventMaskBit(KeyEventType::keyDown),
                                      [weak](KeyEventType, const KeyEventRecord &event) {
                                          const auto self = weak.lock();
                                          if (!self || !*self)
                                              return true;
                                          if ((*self)->isRecording.value())
                                              (*self)->receive({event.keyCode, event.flags});
                                          return false; // consumed, whether or not it was recorded
                                      });
        // Combinations other programs hold come to us as well while we are active. Last: a
        // refusal may end the recording at once.
        local->setHoldsKeyboard(true, [weak] {
            if (const auto self = weak.lock(); self && *self)
                (*self)->keyboardRefused();
        });
    }
}

void ShortcutCaptureCoordinator::keyboardRefused()
{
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
    if (m_monitor) {
        m_environment.localKeys->removeMonitor(*m_monitor);
        m_environment.localKeys->setHoldsKeyboard(false, {});
        m_monitor.reset();
    }
}

bool ShortcutCaptureCoordinator::handle(KeyEventType type, const KeyEventRecord &event)
{
    if (type == KeyEventType::tapDisabledByTimeout || type == KeyEventType::tapDisabledByUserInput) {
        if (m_tap)
            m_environment.keyboardTap->setTapEnabled(*m_tap, true);
        return true;
    }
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
    const ShortcutTarget target = *m_target;
    PreferencesStore &preferences = *m_preferences;

    // A write reaches the store's listeners, which may delete this recorder with its button:
    // the destructor empties the cell this copy keeps.
    const std::shared_ptr<ShortcutCaptureCoordinator *> alive = m_self;
    if (shortcut.modifiers == 0 && shortcut.keyCode == deleteKeyCode) {
        target.assign(std::nullopt, preferences);
        if (*alive)
            stop();
        return;
    }
    if (shortcut.modifiers == 0 && shortcut.keyCode == escapeKeyCode) {
        stop();
        return;
    }
    if (target.allowsUnmodified() || shortcut.modifiers != 0) {
        if (needsModifier.value())
            needsModifier = false;
        if (auto message =
                target.rejectionMessage(shortcut, m_environment.loadSystemShortcuts, m_environment.keyboardLayout)) {
            rejectionMessage = std::move(message);
            playAlertSound();
            return;
        }
        if (rejectionMessage.value())
            rejectionMessage = std::nullopt;
        target.assign(shortcut, preferences);
        if (*alive)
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
