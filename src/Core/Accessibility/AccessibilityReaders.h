#pragma once

#include "Platform/Accessibility.h"
#include "Shared/Geometry.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace Vorazar {

// When a failed batch read may be repeated as single reads: after success (the batch
// answered but its result was unusable), attribute unsupported, not implemented and no
// value. Every other error means the element or its application is unusable for now.
namespace AccessibilityReadRecovery {
bool allowsFallback(Platform::AXError error);
}

// The readers below take their calls as functions so that the rules can be exercised on
// their own; AccessibilityElement supplies the real calls.
using AXBatchReader = std::function<Platform::AXBatchResult()>;
// One attribute's value, nothing on any error.
using AXValueReader = std::function<std::optional<Platform::AXValue>(const QString &attribute)>;
// One attribute with its error.
using AXAttributeReader = std::function<Platform::AXReadResult(const QString &attribute)>;

namespace AccessibilityFrameReader {
// A window frame from a batch of "AXPosition" and "AXSize", else (after an error that allows
// fallback) from the two single reads, the size read only when the position came back.
// Nothing unless the frame passes ManageableWindowGeometry::isValid.
std::optional<Rect> read(const AXBatchReader &batch, const AXValueReader &attribute);
} // namespace AccessibilityFrameReader

namespace AccessibilityAttributeBatchReader {
// The batch when it answered with one value per name; else, after an error that allows
// fallback, one single read per name in order, with AXNull for a missing value or an
// unsupported, unimplemented or empty attribute. Any other single-read error abandons the read.
std::optional<QList<Platform::AXValue>> read(const QStringList &names, const AXBatchReader &batch,
                                             const AXAttributeReader &attribute);
} // namespace AccessibilityAttributeBatchReader

namespace AccessibilityFocusedWindowReader {
// The focused window of an application element: "AXFocusedWindow", then "AXMainWindow",
// then the window containing "AXFocusedUIElement". A name that is unsupported, unimplemented,
// empty or not an element passes to the next; any other error ends the search with nothing.
std::optional<Platform::AXElement>
read(const AXAttributeReader &attribute,
     const std::function<std::optional<Platform::AXElement>(Platform::AXElement)> &containing);
} // namespace AccessibilityFocusedWindowReader

namespace AccessibilityMessagingTimeout {
// Runs the body with the element's messaging timeout set, then restores the default (0).
template <typename Body>
auto perform(Platform::AXElement element, float seconds,
             const std::function<Platform::AXError(Platform::AXElement, float)> &set, Body &&body)
{
    set(element, seconds);
    struct Restore {
        const std::function<Platform::AXError(Platform::AXElement, float)> &set;
        Platform::AXElement element;
        ~Restore() { set(element, 0); }
    } restore{set, element};
    return body();
}
} // namespace AccessibilityMessagingTimeout

} // namespace Vorazar
