/*
 * Asks an evaluator about the product features, collects those answered false, and can list them
 * as text.
 */
#include "Features/Analytics/ProductFeatureAvailability.h"

#include <QStringList>

namespace Vorazar {

ProductFeatureAvailability ProductFeatureAvailability::resolve(const BooleanFlagEvaluator &evaluate)
{
    ProductFeatureAvailability availability;
    // Calling an empty std::function would throw, so this returns before the loop with nothing
    // disabled.
    if (!evaluate)
        return availability;
    for (const ProductFeature feature : allProductFeatures) {
        if (!evaluate(flagKey(feature), true))
            availability.disabledFeatures.insert(feature);
    }
    return availability;
}

QString toString(const ProductFeatureAvailability &availability)
{
    QStringList names;
    // QSet has no fixed order; walking the cases gives stable text such as
    // "disabled[layouts,tiling]".
    for (const ProductFeature feature : allProductFeatures) {
        if (availability.disabledFeatures.contains(feature))
            names << toString(feature);
    }
    return QStringLiteral("disabled[%1]").arg(names.join(QLatin1Char(',')));
}

} // namespace Vorazar
