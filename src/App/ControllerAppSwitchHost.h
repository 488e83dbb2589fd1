/*
 * Adapts AppController to the AppSwitchHost interface: each override passes straight through to
 * the controller or its issue-demo recorder and caches nothing, so an answer reflects the state at
 * the moment of the call.
 */
#pragma once

#include "App/AppController.h"
#include "App/AppVariantCoordinator.h"
#include "Features/Diagnostics/IssueDemoRecorderInterface.h"

namespace Vorazar {

// A copy switch acts on the application controller and its issue-demo recorder.
class ControllerAppSwitchHost final : public AppSwitchHost {
public:
    explicit ControllerAppSwitchHost(AppController &controller)
        : m_controller(controller)
    {
    }

    bool recorderBusy() const override { return m_controller.issueDemo().isBusy(); }
    bool recorderRecording() const override { return m_controller.issueDemo().isRecording(); }
    bool isMainWindowOpen() const override { return m_controller.isMainWindowOpen(); }
    void stopServices() override { m_controller.stop(); }
    void resumeAfterAppSwitch() override { m_controller.resumeAfterAppSwitch(); }

private:
    // Held by reference and not owned, so the controller must outlive this host.
    AppController &m_controller;
};

} // namespace Vorazar
