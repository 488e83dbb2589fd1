/*
 * Decides which thread must serve calls on a window element and prints the resulting target. The
 * element's process is read once, when the target is made, and the answer travels inside the
 * target.
 */
#include "Core/Accessibility/WindowAccessibilityTarget.h"

#include "Platform/Accessibility.h"

#include <ostream>

namespace Vorazar {

WindowAccessibilityTarget WindowAccessibilityTarget::make(Platform::Accessibility &accessibility,
                                                          Platform::AXElement element,
                                                          std::optional<std::uint32_t> windowID,
                                                          std::int32_t currentProcessIdentifier)
{
    const std::optional<std::int32_t> pid = accessibility.processIdentifier(element);
    // An unreadable process is tested before its value is used. With 500 as this process, an
    // element of 812 gives false, while 500, 0 or no answer gives true.
    const bool requiresMainActor = !pid || *pid <= 0 || *pid == currentProcessIdentifier;
    return {element, requiresMainActor, windowID};
}

QString toString(const WindowAccessibilityTarget &target)
{
    return QStringLiteral("WindowAccessibilityTarget(%1, %2, window %3)")
        .arg(toString(target.element),
             target.requiresMainActor ? QStringLiteral("main thread") : QStringLiteral("executor"),
             target.windowID ? QString::number(*target.windowID) : QStringLiteral("unknown"));
}

void PrintTo(const WindowAccessibilityTarget &target, std::ostream *os) { *os << toString(target).toStdString(); }

} // namespace Vorazar
