#pragma once

#include "Features/Analytics/ProductFeature.h"

#include <QSet>
#include <QString>

#include <functional>

namespace Vorazar {

// Answers one on/off remote flag: the flag's value, or `fallback` when the flag service holds no
// boolean for the key (missing, a variant, deactivated). An empty evaluator stands for "no flag
// service", which is how the availability is resolved while analytics is off.
using BooleanFlagEvaluator = std::function<bool(const QString &flagKey, bool fallback)>;

// The features switched off by remote kill switches. A switch is on unless the flag service holds
// an explicit false, so the empty set (everything available) is the normal state.
struct ProductFeatureAvailability {
    QSet<ProductFeature> disabledFeatures;

    bool isAvailable(ProductFeature feature) const { return !disabledFeatures.contains(feature); }

    static ProductFeatureAvailability resolve(const BooleanFlagEvaluator &evaluate);

    bool operator==(const ProductFeatureAvailability &) const = default;
};

QString toString(const ProductFeatureAvailability &availability);

} // namespace Vorazar
