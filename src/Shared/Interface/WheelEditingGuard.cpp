#include "Shared/Interface/WheelEditingGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QScrollBar>

namespace Vorazar {

namespace {

bool hasFocusWithin(const QWidget &control)
{
    // A spin box's focus sits in its line edit.
    const QWidget *focus = QApplication::focusWidget();
    return control.hasFocus() || (focus && control.isAncestorOf(focus));
}

} // namespace

WheelEditingGuard::WheelEditingGuard(QWidget &root)
    : QObject(&root)
{
    setObjectName(QStringLiteral("WheelEditingGuard"));
    adopt(root);
}

void WheelEditingGuard::install(QWidget &root)
{
    if (!root.findChild<WheelEditingGuard *>(QStringLiteral("WheelEditingGuard"), Qt::FindDirectChildrenOnly))
        new WheelEditingGuard(root);
}

bool WheelEditingGuard::isValueControl(const QObject *object)
{
    // A scroll bar is how a page scrolls, not a setting.
    return (qobject_cast<const QAbstractSlider *>(object) && !qobject_cast<const QScrollBar *>(object))
        || qobject_cast<const QAbstractSpinBox *>(object) || qobject_cast<const QComboBox *>(object);
}

void WheelEditingGuard::adopt(QWidget &widget)
{
    QList<QWidget *> widgets = widget.findChildren<QWidget *>();
    widgets.prepend(&widget);
    for (QWidget *each : widgets) {
        // Installing again only moves the filter to the front.
        each->installEventFilter(this);
        // Qt hands focus to a wheel-focus control before any filter sees the wheel.
        if (isValueControl(each) && (each->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            each->setFocusPolicy(Qt::StrongFocus);
    }
}

bool WheelEditingGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildPolished:
        // A child is complete once polished: a control built or moved under the root later.
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
            adopt(*static_cast<QWidget *>(child));
        break;
    case QEvent::Wheel: {
        if (!isValueControl(watched))
            break;
        auto *control = static_cast<QWidget *>(watched);
        if (hasFocusWithin(*control))
            break;
        // Refused: Qt offers a wheel that nobody took to the parents, up to the scroll area.
        event->ignore();
        return true;
    }
    default:
        break;
    }
    return false;
}

} // namespace Vorazar
