#pragma once

#include <QString>

#include <optional>

namespace Vorazar::IssueDemoDesktopActions {

// The save panel for a copy of an issue-demo bundle, titled "Save Vorazar Issue Demo", zip only,
// over the active window (raised first): the path chosen, nothing when cancelled.
std::optional<QString> chooseBundleCopyPath(const QString &proposedPath);
// Shows the item selected in the desktop's file manager (org.freedesktop.FileManager1 over the
// session bus), else opens its folder; nothing when neither answers.
bool reveal(const QString &path);
// Replaces the clipboard's contents with plain text.
void copyToClipboard(const QString &text);

} // namespace Vorazar::IssueDemoDesktopActions
