#pragma once

#include "Features/Analytics/AnalyticsFailure.h"

#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace Vorazar {

struct ProductAnalyticsErrorTrackingSettings;

// Handled-error reports: what a report starts with, the client's error-tracking settings and
// the rebuild of every outgoing exception event from known keys and validated values only.
namespace AnalyticsErrorTracking {

inline constexpr qsizetype maximumFrames = 128;
inline constexpr qsizetype maximumImages = 64;

// "error_code", "$exception_fingerprint", "$issue_name" and "$issue_description".
QVariantMap properties(AnalyticsFailure failure);

// The rebuilt properties of an outgoing "$exception" event, or none when it must not be sent
// (no known "error_code", no exception list). Pure; safe on any thread.
std::optional<QVariantMap> sanitizedProperties(const QVariantMap &properties);

// Nothing is captured automatically; only the application's own frames count as in-app.
void configure(ProductAnalyticsErrorTrackingSettings &settings);

// The names an application image may carry: its display, module and executable names.
const QStringList &applicationImageNames();
// The shared libraries this build links, by file name.
const QStringList &systemImageNames();
const QStringList &architectureNames();

} // namespace AnalyticsErrorTracking

} // namespace Vorazar
