/*
 * Derives one presence, enabled and title state for the control that switches between the two
 * copies, then shows it either on a menu action or on this push button, which recomputes it when
 * the recorder changes and when it is shown.
 */
#include "App/AppVariantSwitchButton.h"

#include "App/AppController.h"
#include "App/AppVariantCoordinator.h"
#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Features/Updates/AppVariantCoordinatorInterface.h"

#include <QAction>
#include <QPointer>
#include <QTimer>

namespace Vorazar {

AppVariantSwitchButton::State AppVariantSwitchButton::state(bool isDevelopment, bool hasCounterpart, bool recorderBusy,
                                                            bool recorderRecording)
{
    // A development copy without a counterpart gives present but not enabled, so the control stays
    // visible and greyed; an installed copy without one hides it. A busy or recording recorder
    // only disables it.
    return {isDevelopment || hasCounterpart, hasCounterpart && !recorderBusy && !recorderRecording,
            AppVariantCoordinator::switchTitle(isDevelopment)};
}

AppVariantSwitchButton::State AppVariantSwitchButton::state(AppController &controller, bool isDevelopment)
{
    const IssueDemoRecorderInterface &recorder = controller.issueDemo();
    return state(isDevelopment, controller.variantCoordinator().hasCounterpart(), recorder.isBusy(),
                 recorder.isRecording());
}

void AppVariantSwitchButton::apply(const State &state, QAction &item)
{
    item.setText(state.title);
    item.setVisible(state.present);
    item.setEnabled(state.enabled);
}

AppVariantSwitchButton::AppVariantSwitchButton(AppController &controller, bool isDevelopment, QWidget *parent)
    : QPushButton(parent)
    , m_controller(controller)
    , m_isDevelopment(isDevelopment)
{
    setObjectName(QStringLiteral("vorazar-switch-copy"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [this] { m_controller.variantCoordinator().switchApp(); });
    // The recorder says it will change: look once the change has landed.
    m_recorderChanges = controller.issueDemo().objectWillChange.connect([self = QPointer(this)] {
        // The button is the timer's context object, so a pending refresh is dropped if the button
        // is destroyed first.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->refresh();
        });
    });
    refresh();
}

void AppVariantSwitchButton::refresh()
{
    const State shown = state(m_controller, m_isDevelopment);
    setText(shown.title);
    if (parentWidget() || !shown.present) // a parentless show would open a window of its own
        setVisible(shown.present);
    setEnabled(shown.enabled);
}

void AppVariantSwitchButton::showEvent(QShowEvent *event)
{
    // Only recorder changes are subscribed to, so a counterpart that appeared or went since the
    // last refresh is picked up here.
    refresh();
    QPushButton::showEvent(event);
}

} // namespace Vorazar
