/*
 * Builds a feature page's explanatory column, one widget for each item that the feature's ID
 * yields. While making the widgets it notes the rows that show a shortcut and the examples that
 * must hear of a motion change. Afterwards two paths keep the column current: a change of the
 * stored shortcuts rewrites the row values, and a show or window activation reads the motion
 * setting again and passes on a new reading.
 */
#include "Features/Settings/FeaturePages/FeatureWalkthrough.h"

#include "Features/Layouts/Views/KeyCombinationView.h"
#include "Features/Settings/FeaturePages/GestureFeatureExample.h"
#include "Features/Settings/FeaturePages/MissionControlExample.h"
#include "Features/Settings/FeaturePages/SnapIslandExample.h"
#include "Features/Settings/FeaturePages/WindowOverlayExample.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Preferences/PreferencesStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Vorazar {

// m_context is declared before m_reduceMotion, so readReduceMotion() already finds the moved
// context. Swapping the two members would break that.
FeatureWalkthrough::FeatureWalkthrough(const QString &featureID, FeatureWalkthroughContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_items(featureWalkthroughItems(featureID))
    , m_reduceMotion(readReduceMotion())
{
    setObjectName(QStringLiteral("FeatureWalkthrough"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    for (const auto &item : m_items) {
        QWidget *view = makeItem(item);
        column->addWidget(view);
        m_itemViews.append(view);
    }
    // makeItem() fills m_rows, so this test has to follow the loop.
    if (!m_rows.isEmpty()) {
        // Subscribers hear of a change before the store holds it: use the value handed over.
        m_shortcuts = m_context.preferences.commandShortcuts.subscribe(
            [this](const CommandShortcuts &shortcuts) { refreshRows(shortcuts); });
    }
}

QWidget *FeatureWalkthrough::shortcutRowValue(int index) const
{
    // Null for an index outside the rows, and for a row that refreshRows() has not filled yet.
    return index >= 0 && index < m_rows.size() ? m_rows[index].value : nullptr;
}

QWidget *FeatureWalkthrough::makeItem(const FeatureWalkthroughItem &item)
{
    using Kind = FeatureWalkthroughItemKind;
    switch (item.kind) {
    case Kind::snapIslandExample:
        return new SnapIslandExample(m_context.preferences, m_context.scheduler, m_context.displaysCanHaveNotch, this);
    case Kind::windowOverlayExample:
        // The factory is given no parent; adding its widget to the column layout in the
        // constructor sets one.
        if (m_context.makeWindowOverlayExample)
            return m_context.makeWindowOverlayExample();
        return new WindowOverlayExample(true, m_context.preferences,
                                        {m_context.keyboardLayout, &m_context.scheduler, m_context.reduceMotion}, this);
    case Kind::gestureExample: {
        auto *example = new GestureFeatureExample(item.isShake, m_context.scheduler, m_reduceMotion, this);
        // The raw pointer stays valid because the example is a child of this column. A new example
        // that takes m_reduceMotion as a plain value needs a follower too, or it keeps its first
        // reading.
        m_motionFollowers.append([example](bool reduce) { example->setReduceMotion(reduce); });
        return example;
    }
    case Kind::missionControlExample: {
        auto *example = new MissionControlExample(m_context.preferences, m_context.scheduler, m_reduceMotion,
                                                  &m_context.keyboardLayout, this);
        m_motionFollowers.append([example](bool reduce) { example->setReduceMotion(reduce); });
        return example;
    }
    case Kind::switcherShortcutRow: {
        auto *row = new QWidget(this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new QLabel(item.title, row));
        line->addStretch();
        // The value starts as null; refreshRows() creates it and puts it behind the stretch, at
        // the row's far end.
        m_rows.append({item.command, row, nullptr});
        return row;
    }
    case Kind::text: {
        auto *label = new QLabel(item.title, this);
        label->setWordWrap(true);
        return label;
    }
    }
    // A kind outside the cases still gets an empty widget, so m_itemViews keeps the same indexes
    // as m_items.
    return new QWidget(this);
}

void FeatureWalkthrough::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followReduceMotion();
}

void FeatureWalkthrough::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // This event comes when the window loses activation as well; the second test lets only the
    // gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        followReduceMotion();
}

void FeatureWalkthrough::followReduceMotion()
{
    const bool reduce = readReduceMotion();
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    for (const auto &follow : std::as_const(m_motionFollowers))
        follow(reduce);
}

void FeatureWalkthrough::refreshRows(const CommandShortcuts &shortcuts)
{
    for (auto &row : m_rows) {
        auto *line = static_cast<QHBoxLayout *>(row.row->layout());
        const auto found = shortcuts.find(row.command);
        // Null both for an empty value and for the "Not assigned" label, so either one is replaced
        // below.
        auto *keys = dynamic_cast<KeyCombinationView *>(row.value);
        if (found != shortcuts.end() && keys) {
            keys->setShortcut(found->second);
            continue;
        }
        // Deleting the widget also takes it out of the layout. If a binding is removed, the key
        // view goes here and the label takes its place.
        delete row.value;
        if (found != shortcuts.end()) {
            row.value = new KeyCombinationView(found->second, &m_context.keyboardLayout, false, row.row);
        } else {
            auto *label = new QLabel(FeatureWalkthroughText::notAssigned(), row.row);
            SettingsColors::makeSecondary(*label);
            row.value = label;
        }
        line->addWidget(row.value);
    }
}

} // namespace Vorazar
