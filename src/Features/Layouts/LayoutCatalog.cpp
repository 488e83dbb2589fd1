/*
 * Names the layout family that a list of actions belongs to.
 */
#include "Features/Layouts/LayoutCatalog.h"

#include <algorithm>

namespace Vorazar::LayoutCatalog {

namespace {
// Titles pair with gridRows by index, so reordering the rows means reordering these.
constexpr std::array<const char *, gridRows.size()> familyTitles{
    "Halves & maximize", "Corners & center", "Thirds", "Two-third widths", "Quarters", "Three-quarter widths"};
}

QString familyTitle(std::span<const WindowAction> actions)
{
    if (actions.empty())
        return QStringLiteral("Layouts");
    for (std::size_t row = 0; row < gridRows.size(); ++row) {
        // Only the first action is looked up; the rest of the list is not compared.
        if (std::ranges::find(gridRows[row], actions.front()) != gridRows[row].end())
            return QString::fromLatin1(familyTitles[row]);
    }
    return QStringLiteral("Layouts");
}

} // namespace Vorazar::LayoutCatalog
