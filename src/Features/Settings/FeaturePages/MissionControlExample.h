#pragma once

#include "Features/Settings/FeatureDemoTimeline.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Features/Settings/FeaturePages/FeatureDemoTicker.h"
#include "Shared/Subscription.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace Vorazar {

class PreferencesStore;

namespace Platform {
class KeyboardLayout;
}

// The "How it works" picture of the Mission Control keys: a pointer hovers "Project notes", the
// user's close or quit binding is pressed, the window (or both Notes windows) goes and comes back;
// a legend under it names the three bindings. Bindings and layout changes show at once.
class MissionControlExample : public QWidget {
public:
    MissionControlExample(PreferencesStore &preferences, Scheduler &scheduler, bool reduceMotion,
                          const Platform::KeyboardLayout *keyboardLayout, QWidget *parent = nullptr);

    void setReduceMotion(bool reduceMotion);
    bool isAnimating() const { return m_ticker.isTicking(); }
    // The moment the picture draws now (the hover moment at 1.8 s under Reduce Motion).
    MissionControlDemoFrame frame() const;
    QString keyCapText() const;
    QStringList legendTexts() const;
    QWidget *picture() const;
    QLabel *note() const { return m_note; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Picture;
    void refreshShortcuts();

    PreferencesStore &m_preferences;
    const Platform::KeyboardLayout *m_keyboardLayout;
    FeatureDemoTicker m_ticker;
    Picture *m_picture;
    QList<QLabel *> m_legend;
    QLabel *m_note;
    CommandShortcuts m_commandShortcuts;
    Subscription m_shortcuts;
};

} // namespace Vorazar
