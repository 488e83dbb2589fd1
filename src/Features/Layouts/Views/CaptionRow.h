#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Shortcuts/ShortcutDefinition.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace Vorazar {

class KeyCombinationView;

namespace Platform {
class KeyboardLayout;
}

// Below the grid and the tiling row: the highlighted action's caption with its key caps, or the
// window service's last result while nothing is highlighted.
class CaptionRow : public QWidget {
public:
    static constexpr int minimumRowHeight = 28;
    static constexpr double cornerRadius = 6;

    CaptionRow(const Platform::KeyboardLayout *layout, QWidget *parent = nullptr);

    // `title` is captionTitle() of the action.
    void showAction(const QString &title, std::optional<ShortcutDefinition> shortcut);
    void showLastActionDescription(const QString &description);

    QString titleText() const;
    QString descriptionText() const;
    // The key caps, or null while none are shown.
    KeyCombinationView *keyCombination() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const Platform::KeyboardLayout *m_layout; // outlives the view
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    KeyCombinationView *m_keys = nullptr;
};

} // namespace Vorazar
