#pragma once

#include "Features/Settings/ProductFeatureSidebarVisibility.h"
#include "Features/Settings/SettingsSearchResult.h"

#include <QList>
#include <QString>

namespace Vorazar {

// Which copy of the application is running and what its pages show: the development copy and the
// presence of the other copy add entries of their own; General's summary and its permissions row
// follow the page.
struct SettingsSearchCopy {
    bool isDevelopment = false;
    bool hasCounterpart = false; // the other copy is installed
    // False where the desktop decides the permissions itself (X11).
    bool userGrantsPermissions = true;
    // General shows its permissions group (where nothing is granted, only while capture is missing).
    bool showsPermissions = true;
    bool operator==(const SettingsSearchCopy &) const = default;
};

// Every searchable setting of the settings window and the ranking of a query over them. Nothing
// is cached: each call builds the catalog afresh.
namespace SettingsSearchCatalog {

// In catalog order, entries with the same section and anchor merged into the first.
QList<SettingsSearchResult> all(const SettingsSearchCopy &copy);

// The matching entries of visible sections, best rank first, catalog order within a rank. When
// the query is the title of a hidden section, entries found only through details or terms go.
QList<SettingsSearchResult> results(const QString &query, const ProductFeatureSidebarVisibility &visibility,
                                    const SettingsSearchCopy &copy);

} // namespace SettingsSearchCatalog

} // namespace Vorazar
