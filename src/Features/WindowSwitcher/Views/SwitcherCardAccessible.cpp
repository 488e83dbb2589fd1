/*
 * Presents a switcher card to assistive tools as a group with one or two button children, though
 * those buttons are only painted areas of a single widget. Qt asks the installed factory for a
 * card's interface; that interface creates both parts, registers them and deletes them again.
 * Names, rectangles and states are read from the card on each query, and actions go through
 * triggerActivate() and triggerClose(), which run the same callbacks as mouse clicks. The close
 * child comes and goes with closeButtonShown().
 */
#include "Features/WindowSwitcher/Views/SwitcherCardAccessible.h"

#include "Features/WindowSwitcher/Views/SwitcherCard.h"
#include "Shared/DevicePixels.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace Vorazar {

namespace {

class CardAccessible;

// The open button (the card's main area) or the close button: parts of a card without widgets
// of their own.
class CardPartAccessible
    : public QAccessibleInterface
    , public QAccessibleActionInterface {
public:
    enum class Part { open, close };

    CardPartAccessible(SwitcherCard *card, Part part)
        : m_card(card)
        , m_part(part)
    {
    }

    // The QPointer turns null when the card is destroyed, so a part held past that point reports
    // itself invalid. A card that is fading out already counts as gone.
    bool isValid() const override { return m_card && !m_card->isLeaving(); }
    // There is no QObject behind a part, so Qt cannot find its interface through an object; the
    // owning CardAccessible registers it instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_card && m_card->window() ? m_card->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_card.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text kind) const override
    {
        if (!m_card)
            return {};
        if (kind == QAccessible::Name)
            return m_part == Part::open ? m_card->buttonAccessibleName() : m_card->closeToolTip();
        if (kind == QAccessible::Description && m_part == Part::open)
            return m_card->buttonAccessibleHint();
        return {};
    }

    // Converts in two steps: from the card's points to widget pixels, then to the screen
    // coordinates that accessibility clients expect.
    QRect rect() const override
    {
        if (!m_card)
            return {};
        // The card's parts are in its points.
        const QRect local = logicalFromRoot(m_part == Part::open ? m_card->buttonRect() : m_card->closeButtonRect(),
                                            m_card->rootScale());
        return QRect(m_card->mapToGlobal(local.topLeft()), local.size());
    }

    // Reflects only the card's visibility. Whether the close button is shown is expressed by its
    // presence among the group's children.
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !m_card || !m_card->isVisible();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters with two base classes: the returned void pointer has to address the
        // action base, which does not start where the object does.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        if (!m_card || name != pressAction())
            return;
        if (m_part == Part::open)
            m_card->triggerActivate();
        else
            m_card->triggerClose();
    }

private:
    QPointer<SwitcherCard> m_card;
    Part m_part;
};

class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(SwitcherCard *card)
        : QAccessibleWidget(card, QAccessible::Grouping)
        , m_open(new CardPartAccessible(card, CardPartAccessible::Part::open))
        , m_close(new CardPartAccessible(card, CardPartAccessible::Part::close))
    {
        // Registration gives each part the id by which clients refer to it, and hands its
        // ownership to Qt's accessibility cache.
        QAccessible::registerAccessibleInterface(m_open);
        QAccessible::registerAccessibleInterface(m_close);
    }

    // The parts are released through the cache by id; a plain delete would leave the cache with
    // dangling entries.
    ~CardAccessible() override
    {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(m_open));
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(m_close));
    }

    // The static cast holds because cardFactory() creates this class only for a SwitcherCard.
    SwitcherCard *card() const { return static_cast<SwitcherCard *>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return card()->content().descriptor.accessibilityLabel();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = card()->content().selected;
        return state;
    }

    // childCount(), child() and indexOfChild() all test closeButtonShown(), so the count and the
    // indices agree; a change to one has to be made in the others.
    int childCount() const override { return card()->closeButtonShown() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return m_open;
        if (index == 1 && card()->closeButtonShown())
            return m_close;
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child == m_open)
            return 0;
        if (child == m_close && card()->closeButtonShown())
            return 1;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Goes backwards because the close button lies within the open button's rectangle; testing
        // the open button first would hide it. The coordinates are screen positions, as rect()
        // returns them.
        for (int i = childCount() - 1; i >= 0; --i) {
            if (child(i)->rect().contains(x, y))
                return child(i);
        }
        return nullptr;
    }

    // The close action exists whenever the card may close, shown button or not.
    QStringList actionNames() const override
    {
        if (!card()->closable())
            return {};
        return {card()->closeActionName()};
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        // The action name contains the window title, so a name read before the title changed no
        // longer matches and is ignored.
        if (card()->closable() && name == card()->closeActionName())
            card()->triggerClose();
    }

private:
    CardPartAccessible *m_open;
    CardPartAccessible *m_close;
};

// Returning null for other objects lets Qt go on to its remaining factories.
QAccessibleInterface *cardFactory(const QString &, QObject *object)
{
    if (auto *card = qobject_cast<SwitcherCard *>(object))
        return new CardAccessible(card);
    return nullptr;
}

} // namespace

// Can be called repeatedly. It should run before a card is first queried, since Qt caches the
// interface it obtained for an object.
void installSwitcherCardAccessibility()
{
    // Qt keeps factories in a list; removing first keeps a single entry.
    QAccessible::removeFactory(cardFactory);
    QAccessible::installFactory(cardFactory);
}

} // namespace Vorazar
