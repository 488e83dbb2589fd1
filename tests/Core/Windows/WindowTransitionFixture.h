#pragma once

#include "Core/Windows/WindowManagerServiceFixture.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Features/Layouts/WindowLayoutDestination.h"

#include <QList>
#include <QStringList>

namespace Vorazar::Testing {

// A window service whose events, reports and journal entries the test reads back.
class WindowTransitionFixture : public WindowManagerServiceFixture {
protected:
    struct AdoptedSize {
        QUuid transitionID;
        std::optional<QString> bundleIdentifier;
        Rect requested;
        Rect observed;
        Rect adopted;
    };

    WindowManagerService &service(WindowManagerService::Collaborators collaborators = {})
    {
        const bool fresh = !m_made;
        m_made = true;
        if (fresh) {
            collaborators.placementEnvironment.recordAdoptedApplicationSize =
                [this](const QUuid &id, const std::optional<QString> &bundle, Rect requested, Rect observed,
                       Rect adopted) {
                    adoptedSizes << AdoptedSize{id, bundle, requested, observed, adopted};
                };
        }
        WindowManagerService &s = WindowManagerServiceFixture::service(std::move(collaborators));
        if (fresh) {
            s.setDiagnosticEventHandler([this](const IssueDemoEvent &event) { events << event; });
            s.setOnTransitionCompleted([this](const WindowTransitionReport &report) { reports << report; });
        }
        return s;
    }

    // A frame change of the window from where it is, with a fresh transition.
    WindowManagerService::FrameTransitionRequest request(SimWindow &window, Rect target)
    {
        WindowManagerService &s = service();
        WindowManagerService::FrameTransitionRequest r;
        r.start = window.frame();
        r.target = target;
        r.element = window.handle();
        r.transition = s.beginTransition(std::nullopt);
        r.requestedAt = scheduler.uptime();
        return r;
    }

    // The names of the events recorded so far, in order.
    QStringList eventNames() const
    {
        QStringList names;
        for (const IssueDemoEvent &event : events)
            names << event.name;
        return names;
    }

    QList<IssueDemoEvent> eventsNamed(const QString &name) const
    {
        QList<IssueDemoEvent> found;
        for (const IssueDemoEvent &event : events)
            if (event.name == name)
                found << event;
        return found;
    }

    // The frame layouts fill on the main display, accessibility space.
    Rect visibleFrame()
    {
        const ScreenGeometry geometry(desktop.displays());
        return geometry.accessibilityRect(geometry.placementFrame(geometry.screens().value(0)));
    }

    Rect layoutFrame(WindowAction action, const Rect &from)
    {
        return *WindowLayoutDestination::frame(action, from, visibleFrame(), preferences.snapGap.value());
    }

    // The position and size writes the window received, by attribute name, in order.
    QStringList frameWriteNames(const SimWindow &window) const
    {
        QStringList names;
        for (const SimCallRecord &call : desktop.accessibilityLog())
            if (call.call == SimCall::write && call.element == window.handle())
                names << call.attributes;
        return names;
    }

    // A completion that counts its calls and keeps the last value.
    struct CompletionLog {
        int calls = 0;
        std::optional<bool> value;
        // Events recorded before the first call.
        qsizetype eventsBefore = -1;
    };
    WindowManagerService::ActionCompletion completion(CompletionLog &log)
    {
        return [this, &log](bool succeeded) {
            if (log.calls++ == 0)
                log.eventsBefore = events.size();
            log.value = succeeded;
        };
    }

    QList<IssueDemoEvent> events;
    QList<WindowTransitionReport> reports;
    QList<AdoptedSize> adoptedSizes;

private:
    bool m_made = false;
};

} // namespace Vorazar::Testing
