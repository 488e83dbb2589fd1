#pragma once

#include <QString>

#include <cstdint>
#include <iosfwd>

namespace Vorazar::Platform {

// Accessibility result codes. The numbers are the ones the whole system stores, logs and
// compares; a backend whose platform speaks another language translates at its edge.
enum class AXError : std::int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

constexpr std::int32_t code(AXError error) { return static_cast<std::int32_t>(error); }

// The case name ("cannotComplete"); a code outside the list reads as its number.
QString toString(AXError error);
// A short English sentence for logs and diagnostics.
QString description(AXError error);

void PrintTo(AXError error, std::ostream *os);

} // namespace Vorazar::Platform
