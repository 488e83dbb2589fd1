#pragma once

#include "Shared/Subscription.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace Vorazar {

// One flag result as the product-analytics client holds it.
struct ProductAnalyticsFlagResult {
    QString key;
    bool enabled = false;
    std::optional<QString> variant;
    std::optional<QVariant> payload; // an already decoded JSON value

    bool operator==(const ProductAnalyticsFlagResult &) const = default;
};

// One finished flag load of the product-analytics client.
struct ProductAnalyticsFlagLoadEvent {
    bool hasErrors = false;

    bool operator==(const ProductAnalyticsFlagLoadEvent &) const = default;
};

// The product-analytics client, by the roles the program relies on (its flag roles).
// Thread-safe: results may be read, and callbacks run, on any thread.
class ProductAnalyticsSdk {
public:
    using ReloadCompletion = std::function<void()>;
    using FlagLoadHandler = std::function<void(const ProductAnalyticsFlagLoadEvent &)>;

    virtual ~ProductAnalyticsSdk() = default;

    // Removes the person properties flags were evaluated against; reloads only when asked.
    virtual void resetPersonPropertiesForFlags(bool reloadFlags) = 0;
    // Later loads are evaluated against these properties; reloads only when asked.
    virtual void setPersonPropertiesForFlags(const QVariantMap &properties, bool reloadFlags) = 0;
    // All current flag results, or none when the client has no flags. Right after start these are
    // the ones kept from the last load, also from an earlier launch.
    virtual std::optional<QList<ProductAnalyticsFlagResult>> allFlagResults() const = 0;
    // Reloads the flags; the completion runs when the reload has finished, on any thread.
    virtual void reloadFeatureFlags(ReloadCompletion completion) = 0;
    // Every later flag load, on any thread; a new subscriber first receives the most recent one,
    // if any. Dropping or cancelling the subscription unsubscribes.
    [[nodiscard]] virtual Subscription subscribeToFlagLoads(FlagLoadHandler handler) = 0;
};

} // namespace Vorazar
