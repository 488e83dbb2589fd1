#pragma once

#include <QString>

namespace Vorazar {

// A "Reveal" or "Open" that the desktop did not carry out: what to tell the user, and the folder
// whose path they may copy to open it themselves.
struct OpenFailure {
    QString message;
    QString folder;

    bool operator==(const OpenFailure &) const = default;
};

} // namespace Vorazar
