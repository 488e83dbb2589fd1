#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <iosfwd>

namespace Vorazar {

// A placement the window manager refused, as the user is told of it. Two refusals may say the
// same sentence; what tells them apart is their identity: the window refused (its element's
// number, 0 where the move had none) and the move it was refused in (its transition). A late
// landing withdraws the refusal of its own window and move, never another with the same words.
struct PlacementRefusal {
    QString text;
    std::uint64_t window = 0;
    QUuid transition;

    bool operator==(const PlacementRefusal &) const = default;
    // The same window in the same move, whatever the words.
    bool isSameRefusal(const PlacementRefusal &other) const
    {
        return window == other.window && transition == other.transition;
    }
};

void PrintTo(const PlacementRefusal &refusal, std::ostream *os);

} // namespace Vorazar
