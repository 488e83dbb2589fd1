#pragma once

#include "Shared/OpenFailure.h"

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace Vorazar {

// How our "Reveal" and "Open" buttons end when the desktop opened nothing: a message over the
// window they are in, naming the folder, with "Copy Path" beside "OK". Shown without blocking;
// the box deletes itself when closed. `copy` puts text on the clipboard (none: the application's).
QMessageBox *presentOpenFailure(QWidget &near, const OpenFailure &failure,
                                std::function<void(const QString &)> copy = {});

// Presents `failure` when there is one; the message box, or null.
QMessageBox *presentOpenFailure(QWidget &near, const std::optional<OpenFailure> &failure,
                                std::function<void(const QString &)> copy = {});

} // namespace Vorazar
