#pragma once

#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowManagerService.h"
#include "Platform/X11/X11Backend.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "x11/X11BackendFixture.h"

#include <memory>

namespace Vorazar {

// The window service over the X11 backend of a started test desktop, with its reports collected.
// `SchedulerType` is the real scheduler for moves that take time, or the virtual one for listings.
template <typename SchedulerType>
class X11WindowServiceFixture : public X11BackendFixture {
protected:
    using X11BackendFixture::X11BackendFixture;

    void SetUp() override
    {
        X11BackendFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto created = X11Backend::create(desktop.displayName());
        ASSERT_TRUE(created) << description(created.error()).toStdString();
        backend = std::move(*created);
        ASSERT_TRUE(backend->start());
        configurePreferences();
        makeService({});
    }

    void TearDown() override
    {
        if (service)
            service->stop();
        service.reset();
        if (backend)
            backend->stop();
    }

    // Settings the service should start with.
    virtual void configurePreferences() {}

    void makeService(WindowManagerService::Collaborators collaborators)
    {
        if (service)
            service->stop();
        service = std::make_unique<WindowManagerService>(
            preferences,
            WindowManagerService::System{backend->accessibility(), backend->workspace(), backend->windowServer(),
                                         backend->displays(), scheduler},
            std::move(collaborators));
        service->setOnTransitionCompleted([this](const WindowTransitionReport &report) { reports << report; });
        service->start();
    }

    // The first screen's placement frame in the accessibility space.
    Rect visibleFrame()
    {
        const ScreenGeometry geometry(backend->displays());
        return geometry.accessibilityRect(geometry.placementFrame(geometry.screens().value(0)));
    }

    SchedulerType scheduler;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    std::unique_ptr<X11Backend> backend;
    std::unique_ptr<WindowManagerService> service;
    QList<WindowTransitionReport> reports;
};

} // namespace Vorazar
