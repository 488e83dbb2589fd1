#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <iosfwd>

namespace Vorazar {

struct Rect;

// One diagnostic event of the window, drag, keyboard, pointer, animation, tiling, capture,
// placement and performance code: a sending area ("windowing", "placement", ...), a snake-case
// name and string details. Every sender describes rectangles in details with describe().
struct IssueDemoEvent {
    QString category;
    QString name;
    QMap<QString, QString> details;

    bool operator==(const IssueDemoEvent &) const = default;

    // "x=%.1f,y=%.1f,w=%.1f,h=%.1f" of the standardized rectangle, with a full stop whatever the
    // locale.
    static QString describe(const Rect &rect);
};

// Where senders hand their events after logging them. Empty until the application connects it
// to the issue-demo recorder; an empty handler drops the event.
using IssueDemoEventHandler = std::function<void(const IssueDemoEvent &)>;

// For GoogleTest failure messages.
void PrintTo(const IssueDemoEvent &event, std::ostream *os);

} // namespace Vorazar
