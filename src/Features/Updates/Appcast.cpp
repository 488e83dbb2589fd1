/*
 * Turns an update feed into checked items, narrows them by channel and orders version strings.
 * parseAppcast() collects the fields of each item and hands them to checkedItem(), which drops an
 * unusable item without failing the feed, whereas malformed XML fails the whole feed.
 * itemsOnChannels() then filters such a list. compareVersions() stands apart: it splits both
 * strings into parts, compares them pairwise and lets compareRemainder() judge what is left of the
 * longer one.
 */
#include "Features/Updates/Appcast.h"

#include <QXmlStreamReader>

#include <variant>

namespace Vorazar {

namespace {

// A run of digits (kept as text without leading zeros, so any length compares) or of other text.
struct VersionPart {
    bool isNumber = false;
    // A view into the version string that was split, so a part must not outlive that string.
    QStringView text;
};

bool isVersionSeparator(QChar c) { return c == u'.' || c == u'-' || c == u'_' || c == u'+' || c.isSpace(); }

// Splits at separators and wherever digits meet other text: "1.02b3" gives 1, 2, b, 3. Separators
// leave no parts, so "1..2" equals "1.2".
QList<VersionPart> versionParts(QStringView version)
{
    QList<VersionPart> parts;
    qsizetype i = 0;
    while (i < version.size()) {
        if (isVersionSeparator(version[i])) {
            ++i;
            continue;
        }
        const bool number = version[i].isDigit();
        const qsizetype start = i;
        while (i < version.size() && !isVersionSeparator(version[i]) && version[i].isDigit() == number)
            ++i;
        QStringView text = version.sliced(start, i - start);
        if (number) {
            // The last digit stays, so "000" becomes "0", the form isZero() looks for.
            while (text.size() > 1 && text.front() == u'0')
                text = text.sliced(1);
        }
        parts.append({number, text});
    }
    return parts;
}

std::strong_ordering compareNumbers(QStringView left, QStringView right)
{
    // Without leading zeros the longer number is the larger, so 10 beats 9. At equal length the
    // text order is the numeric order, and no conversion can overflow.
    if (left.size() != right.size())
        return left.size() <=> right.size();
    return left.compare(right) <=> 0;
}

bool isZero(const VersionPart &part) { return part.isNumber && part.text == u"0"; }

// What the rest of a longer version means against the end of a shorter one.
std::strong_ordering compareRemainder(const QList<VersionPart> &parts, qsizetype from)
{
    // Zeros decide nothing, so "1.0.0" equals "1.0". The first other part does: a number makes the
    // longer version newer ("1.0.1"), text makes it older ("1.0b1" comes before "1.0").
    for (qsizetype i = from; i < parts.size(); ++i) {
        if (isZero(parts[i]))
            continue;
        return parts[i].isNumber ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    return std::strong_ordering::equal;
}

} // namespace

std::strong_ordering compareVersions(QStringView left, QStringView right)
{
    const auto a = versionParts(left);
    const auto b = versionParts(right);
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        // A number outranks text in the same place, so "1.0.1" is newer than "1.0b".
        if (a[i].isNumber != b[i].isNumber)
            return a[i].isNumber ? std::strong_ordering::greater : std::strong_ordering::less;
        const auto order = a[i].isNumber ? compareNumbers(a[i].text, b[i].text)
                                         : (a[i].text.compare(b[i].text, Qt::CaseInsensitive) <=> 0);
        if (order != 0)
            return order;
    }
    if (a.size() > common)
        return compareRemainder(a, common);
    // The remainder is judged from the right side's view, so comparing it with 0 turns the result
    // round: for "1.0" against "1.0b1" it is less, and the left version comes out greater.
    if (b.size() > common)
        return 0 <=> compareRemainder(b, common);
    return std::strong_ordering::equal;
}

namespace {

struct AppcastEnclosure {
    QString url;
    QString length;
    QString signature;
};

// Gives the item its download fields only when all of them pass; one bad field rejects the item.
std::optional<AppcastItem> checkedItem(AppcastItem item, const std::optional<AppcastEnclosure> &enclosure)
{
    if (item.buildVersion.isEmpty() || !enclosure)
        return std::nullopt;
    const QUrl url(enclosure->url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 length = enclosure->length.toLongLong(&ok);
    if (!ok || length <= 0 || length > maximumPackageBytes)
        return std::nullopt;
    // Stray characters make the decoding fail instead of being skipped, and 64 bytes is the size
    // of an Ed25519 signature. Only the form is tested here, not whether the signature fits the
    // package.
    auto signature =
        QByteArray::fromBase64Encoding(enclosure->signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != 64)
        return std::nullopt;
    item.fileUrl = url;
    item.length = length;
    item.edSignature = signature.decoded;
    return item;
}

} // namespace

std::expected<QList<AppcastItem>, UpdateError> parseAppcast(const QByteArray &xml)
{
    // Tested before the reader sees the data, so an oversized feed costs no parsing.
    if (xml.size() > maximumAppcastBytes)
        return std::unexpected(UpdateError::of(UpdateError::Kind::feedTooLarge));
    const QString vz = QString::fromLatin1(appcastNamespace);
    QXmlStreamReader reader(xml);
    QList<AppcastItem> items;
    bool sawChannel = false;
    if (!reader.readNextStartElement() || reader.name() != u"rss")
        return std::unexpected(UpdateError::of(UpdateError::Kind::feedNotRss));
    // readNextStartElement() returns false at the end of the current element and also on an error,
    // so the loops simply run out and the error is looked for after them.
    while (reader.readNextStartElement()) {
        if (reader.name() != u"channel") {
            reader.skipCurrentElement();
            continue;
        }
        sawChannel = true;
        while (reader.readNextStartElement()) {
            if (reader.name() != u"item" || !reader.namespaceUri().isEmpty()) {
                reader.skipCurrentElement();
                continue;
            }
            AppcastItem item;
            std::optional<AppcastEnclosure> enclosure;
            while (reader.readNextStartElement()) {
                const bool ours = reader.namespaceUri() == vz;
                const auto name = reader.name();
                if (ours && name == u"version") {
                    // A child element inside this text is a reader error and fails the feed; the
                    // title below accepts child elements. If a field is repeated, the last one
                    // counts.
                    item.buildVersion = reader.readElementText().trimmed();
                } else if (ours && name == u"shortVersionString") {
                    item.displayVersion = reader.readElementText().trimmed();
                } else if (ours && name == u"channel") {
                    item.channel = reader.readElementText().trimmed();
                } else if (reader.namespaceUri().isEmpty() && name == u"title") {
                    item.title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                } else if (reader.namespaceUri().isEmpty() && name == u"enclosure") {
                    const auto attributes = reader.attributes();
                    enclosure = AppcastEnclosure{attributes.value(QStringLiteral("url")).toString(),
                                                 attributes.value(QStringLiteral("length")).toString(),
                                                 attributes.value(vz, QStringLiteral("edSignature")).toString()};
                    // Moves to the end of the enclosure, so the next read continues with its
                    // siblings.
                    reader.skipCurrentElement();
                } else {
                    reader.skipCurrentElement();
                }
            }
            if (auto checked = checkedItem(std::move(item), enclosure))
                items.append(std::move(*checked));
        }
    }
    // Tested before the missing channel, so a broken document is reported as such, and items
    // gathered before the break are discarded.
    if (reader.hasError())
        return std::unexpected(UpdateError::feedNotXml(reader.errorString(), reader.lineNumber()));
    if (!sawChannel)
        return std::unexpected(UpdateError::of(UpdateError::Kind::feedWithoutChannel));
    return items;
}

QList<AppcastItem> itemsOnChannels(const QList<AppcastItem> &items, const QStringList &allowedChannels)
{
    QList<AppcastItem> offered;
    for (const auto &item : items) {
        // An item that names no channel is offered to everyone; the feed's order is kept.
        if (!item.channel || allowedChannels.contains(*item.channel))
            offered.append(item);
    }
    return offered;
}

} // namespace Vorazar
