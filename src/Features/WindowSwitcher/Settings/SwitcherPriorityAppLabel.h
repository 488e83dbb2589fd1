#pragma once

#include "Features/WindowSwitcher/SwitcherPriorityApp.h"
#include "Platform/ApplicationFiles.h"
#include "Platform/Workspace.h"

#include <QImage>
#include <QList>
#include <QWidget>

namespace Vorazar {

// Where application icons come from: the running applications, then the installed ones.
struct SwitcherPriorityAppIconSources {
    // The running applications, read once for all the icons drawn together.
    QList<Platform::RunningApplication> running;
    // The installed applications' icons; none: only running applications have their own icon.
    Platform::ApplicationFiles::InstalledIcons installed;
    const Platform::ApplicationFiles *applicationFiles = nullptr;

    // The running applications now, and the installed icons from `installed` (an index made
    // earlier), else from a new reading of the files.
    static SwitcherPriorityAppIconSources read(const Platform::Workspace &workspace,
                                               const Platform::ApplicationFiles *applicationFiles,
                                               Platform::ApplicationFiles::InstalledIcons installed = {});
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
    // `size` × `size` pixels.
    static QImage icon(const SwitcherPriorityApp &app, int size, const SwitcherPriorityAppIconSources &icons);

private:
    SwitcherPriorityApp m_app;
    bool m_showsIdentifier;
};

} // namespace Vorazar
