/*
 * Shows the position of a layout as a "k of N" pop-up and moves keyboard focus to it on request.
 * update() pushes the owner's inputs into the button, and a choice by the user goes back out
 * through position.set. requestFocus() and showEvent() both end in scheduleFocus(), so a request
 * that arrives while the button is hidden waits until it is shown. The requested token, the
 * delivered token and the delivery slot together decide whether a new delivery starts.
 */
#include "Features/SnapIsland/Settings/SnapIslandPositionPicker.h"

#include "Features/Settings/Views/FocusRequestDelivery.h"
#include "Features/Settings/Views/KeyPress.h"
#include "Shared/Scheduler.h"

#include <QKeyEvent>
#include <QScrollArea>

namespace Vorazar {

PositionPopUpFocus PositionPopUpFocus::standard()
{
    return {
        [](QWidget &widget) { widget.setFocus(Qt::OtherFocusReason); },
        [](const QWidget &widget) {
            const QWidget *window = widget.window();
            return window->isActiveWindow() && window->focusWidget() == &widget;
        },
    };
}

PositionPopUpButton::PositionPopUpButton(Scheduler &scheduler, PositionPopUpFocus focus, QWidget *parent)
    : QComboBox(parent)
    , m_scheduler(scheduler)
    , m_focus(std::move(focus))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated comes only from a choice by the user, so setCurrentIndex() in update() does not
    // write back through the binding.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (isEnabled() && index >= 0 && position.set)
            position.set(index);
    });
}

PositionPopUpButton::~PositionPopUpButton() { m_focusDelivery.stop(); }

void PositionPopUpButton::requestFocus(std::optional<QUuid> request)
{
    // Repeating the same token leaves a running delivery alone, so frequent updates do not restart
    // its tries.
    if (request != m_focusRequest) {
        m_focusRequest = request;
        m_focusDelivery.stop();
    }
    scheduleFocus();
}

void PositionPopUpButton::scheduleFocus()
{
    // A token whose delivery failed is not marked as delivered, so the next update or show tries
    // it again.
    if (m_focusDelivery.hasTask() || !m_focusRequest || m_focusRequest == m_deliveredFocusRequest)
        return;
    if (!isEnabled() || !isVisible())
        return;
    deliverFocus(QPointer(this), *m_focusRequest, m_focusDelivery.replace());
}

QCoro::Task<> PositionPopUpButton::deliverFocus(QPointer<PositionPopUpButton> button, QUuid request,
                                                std::stop_token token)
{
    // The button can be destroyed between two tries, so both callbacks test the QPointer on each
    // call.
    auto delivering = FocusRequestDelivery::deliver(
        button->m_scheduler, focusAttempts,
        [button] {
            if (button)
                button->m_focus.focus(*button);
        },
        [button] { return button && button->m_focus.hasFocus(*button); }, token);
    const bool delivered = co_await delivering;
    // A cancelled job leaves the slot alone: it may hold the job that replaced it.
    if (!button || token.stop_requested())
        co_return;
    // Cleared for a failed delivery too; a slot still holding a task would make scheduleFocus()
    // return early.
    button->m_focusDelivery.clear();
    if (!delivered)
        co_return;
    for (QWidget *ancestor = button->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *scrollArea = qobject_cast<QScrollArea *>(ancestor)) {
            scrollArea->ensureWidgetVisible(button);
            break;
        }
    }
    // Marked before the callback runs, so an update() made from inside it with the same token
    // starts nothing.
    button->m_deliveredFocusRequest = request;
    if (button->onFocusRequestHandled)
        button->onFocusRequestHandled(request);
}

void PositionPopUpButton::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool opens = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (isEnabled() && opens && KeyPress::isPlain(event->modifiers())) {
        showPopup();
        event->accept();
        return;
    }
    // The combo box would open on Shift+Space too; modified opening keys go on to the parent.
    if (opens) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void PositionPopUpButton::showEvent(QShowEvent *event)
{
    QComboBox::showEvent(event);
    scheduleFocus();
}

namespace SnapIslandPositionPicker {

PositionPopUpButton *create(Scheduler &scheduler, PositionPopUpFocus focus, QWidget *parent)
{
    return new PositionPopUpButton(scheduler, std::move(focus), parent);
}

void update(PositionPopUpButton &button, const SnapIslandPositionPickerInputs &inputs)
{
    button.position = inputs.position;
    if (button.count() != inputs.actionsCount) {
        button.clear();
        QStringList titles;
        for (int k = 1; k <= inputs.actionsCount; ++k)
            titles << QStringLiteral("%1 of %2").arg(k).arg(inputs.actionsCount);
        button.addItems(titles);
    }
    // The index is 0-based and the titles 1-based: index 2 of five shows "3 of 5". Without a
    // getter, -1 leaves nothing selected.
    button.setCurrentIndex(inputs.position.get ? inputs.position.get() : -1);
    button.setEnabled(inputs.enabled);
    button.setAccessibleName(inputs.accessibilityLabel);
    button.onFocusRequestHandled = inputs.onFocusRequestHandled;
    // Comes last because scheduleFocus() looks at the enabled state set above.
    button.requestFocus(inputs.focusRequest);
}

} // namespace SnapIslandPositionPicker

} // namespace Vorazar
