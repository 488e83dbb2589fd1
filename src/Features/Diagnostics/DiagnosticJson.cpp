/*
 * Writes a map of strings as one JSON object in UTF-8, built by hand to control the escapes and
 * the key order. serializeObject() sorts the keys by code point, then passes each key and value
 * through appendString(), which escapes, joins surrogate pairs and encodes. A lone surrogate
 * anywhere drops the whole object.
 */
#include "Features/Diagnostics/DiagnosticJson.h"

#include <QList>

#include <algorithm>

namespace Vorazar::DiagnosticJson {

namespace {

// Expects a code point that is no surrogate. The lead byte holds the top bits and each further
// byte six more: U+00E9 becomes 0xC3 0xA9.
void appendUtf8(QByteArray &out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.append(char(codePoint));
    } else if (codePoint < 0x800) {
        out.append(char(0xc0 | (codePoint >> 6)));
        out.append(char(0x80 | (codePoint & 0x3f)));
    } else if (codePoint < 0x10000) {
        out.append(char(0xe0 | (codePoint >> 12)));
        out.append(char(0x80 | ((codePoint >> 6) & 0x3f)));
        out.append(char(0x80 | (codePoint & 0x3f)));
    } else {
        out.append(char(0xf0 | (codePoint >> 18)));
        out.append(char(0x80 | ((codePoint >> 12) & 0x3f)));
        out.append(char(0x80 | ((codePoint >> 6) & 0x3f)));
        out.append(char(0x80 | (codePoint & 0x3f)));
    }
}

// On false, out keeps the text appended so far, so the caller must discard it.
bool appendString(QByteArray &out, const QString &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= length || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            appendUtf8(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            // Steps over the low half, which the check below would otherwise reject as unpaired.
            ++i;
            continue;
        }
        if (QChar::isLowSurrogate(c))
            return false;
        switch (c) {
        case u'"':
            out.append("\\\"");
            break;
        case u'\\':
            out.append("\\\\");
            break;
        case u'/':
            out.append("\\/");
            break;
        case u'\b':
            out.append("\\b");
            break;
        case u'\f':
            out.append("\\f");
            break;
        case u'\n':
            out.append("\\n");
            break;
        case u'\r':
            out.append("\\r");
            break;
        case u'\t':
            out.append("\\t");
            break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xf]);
            } else {
                appendUtf8(out, c);
            }
        }
    }
    out.append('"');
    return true;
}

// UTF-16 code units order supplementary characters (surrogates, 0xD800...) before U+E000..U+FFFF;
// shifting the two ranges past each other gives code-point order.
char16_t codePointRank(char16_t unit)
{
    // U+FFFF ranks as 0xF7FF and the high surrogate 0xD83D as 0xF83D, so U+1F600 sorts after
    // U+FFFF.
    if (unit >= 0xe000)
        return unit - 0x800;
    if (unit >= 0xd800)
        return unit + 0x2000;
    return unit;
}

bool codePointLess(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return codePointRank(x) < codePointRank(y);
    }
    // When one key begins the other, the shorter comes first: "ab" before "abc".
    return a.size() < b.size();
}

} // namespace

std::optional<QByteArray> serializeObject(const QMap<QString, QString> &members)
{
    QList<QString> keys = members.keys();
    // QMap orders its keys by UTF-16 unit, which differs from code-point order once surrogates
    // meet U+E000 or above.
    std::sort(keys.begin(), keys.end(), codePointLess);
    QByteArray out;
    // Only a guess to save reallocations; longer text still fits, as the array grows.
    out.reserve(64 * (members.size() + 1));
    out.append('{');
    bool first = true;
    for (const QString &key : keys) {
        if (!first)
            out.append(',');
        first = false;
        if (!appendString(out, key))
            return std::nullopt;
        out.append(':');
        if (!appendString(out, members.value(key)))
            return std::nullopt;
    }
    out.append('}');
    return out;
}

} // namespace Vorazar::DiagnosticJson
