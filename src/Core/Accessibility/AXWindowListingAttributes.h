#pragma once

#include "Platform/AXValue.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Vorazar {

// Role, subrole, title, minimized flag and frame of one window, read in one batch for window
// listings.
struct AXWindowListingAttributes {
    std::optional<QString> role;
    std::optional<QString> subrole;
    QString title; // empty when missing or not a string
    bool isMinimized = false; // false when missing or not a Bool
    std::optional<Rect> frame; // only a frame that passes ManageableWindowGeometry::isValid

    bool operator==(const AXWindowListingAttributes &) const = default;

    // "AXRole", "AXSubrole", "AXTitle", "AXMinimized", "AXPosition", "AXSize", in this order.
    static const QStringList &attributeNames();
    // Nothing unless there is one value per name.
    static std::optional<AXWindowListingAttributes> parse(const QList<Platform::AXValue> &values);
};

QString toString(const AXWindowListingAttributes &attributes);
void PrintTo(const AXWindowListingAttributes &attributes, std::ostream *os);

} // namespace Vorazar
