/*
 * Reads one element's attributes through the platform client and converts them to typed values.
 * The typed single reads go through attributeValue, which drops the error. Batch reads go through
 * readAttributeValues, which keeps it, because roleAndSubrole and windowListingAttributes need the
 * error to decide whether reading again one attribute at a time is allowed.
 */
#include "Core/Accessibility/AccessibilityElement.h"

#include "Core/Accessibility/AccessibilityReaders.h"
#include "Core/Accessibility/AccessibilityValue.h"
#include "Platform/AXNames.h"

namespace Vorazar {

using Platform::AXError;
namespace AXName = Platform::AXName;

Platform::AXReadResult AccessibilityElement::readAttribute(const QString &name) const
{
    return m_accessibility->copyAttributeValue(m_element, name);
}

std::optional<Platform::AXValue> AccessibilityElement::attributeValue(const QString &name) const
{
    Platform::AXReadResult result = readAttribute(name);
    // From here on a failed read and an absent value look the same; a caller that needs the reason
    // uses readAttribute.
    if (result.error != AXError::success)
        return std::nullopt;
    return std::move(result.value);
}

std::optional<QString> AccessibilityElement::stringAttribute(const QString &name) const
{
    return AccessibilityValue::string(attributeValue(name));
}

bool AccessibilityElement::boolAttribute(const QString &name, bool fallback) const
{
    // The fallback covers a failed read as well as a value that does not convert to a boolean.
    return AccessibilityValue::boolean(attributeValue(name)).value_or(fallback);
}

std::optional<Platform::AXElement> AccessibilityElement::elementAttribute(const QString &name) const
{
    return AccessibilityValue::element(attributeValue(name));
}

std::optional<Platform::AXElementList> AccessibilityElement::elementsAttribute(const QString &name) const
{
    return AccessibilityValue::elements(attributeValue(name));
}

std::optional<Platform::AXElement> AccessibilityElement::parent() const { return elementAttribute(AXName::parent); }

std::optional<std::int32_t> AccessibilityElement::processIdentifier() const
{
    return m_accessibility->processIdentifier(m_element);
}

AXError AccessibilityElement::setBool(bool value, const QString &attribute) const
{
    return m_accessibility->setAttributeValue(m_element, attribute, value);
}

Platform::AXBatchResult AccessibilityElement::readAttributeValues(const QStringList &names) const
{
    if (names.isEmpty())
        return {AXError::success, QList<Platform::AXValue>{}};
    Platform::AXBatchResult result = m_accessibility->copyMultipleAttributeValues(m_element, names);
    // Callers index the values by the position of their name, so a list of any other length must
    // not pass: three values for two names are discarded.
    if (result.error == AXError::success && result.values && result.values->size() == names.size())
        return result;
    return {result.error, std::nullopt};
}

std::optional<QList<Platform::AXValue>> AccessibilityElement::copyAttributeValues(const QStringList &names) const
{
    return readAttributeValues(names).values;
}

AXRoleAndSubrole AccessibilityElement::roleAndSubrole() const
{
    const Platform::AXBatchResult batch = readAttributeValues({AXName::role, AXName::subrole});
    if (batch.values)
        return {AccessibilityValue::string(batch.values->at(0)), AccessibilityValue::string(batch.values->at(1))};
    // At worst this costs three platform calls, the batch and then two single reads, and one of
    // the two may succeed while the other stays empty.
    if (AccessibilityReadRecovery::allowsFallback(batch.error))
        return {stringAttribute(AXName::role), stringAttribute(AXName::subrole)};
    return {};
}

std::optional<Rect> AccessibilityElement::frame() const
{
    // Both ways of reading are handed over as callbacks, so AccessibilityFrameReader chooses which
    // calls are made.
    return AccessibilityFrameReader::read(
        [this] {
            return readAttributeValues({AXName::position, AXName::size});
        },
        [this](const QString &name) { return attributeValue(name); });
}

AXWindowListingAttributes AccessibilityElement::windowListingAttributes() const
{
    const Platform::AXBatchResult batch = readAttributeValues(AXWindowListingAttributes::attributeNames());
    if (batch.values) {
        // The batch has already been checked for one value per name, so the size test in parse
        // holds here.
        if (auto parsed = AXWindowListingAttributes::parse(*batch.values))
            return *parsed;
    }
    // Stops before the single reads below, which would otherwise each call the platform again for
    // this element.
    if (!AccessibilityReadRecovery::allowsFallback(batch.error))
        return {};
    // These reads happen one after another, so a window that changes meanwhile can give a record
    // mixing older and newer values.
    return {
        .role = stringAttribute(AXName::role),
        .subrole = stringAttribute(AXName::subrole),
        .title = stringAttribute(AXName::title).value_or(QString()),
        .isMinimized = boolAttribute(AXName::minimized, false),
        .frame = frame(),
    };
}

std::optional<std::uint32_t> AccessibilityElement::windowServerIdentifier() const
{
    const auto result = m_accessibility->windowNumber(m_element);
    // The result itself is tested first because the other two tests dereference it. Callers can
    // rely on a returned number being nonzero.
    if (!result || result->error != AXError::success || result->windowNumber == 0)
        return std::nullopt;
    return result->windowNumber;
}

} // namespace Vorazar
