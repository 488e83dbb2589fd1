#pragma once

#include "App/AppController.h"

#include <QPointer>

#include <memory>

namespace Vorazar {

class IssueDemoRecorderInterface;

// The application's delegate: reopen and the deferred termination. The controller links itself
// and the recorder when it starts; both links are weak, so the delegate never keeps them alive.
class AppDelegate {
public:
    virtual ~AppDelegate() = default;

    void link(std::weak_ptr<IssueDemoRecorderInterface> recorder, AppController *controller)
    {
        m_issueDemoRecorder = std::move(recorder);
        m_appController = controller;
    }
    std::shared_ptr<IssueDemoRecorderInterface> issueDemoRecorder() const { return m_issueDemoRecorder.lock(); }
    AppController *appController() const { return m_appController.get(); }

protected:
    std::weak_ptr<IssueDemoRecorderInterface> m_issueDemoRecorder;
    QPointer<AppController> m_appController;
};

} // namespace Vorazar
