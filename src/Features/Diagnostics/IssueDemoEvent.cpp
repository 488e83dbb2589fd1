/*
 * Turns rectangles and events into text: describe() standardizes a rectangle before formatting it,
 * and PrintTo() writes category/name followed by the details in braces, in key order, or empty
 * braces without details.
 */
#include "Features/Diagnostics/IssueDemoEvent.h"

#include "Shared/Format.h"
#include "Shared/Geometry.h"

#include <ostream>

namespace Vorazar {

QString IssueDemoEvent::describe(const Rect &rect) { return Format::rect(rect.standardized()); }

void PrintTo(const IssueDemoEvent &event, std::ostream *os)
{
    *os << event.category.toStdString() << '/' << event.name.toStdString() << " {";
    bool first = true;
    for (auto it = event.details.cbegin(); it != event.details.cend(); ++it) {
        *os << (first ? "" : ", ") << it.key().toStdString() << '=' << it.value().toStdString();
        first = false;
    }
    *os << '}';
}

} // namespace Vorazar
