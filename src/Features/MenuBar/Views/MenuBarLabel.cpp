/*
 * Builds the label from a presentation, adding the prefix and badge flag for development.
 */
#include "Features/MenuBar/Views/MenuBarLabel.h"

namespace Vorazar {

MenuBarLabel MenuBarLabel::make(MenuBarPresentation presentation, bool isDevelopment,
                                const std::function<bool(const QString &)> &canLoadSymbol)
{
    MenuBarLabel result;
    result.text = isDevelopment ? developmentPrefix + label(presentation) : label(presentation);
    // Qualified because the bare name would find the member symbolName here.
    result.symbolName = Vorazar::symbolName(presentation, canLoadSymbol);
    result.showsDevelopmentBadge = isDevelopment;
    return result;
}

} // namespace Vorazar
