/*
 * Writes a refusal's text, window number and transition to a stream, in the PrintTo form
 * GoogleTest uses for failure messages.
 */
#include "Features/Diagnostics/PlacementRefusal.h"

#include "Features/Diagnostics/WindowTransitionIdentifier.h"

#include <ostream>

namespace Vorazar {

void PrintTo(const PlacementRefusal &refusal, std::ostream *os)
{
    *os << "PlacementRefusal(\"" << refusal.text.toStdString() << "\", window " << refusal.window << ", transition "
        << uuidText(refusal.transition).toStdString() << ")";
}

} // namespace Vorazar
