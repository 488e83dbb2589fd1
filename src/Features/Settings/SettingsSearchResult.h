#pragma once

#include "Features/Settings/SettingsSection.h"

#include <QString>
#include <QStringList>

#include <iosfwd>

namespace Vorazar {

// How well an entry answers a query; lower is better.
enum class SettingsSearchMatchRank {
    exactTitle = 0,
    pageTitlePrefix = 1,
    pageTitleWords = 2,
    titlePrefix = 3,
    titleWords = 4,
    sectionWords = 5,
    other = 6,
};

QString toString(SettingsSearchMatchRank rank);

// One searchable setting: the page that holds it and the anchor to scroll to there.
struct SettingsSearchResult {
    SettingsSection section = SettingsSection::general;
    QString title;
    QString detail;
    QString anchor;
    QString terms; // extra words, space separated

    // The section's raw value, a full stop, the anchor.
    QString id() const;
    // Every word of the query occurs in the section title, title, detail or terms.
    bool matches(const QString &query) const;
    SettingsSearchMatchRank matchRank(const QString &phrase, const QStringList &words) const;

    bool operator==(const SettingsSearchResult &) const = default;
};

// The query's words, split at Unicode white space, empty pieces dropped.
QStringList settingsSearchWords(const QString &query);

void PrintTo(const SettingsSearchResult &result, std::ostream *os);

} // namespace Vorazar
