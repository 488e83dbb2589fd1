/*
 * Gathers the window attributes that decide tiling into one plain value. Subrole and sheets are
 * tried in a batch first and read singly where that yields nothing usable; the other attributes
 * are always asked one by one.
 */
#include "Core/Accessibility/WindowTilingEligibility.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/AccessibilityValue.h"
#include "Platform/AXNames.h"

#include <ostream>

namespace Vorazar {

namespace AXName = Platform::AXName;

namespace {

bool isSettable(const AccessibilityElement &window, const QString &attribute)
{
    const Platform::AXSettableResult result = window.accessibility().isAttributeSettable(window.element(), attribute);
    // Both parts are needed: the flag counts only when the query itself succeeded.
    return result.error == Platform::AXError::success && result.settable;
}

} // namespace

WindowTilingEligibility WindowTilingEligibility::read(const AccessibilityElement &window)
{
    // The order of the names fixes the slots used below: 0 is the subrole, 1 the sheets.
    const auto batch = window.copyAttributeValues({AXName::subrole, AXName::sheets});

    std::optional<QString> subrole = batch ? AccessibilityValue::string(batch->at(0)) : std::nullopt;
    // Each slot falls back by itself. If the subrole slot holds no string but the sheets slot
    // holds a list, only the subrole is read again; without a batch both are.
    if (!subrole)
        subrole = window.stringAttribute(AXName::subrole);

    std::optional<Platform::AXElementList> sheets = batch ? AccessibilityValue::elements(batch->at(1)) : std::nullopt;
    if (!sheets)
        sheets = window.elementsAttribute(AXName::sheets);

    WindowTilingEligibility eligibility;
    eligibility.isMinimized = window.boolAttribute(AXName::minimized, false);
    eligibility.isFullScreen = window.boolAttribute(AXName::fullScreen, false);
    eligibility.isPositionSettable = isSettable(window, AXName::position);
    eligibility.isSizeSettable = isSettable(window, AXName::size);
    // An absent subrole compares unequal to the name, so a window that does not tell its subrole
    // is not a standard one.
    eligibility.isStandardWindow = subrole == AXName::standardWindowSubrole;
    // No sheets attribute and an empty list both count as having no sheets.
    eligibility.hasSheets = sheets && !sheets->isEmpty();
    return eligibility;
}

QString toString(const WindowTilingEligibility &e)
{
    auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("WindowTilingEligibility(isMinimized: %1, isFullScreen: %2, isPositionSettable: %3, "
                          "isSizeSettable: %4, isStandardWindow: %5, hasSheets: %6)")
        .arg(flag(e.isMinimized), flag(e.isFullScreen), flag(e.isPositionSettable), flag(e.isSizeSettable),
             flag(e.isStandardWindow), flag(e.hasSheets));
}

void PrintTo(const WindowTilingEligibility &eligibility, std::ostream *os)
{
    *os << toString(eligibility).toStdString();
}

} // namespace Vorazar
