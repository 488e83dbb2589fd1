/*
 * Turns the raw attribute values of one window into a typed record and prints such records. The
 * name list fixes both what a caller requests and the position where parse looks for each value,
 * so a name added, removed or moved there needs the same change in parse.
 */
#include "Core/Accessibility/AXWindowListingAttributes.h"

#include "Core/Accessibility/AccessibilityValue.h"
#include "Core/Accessibility/ManageableWindowGeometry.h"
#include "Platform/AXNames.h"

#include <ostream>

namespace Vorazar {

namespace AXName = Platform::AXName;

const QStringList &AXWindowListingAttributes::attributeNames()
{
    static const QStringList names{AXName::role,      AXName::subrole,  AXName::title,
                                   AXName::minimized, AXName::position, AXName::size};
    return names;
}

std::optional<AXWindowListingAttributes> AXWindowListingAttributes::parse(const QList<Platform::AXValue> &values)
{
    // Keeps the fixed indexes 0 to 5 below within bounds: five values for the six names end here.
    if (values.size() != attributeNames().size())
        return std::nullopt;
    AXWindowListingAttributes attributes{
        .role = AccessibilityValue::string(values[0]),
        .subrole = AccessibilityValue::string(values[1]),
        .title = AccessibilityValue::string(values[2]).value_or(QString()),
        .isMinimized = AccessibilityValue::boolean(values[3]).value_or(false),
        .frame = AccessibilityValue::rect(values[4], values[5]),
    };
    // Only the frame is dropped; the role, title and minimized flag are still returned.
    if (attributes.frame && !ManageableWindowGeometry::isValid(*attributes.frame))
        attributes.frame.reset();
    return attributes;
}

QString toString(const AXWindowListingAttributes &a)
{
    // One arg call fills all markers in a single pass, so a title containing "%4" prints
    // unchanged.
    return QStringLiteral("{role: %1, subrole: %2, title: \"%3\", minimized: %4, frame: %5}")
        .arg(a.role.value_or(QStringLiteral("-")), a.subrole.value_or(QStringLiteral("-")), a.title,
             a.isMinimized ? QStringLiteral("true") : QStringLiteral("false"),
             a.frame ? toString(*a.frame) : QStringLiteral("-"));
}

void PrintTo(const AXWindowListingAttributes &attributes, std::ostream *os)
{
    *os << toString(attributes).toStdString();
}

} // namespace Vorazar
