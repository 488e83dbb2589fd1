#pragma once

#include "Core/Windows/WindowManagerService.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failures for titles and ids.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace Vorazar::Testing {

// A window service over a Sim desktop on virtual time.
class WindowManagerServiceFixture : public ::testing::Test {
protected:
    WindowManagerService &service(WindowManagerService::Collaborators collaborators = {})
    {
        if (!m_service) {
            m_service = std::make_unique<WindowManagerService>(
                preferences,
                WindowManagerService::System{desktop.accessibility(), desktop.workspace(),
                                             windowServer ? *windowServer : desktop.windowServer(), desktop.displays(),
                                             scheduler},
                std::move(collaborators));
            m_service->start();
        }
        return *m_service;
    }

    // Ends the service before the fixture's own members go, for members the service uses.
    void destroyService() { m_service.reset(); }

    SimApplication &addApplication(const QString &name, SimApplicationConfig config = {})
    {
        return desktop.addApplication(QStringLiteral("com.example.") + name, std::move(config));
    }

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    // The service's window server; default: the desktop's.
    Platform::WindowServer *windowServer = nullptr;

private:
    std::unique_ptr<WindowManagerService> m_service;
};

} // namespace Vorazar::Testing
