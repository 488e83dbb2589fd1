/*
 * Stores a value and an optional selected state as dynamic properties on the widget itself, and
 * makes Qt answer accessibility queries for it from them. set() writes the properties and
 * registers a factory with Qt. The factory accepts a widget only once it has a value, and the
 * interface it makes reads the properties anew on each request, so it holds no copy that could go
 * stale. read() and readsSelected() go through the same Qt query, so they report what Qt hands
 * out.
 */
#include "Shared/Interface/AccessibleValue.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include <mutex>

namespace Vorazar::AccessibleValue {

namespace {

// Both names are shared between set(), which writes them, and the interface and factory, which
// read them.
constexpr char valueProperty[] = "vorazarAccessibleValue";
constexpr char selectedProperty[] = "vorazarAccessibleSelected";

class ValuedWidget final : public QAccessibleWidget {
public:
    explicit ValuedWidget(QWidget *widget)
        : QAccessibleWidget(widget,
                            qobject_cast<QAbstractButton *>(widget) ? QAccessible::Button : QAccessible::ListItem)
    {
        if (qobject_cast<QAbstractButton *>(widget))
            addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return widget()->property(valueProperty).toString();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const QVariant selected = widget()->property(selectedProperty);
        // A widget never given a selected state keeps the one Qt reports; a stored false still
        // marks it selectable.
        if (selected.isValid()) {
            state.selectable = true;
            state.selected = selected.toBool();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // The widget base class doesn't offer a press, so it is added here, and doAction() handles
        // the same name.
        if (qobject_cast<QAbstractButton *>(widget()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction()) {
            if (auto *button = qobject_cast<QAbstractButton *>(widget()); button && button->isEnabled())
                button->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    // The test is for a valid property, not a filled one, so a widget whose value is an empty
    // string still gets this interface.
    if (!object || !object->isWidgetType() || !object->property(valueProperty).isValid())
        return nullptr;
    return new ValuedWidget(static_cast<QWidget *>(object));
}

} // namespace

void set(QWidget &widget, const QString &value, std::optional<bool> selected)
{
    // Qt keeps its accessibility factories for the whole process; ours is added once.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&factory); });
    // Both reads must come before setProperty(), which makes the property valid and overwrites the
    // old value.
    const bool first = !widget.property(valueProperty).isValid();
    const QString previous = widget.property(valueProperty).toString();
    widget.setProperty(valueProperty, value);
    // Leaving `selected` out keeps a state stored earlier.
    if (selected)
        widget.setProperty(selectedProperty, *selected);
    if (first) {
        // Qt may have made the widget's interface while constructing it, before it had a value:
        // that one goes, and the next query makes ours.
        QAccessibleInterface *made = QAccessible::queryAccessibleInterface(&widget);
        if (made && !dynamic_cast<ValuedWidget *>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    // A missing property reads as an empty string, so a first empty value announces nothing, and
    // neither does a repeated one.
    if (previous != value && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(&widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

QString read(QWidget &widget)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(&widget);
    return interface ? interface->text(QAccessible::Value) : QString();
}

bool readsSelected(QWidget &widget)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(&widget);
    return interface && interface->state().selected;
}

} // namespace Vorazar::AccessibleValue
