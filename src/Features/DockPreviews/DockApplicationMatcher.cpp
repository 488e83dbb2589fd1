/*
 * Matches in three passes from strongest evidence to weakest, and the first pass to find a
 * candidate ends the search. Locations and titles are both normalized on each side before
 * comparing, so differences in links, dashes or extra lines do not matter.
 */
#include "Features/DockPreviews/DockApplicationMatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

namespace Vorazar::DockApplicationMatcher {

QString normalizedLabel(const QString &label)
{
    QString text = label;
    text.replace(QChar(0x2014), QLatin1Char('-'));
    text.replace(QChar(0x2013), QLatin1Char('-'));
    // Cuts at the first line feed, carriage return, or Unicode line or paragraph separator.
    const qsizetype lineBreak = text.indexOf(QRegularExpression(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]")));
    if (lineBreak >= 0)
        text.truncate(lineBreak);
    return text.trimmed();
}

std::optional<QString> normalizedFileURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    // The canonical path is empty when nothing exists there, so the cleaned path stands in and a
    // missing application can still match by location.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

std::optional<DockApplicationMatchCandidate> bestMatch(const QString &title, const std::optional<QUrl> &itemURL,
                                                       const QList<DockApplicationMatchCandidate> &candidates,
                                                       const BundleIdentifierReader &bundleIdentifierAt)
{
    if (itemURL) {
        // `location` holds a value here, so a candidate whose own URL is not a local file compares
        // unequal.
        if (const auto location = normalizedFileURL(*itemURL)) {
            for (const auto &candidate : candidates)
                if (candidate.bundleURL && normalizedFileURL(*candidate.bundleURL) == location)
                    return candidate;
        }
        // Only a local application is opened to read its identifier.
        if (itemURL->isLocalFile() && bundleIdentifierAt) {
            if (const auto identifier = bundleIdentifierAt(*itemURL); identifier && !identifier->isEmpty()) {
                for (const auto &candidate : candidates)
                    if (candidate.bundleIdentifier
                        && candidate.bundleIdentifier->compare(*identifier, Qt::CaseInsensitive) == 0)
                        return candidate;
            }
        }
    }
    const QString wanted = normalizedLabel(title);
    if (wanted.isEmpty())
        return std::nullopt;
    const QString loweredWanted = wanted.toLower();
    std::optional<DockApplicationMatchCandidate> best;
    qsizetype bestScore = -1;
    for (const auto &candidate : candidates) {
        const QString name = normalizedLabel(candidate.localizedName);
        // An empty name would otherwise count as a prefix of any title starting with a comma.
        if (name.isEmpty())
            continue;
        qsizetype score = -1;
        // The length favours the most specific name: for the title "Foo, Bar, 2", "Foo" scores 503
        // and "Foo, Bar" 508. An exact match outranks both.
        if (wanted.compare(name, Qt::CaseInsensitive) == 0)
            score = exactTitleScore + name.size();
        else if (loweredWanted.startsWith(name.toLower() + QLatin1Char(',')))
            score = commaPrefixScore + name.size();
        // Strictly greater, so a tie keeps the earlier candidate and a score of -1 is never
        // chosen.
        if (score > bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

} // namespace Vorazar::DockApplicationMatcher
