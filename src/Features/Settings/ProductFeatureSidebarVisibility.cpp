/*
 * Asks the sidebar flag of each entry in allProductFeatures and collects the features answered
 * false. The text form walks the same list rather than the set, so its order does not depend on
 * hashing.
 */
#include "Features/Settings/ProductFeatureSidebarVisibility.h"

#include <QStringList>

namespace Vorazar {

ProductFeatureSidebarVisibility ProductFeatureSidebarVisibility::resolve(const BooleanFlagEvaluator &evaluate)
{
    ProductFeatureSidebarVisibility visibility;
    if (!evaluate)
        return visibility;
    for (const ProductFeature feature : allProductFeatures) {
        if (!evaluate(sidebarFlagKey(feature), true))
            visibility.hiddenFeatures.insert(feature);
    }
    return visibility;
}

QString toString(const ProductFeatureSidebarVisibility &visibility)
{
    // Two hidden features a and b read as hidden[a,b], an empty set as hidden[].
    QStringList names;
    for (const ProductFeature feature : allProductFeatures) {
        if (visibility.hiddenFeatures.contains(feature))
            names << toString(feature);
    }
    return QStringLiteral("hidden[%1]").arg(names.join(QLatin1Char(',')));
}

} // namespace Vorazar
