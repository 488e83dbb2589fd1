#pragma once

#include "Features/Shortcuts/ShortcutChange.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

class PreferencesStore;

// Tells what the pending shortcut change did (a combination taken from other bindings, or a
// preset applied) and offers Undo and Dismiss. It holds no state: the host shows it while the
// store's pending change needs attention and replaces it for each newer change.
class ShortcutConflictBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumRowWidth = 1100;

    ShortcutConflictBanner(ShortcutChange change, PreferencesStore &preferences, const Platform::KeyboardLayout *layout,
                           QWidget *parent = nullptr);

    const ShortcutChange &change() const { return m_change; }
    // --- Inspection ---
    QLabel *swapSymbol() const { return m_swapSymbol; } // null without displacements
    QLabel *messageLabel() const { return m_message; }
    QPushButton *undoButton() const { return m_undo; }
    QToolButton *dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ShortcutChange m_change;
    QLabel *m_swapSymbol = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_undo = nullptr;
    QToolButton *m_dismiss = nullptr;
};

} // namespace Vorazar
