#pragma once

#include "Core/Accessibility/AXWindowListingAttributes.h"
#include "Platform/Accessibility.h"
#include "Shared/Geometry.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Vorazar {

struct AXRoleAndSubrole {
    std::optional<QString> role;
    std::optional<QString> subrole;

    bool operator==(const AXRoleAndSubrole &) const = default;
};

// The reads of one accessibility element, over the platform's client. A cheap value: it
// holds the client and the element's handle, and keeps no state between calls. None of the
// operations throws; failures are an absent result, a default or a returned AXError.
class AccessibilityElement {
public:
    AccessibilityElement(Platform::Accessibility &accessibility, Platform::AXElement element)
        : m_accessibility(&accessibility)
        , m_element(element)
    {
    }

    Platform::AXElement element() const { return m_element; }
    Platform::Accessibility &accessibility() const { return *m_accessibility; }
    AccessibilityElement other(Platform::AXElement element) const { return {*m_accessibility, element}; }

    // One read, the value as delivered.
    Platform::AXReadResult readAttribute(const QString &name) const;
    std::optional<Platform::AXValue> attributeValue(const QString &name) const;
    std::optional<QString> stringAttribute(const QString &name) const;
    bool boolAttribute(const QString &name, bool fallback) const;
    // Only a value that is an element.
    std::optional<Platform::AXElement> elementAttribute(const QString &name) const;
    std::optional<Platform::AXElementList> elementsAttribute(const QString &name) const;
    std::optional<Platform::AXElement> parent() const;
    std::optional<std::int32_t> processIdentifier() const;
    Platform::AXError setBool(bool value, const QString &attribute) const;

    // The batch read: values only when the call succeeded with one value per name; the
    // error is then success. A call that succeeded with an unusable result also reports
    // success without values. No names: success with an empty list, and no call.
    Platform::AXBatchResult readAttributeValues(const QStringList &names) const;
    std::optional<QList<Platform::AXValue>> copyAttributeValues(const QStringList &names) const;

    // From one batch; single reads only when the batch gave no values after an error that
    // allows fallback.
    AXRoleAndSubrole roleAndSubrole() const;
    // Accessibility space; nothing unless valid (ManageableWindowGeometry::isValid).
    std::optional<Rect> frame() const;
    // One batch in the normal case; the empty record when the element is unusable.
    AXWindowListingAttributes windowListingAttributes() const;
    // The window-server number; nothing when the platform has no lookup, it fails or gives 0.
    std::optional<std::uint32_t> windowServerIdentifier() const;

private:
    Platform::Accessibility *m_accessibility;
    Platform::AXElement m_element;
};

} // namespace Vorazar
