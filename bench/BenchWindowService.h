#pragma once

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/WindowManagerService.h"
#include "Platform/X11/X11Accessibility.h"
#include "Preferences/PreferencesStore.h"

#include "BenchBackend.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>

namespace Vorazar {

// A started executor over `main` whose worker thread opens a connection of its own to the
// display, as the application's does.
inline std::unique_ptr<WindowAccessibilityExecutor>
startWorkerExecutor(Platform::Accessibility &main, const QString &displayName,
                    WindowAccessibilityExecutor::Options options = {})
{
    options.workerAccessibility = [displayName]() -> std::unique_ptr<Platform::Accessibility> {
        auto worker = X11Accessibility::open(displayName, {});
        return worker ? std::move(*worker) : nullptr;
    };
    auto executor = std::make_unique<WindowAccessibilityExecutor>(
        main, std::int32_t(QCoreApplication::applicationPid()), std::move(options));
    executor->start();
    return executor;
}

struct BenchWindowServiceOptions {
    // With the executor above as the service's compositor accessibility.
    bool withExecutor = false;
    WindowAccessibilityExecutor::Options executor;
    WindowManagerService::Collaborators collaborators;
    std::function<void(const WindowTransitionReport &)> onTransitionCompleted;
};

// A benchmark's window service on its test desktop, over an X11 backend of its own.
struct BenchWindowService {
    using Options = BenchWindowServiceOptions;

    std::unique_ptr<X11Backend> backend;
    std::unique_ptr<WindowAccessibilityExecutor> executor;
    std::unique_ptr<WindowManagerService> service;

    ~BenchWindowService() { close(); }

    // False when the backend could not be made or started.
    bool open(const QString &displayName, PreferencesStore &preferences, Scheduler &scheduler, Options options = {})
    {
        if (!openBackend(displayName))
            return false;
        openService(displayName, preferences, scheduler, std::move(options));
        return true;
    }

    // The two halves of open(), for a benchmark that waits for the backend in between.
    bool openBackend(const QString &displayName)
    {
        backend = startBenchBackend(displayName);
        return backend != nullptr;
    }

    void openService(const QString &displayName, PreferencesStore &preferences, Scheduler &scheduler,
                     Options options = {})
    {
        if (options.withExecutor) {
            executor = startWorkerExecutor(backend->accessibility(), displayName, std::move(options.executor));
            options.collaborators.compositorAccessibility = executor.get();
        }
        service = std::make_unique<WindowManagerService>(
            preferences,
            WindowManagerService::System{backend->accessibility(), backend->workspace(), backend->windowServer(),
                                         backend->displays(), scheduler},
            std::move(options.collaborators));
        if (options.onTransitionCompleted)
            service->setOnTransitionCompleted(std::move(options.onTransitionCompleted));
        service->start();
    }

    // Stops the service, then the executor, then the backend; safe to call twice.
    void close()
    {
        if (service)
            service->stop();
        service.reset();
        if (executor)
            executor->stop();
        executor.reset();
        if (backend)
            backend->stop();
        backend.reset();
    }
};

} // namespace Vorazar
