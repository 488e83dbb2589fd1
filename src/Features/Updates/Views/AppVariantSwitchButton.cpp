/*
 * Offers the switch between the installed and the development copy, as a push button or applied to
 * a menu action. Both forms take text, visibility and enabled state from the same static state().
 * The button recomputes it when built, when shown and a turn after the recorder announces a
 * change, and a click goes to the coordinator.
 */
#include "Features/Updates/Views/AppVariantSwitchButton.h"

#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Features/Updates/AppVariantCoordinatorInterface.h"

#include <QAction>
#include <QPointer>
#include <QTimer>

namespace Vorazar {

QString AppVariantSwitchButton::title(bool isDevelopment)
{
    return isDevelopment ? QStringLiteral("Return to Installed App") : QStringLiteral("Switch to Development App");
}

AppVariantSwitchButton::State AppVariantSwitchButton::state(bool isDevelopment, bool hasCounterpart, bool recorderBusy,
                                                            bool recorderRecording)
{
    // In a development copy without a counterpart the button is present but disabled. In an
    // installed copy without one it is absent. With a counterpart it is present in both, and
    // enabled once the recorder is neither busy nor recording.
    return {isDevelopment || hasCounterpart, hasCounterpart && !recorderBusy && !recorderRecording,
            title(isDevelopment)};
}

AppVariantSwitchButton::State AppVariantSwitchButton::state(const Services &services, bool isDevelopment)
{
    return state(isDevelopment, services.variants.hasCounterpart(), services.recorder.isBusy(),
                 services.recorder.isRecording());
}

void AppVariantSwitchButton::apply(const State &state, QAction &item)
{
    item.setText(state.title);
    item.setVisible(state.present);
    item.setEnabled(state.enabled);
}

AppVariantSwitchButton::AppVariantSwitchButton(Services services, bool isDevelopment, QWidget *parent)
    : QPushButton(parent)
    , m_services(services)
    , m_isDevelopment(isDevelopment)
{
    setObjectName(QStringLiteral("vorazar-switch-copy"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [this] { m_services.variants.switchApp(); });
    // The recorder says it will change: look once the change has landed.
    m_recorderChanges = m_services.recorder.objectWillChange.connect([self = QPointer(this)] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->refresh();
        });
    });
    refresh();
}

void AppVariantSwitchButton::refresh()
{
    const State shown = state(m_services, m_isDevelopment);
    setText(shown.title);
    if (parentWidget() || !shown.present) // a parentless show would open a window of its own
        setVisible(shown.present);
    setEnabled(shown.enabled);
}

void AppVariantSwitchButton::showEvent(QShowEvent *event)
{
    // No signal here reports a counterpart that appears or goes, so its presence is read again on
    // each show.
    refresh();
    QPushButton::showEvent(event);
}

} // namespace Vorazar
