#pragma once

#include "Features/Analytics/ProductFeature.h"
#include "Features/Analytics/ProductFeatureAvailability.h"

#include <QSet>
#include <QString>

namespace Vorazar {

// The features whose settings sections remote "sidebar" flags hide. Independent of the kill
// switches: a hidden section's feature keeps working, and an unavailable feature stays listed.
struct ProductFeatureSidebarVisibility {
    QSet<ProductFeature> hiddenFeatures;

    bool isVisible(ProductFeature feature) const { return !hiddenFeatures.contains(feature); }

    // Evaluates each feature's sidebar flag with fallback true; an empty evaluator (no flag
    // service) hides nothing.
    static ProductFeatureSidebarVisibility resolve(const BooleanFlagEvaluator &evaluate);

    bool operator==(const ProductFeatureSidebarVisibility &) const = default;
};

QString toString(const ProductFeatureSidebarVisibility &visibility);

} // namespace Vorazar
