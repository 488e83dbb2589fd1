#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace Vorazar::AccessibleValue {

// Gives `widget` an accessibility value (a shortcut's text, "Selected"), read by assistive
// technology through Qt's accessibility interface of the widget, and, when `selected` is given,
// the selected state. Set it again whenever it changes; an empty value reads as none. A button
// keeps its press action. Qt asks the factories by class name, most derived first: the widget's
// class needs a meta-object of its own (Q_OBJECT), or Qt's interface for its base class wins.
void set(QWidget &widget, const QString &value, std::optional<bool> selected = std::nullopt);

// The value and the selected state as assistive technology reads them.
QString read(QWidget &widget);
bool readsSelected(QWidget &widget);

} // namespace Vorazar::AccessibleValue
