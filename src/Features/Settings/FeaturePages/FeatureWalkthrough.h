#pragma once

#include "Features/Settings/FeatureWalkthroughContent.h"
#include "Shared/Scheduler.h"
#include "Shared/Subscription.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace Vorazar {

class PreferencesStore;

namespace Platform {
class KeyboardLayout;
}

// What the "How it works" column and its examples need from the page.
struct FeatureWalkthroughContext {
    PreferencesStore &preferences;
    Scheduler &scheduler;
    const Platform::KeyboardLayout &keyboardLayout;
    // The desktop's Reduce Motion setting, read when the column is built, shown, and whenever its
    // window becomes active (the setting changes in another program); none: off.
    std::function<bool()> reduceMotion = {};
    // The panel preview example; none: the Dock preview form of WindowOverlayExample.
    std::function<QWidget *()> makeWindowOverlayExample = {};
    // False where no display can have a notch: the island example draws no notch connector.
    bool displaysCanHaveNotch = true;
};

// The "How it works" column of a feature page: the feature's example and its explanation, or the
// switcher's four bindings. Empty for features it has nothing to show for. Bindings shown follow
// the store at once; a command without one reads "Not assigned", never its default.
class FeatureWalkthrough : public QWidget {
public:
    FeatureWalkthrough(const QString &featureID, FeatureWalkthroughContext context, QWidget *parent = nullptr);

    const QList<FeatureWalkthroughItem> &items() const { return m_items; }
    // The widget of each item, in order.
    const QList<QWidget *> &itemViews() const { return m_itemViews; }
    // The value side of switcher row `index`: a KeyCombinationView or the "Not assigned" label.
    QWidget *shortcutRowValue(int index) const;

    // The reading the examples follow now.
    bool reducesMotion() const { return m_reduceMotion; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct ShortcutRow {
        ShortcutCommand command;
        QWidget *row = nullptr;
        QWidget *value = nullptr;
    };

    QWidget *makeItem(const FeatureWalkthroughItem &item);
    bool readReduceMotion() const { return m_context.reduceMotion && m_context.reduceMotion(); }
    void followReduceMotion();
    void refreshRows(const CommandShortcuts &shortcuts);

    FeatureWalkthroughContext m_context;
    QList<FeatureWalkthroughItem> m_items;
    QList<QWidget *> m_itemViews;
    QList<ShortcutRow> m_rows;
    bool m_reduceMotion = false;
    // The examples that animate, told of a new reading.
    QList<std::function<void(bool)>> m_motionFollowers;
    Subscription m_shortcuts;
};

} // namespace Vorazar
