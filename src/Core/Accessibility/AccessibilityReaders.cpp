/*
 * Turns attribute reads that may fail or come back unusable into one answer: a window frame, a
 * list of values matching a list of names, or the focused window. The frame and attribute readers
 * make one batch call first and repeat it as single reads only when the batch's error permits. The
 * focused-window reader makes single reads from the start and walks down a fixed list of names.
 * Nothing is kept between calls.
 */
#include "Core/Accessibility/AccessibilityReaders.h"

#include "Core/Accessibility/AccessibilityValue.h"
#include "Core/Accessibility/ManageableWindowGeometry.h"
#include "Platform/AXNames.h"

namespace Vorazar {

using Platform::AXError;
namespace AXName = Platform::AXName;

namespace {

// The errors after which a single read stands in for an attribute that is simply not there.
bool meansAbsent(AXError error)
{
    return error == AXError::attributeUnsupported || error == AXError::notImplemented || error == AXError::noValue;
}

} // namespace

bool AccessibilityReadRecovery::allowsFallback(AXError error)
{
    return error == AXError::success || meansAbsent(error);
}

std::optional<Rect> AccessibilityFrameReader::read(const AXBatchReader &batch, const AXValueReader &attribute)
{
    const Platform::AXBatchResult result = batch();
    // The batch has to ask for the position first and the size second, since the slots are told
    // apart by index alone. The count is checked before at(), which requires an index in range.
    if (result.values && result.values->size() == 2) {
        const auto frame = AccessibilityValue::rect(result.values->at(0), result.values->at(1));
        if (frame && ManageableWindowGeometry::isValid(*frame))
            return frame;
    }
    // A batch that answered with unusable values reports success, which allows the fallback.
    if (!AccessibilityReadRecovery::allowsFallback(result.error))
        return std::nullopt;
    const auto position = attribute(AXName::position);
    if (!position)
        return std::nullopt;
    const auto size = attribute(AXName::size);
    if (!size)
        return std::nullopt;
    const auto frame = AccessibilityValue::rect(*position, *size);
    if (frame && ManageableWindowGeometry::isValid(*frame))
        return frame;
    return std::nullopt;
}

std::optional<QList<Platform::AXValue>> AccessibilityAttributeBatchReader::read(const QStringList &names,
                                                                                const AXBatchReader &batch,
                                                                                const AXAttributeReader &attribute)
{
    const Platform::AXBatchResult result = batch();
    // The result carries no names, so a value belongs to its name only by position; a batch of
    // another length could not be matched up.
    if (result.error == AXError::success && result.values && result.values->size() == names.size())
        return result.values;
    if (!AccessibilityReadRecovery::allowsFallback(result.error))
        return std::nullopt;
    QList<Platform::AXValue> values;
    values.reserve(names.size());
    for (const QString &name : names) {
        const Platform::AXReadResult single = attribute(name);
        // Each pass appends exactly one value or gives up, which keeps slot i with name i. Three
        // names with the second unsupported give value, AXNull, value.
        if (single.error == AXError::success)
            values << single.value.value_or(Platform::AXNull{});
        else if (meansAbsent(single.error))
            values << Platform::AXNull{};
        else
            return std::nullopt;
    }
    return values;
}

std::optional<Platform::AXElement> AccessibilityFocusedWindowReader::read(
    const AXAttributeReader &attribute,
    const std::function<std::optional<Platform::AXElement>(Platform::AXElement)> &containing)
{
    for (const QString &name : {AXName::focusedWindow, AXName::mainWindow, AXName::focusedUIElement}) {
        const Platform::AXReadResult result = attribute(name);
        if (result.error != AXError::success) {
            if (meansAbsent(result.error))
                continue;
            return std::nullopt;
        }
        const auto element = AccessibilityValue::element(result.value);
        if (!element)
            continue;
        // The focused element may be a control inside a window, so it is passed on to
        // `containing`. That answer is final, even when it is nothing.
        if (name == AXName::focusedUIElement)
            return containing(*element);
        return element;
    }
    return std::nullopt;
}

} // namespace Vorazar
