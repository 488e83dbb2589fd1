#pragma once

#include "Features/WindowSwitcher/SwitcherPriorityApp.h"

#include <QImage>
#include <QWidget>

namespace Vorazar {

namespace Platform {
class ApplicationFiles;
class Workspace;
} // namespace Platform

// Where application icons come from: the running applications, then the installed ones.
struct SwitcherPriorityAppIconSources {
    const Platform::Workspace &workspace;
    // None: only running applications have their own icon.
    const Platform::ApplicationFiles *applicationFiles = nullptr;
};

// One row of the priority-app list: the application's icon, its name and, when asked, its
// identifier under the name; the tooltip holds both.
class SwitcherPriorityAppLabel : public QWidget {
public:
    SwitcherPriorityAppLabel(SwitcherPriorityApp app, bool showsIdentifier, const SwitcherPriorityAppIconSources &icons,
                             QWidget *parent = nullptr);

    const SwitcherPriorityApp &app() const { return m_app; }
    bool showsIdentifier() const { return m_showsIdentifier; }

    // The icon of the first running application with the entry's id, else of the installed
    // application with its identifier, else the generic application icon; always a copy of
    // `size` × `size` pixels. Looked up afresh on every call.
    static QImage icon(const SwitcherPriorityApp &app, int size, const SwitcherPriorityAppIconSources &icons);

private:
    SwitcherPriorityApp m_app;
    bool m_showsIdentifier;
};

} // namespace Vorazar
