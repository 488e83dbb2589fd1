#include "Shared/SettingsIniFormat.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QLocale>
#include <QPoint>
#include <QSet>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace Vorazar::SettingsIniFormat {

namespace {

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octalValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

bool isLineSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// --- Lines ---

struct Line {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype equals = -1; // the first '=' outside quotes
    bool cutOpen = false; // a quote still open where the line ends
    bool comment = false;
    bool danglingBackslash = false; // a backslash escapes its line break or the end of the text
    bool lastWithoutBreak = false; // the text ends inside it, with no line break after it
};

// The next line from `position` on, split as QSettings splits them: a quoted value and a
// backslash run on over line breaks, a ';' that starts a line makes the rest of it a comment and
// one outside quotes ends it. With `lineByLine`, every line ends at its line break, inside quotes
// and after a backslash too: the value is cut there, and a '#' that starts a line makes it a
// comment too (no writer of ours writes a key that starts with one; QSettings reads it as a key).
// None at the end of the text.
//
// Neither this writer nor QSettings, which wrote the files of earlier versions, ever writes a
// backslash before a line break (a line break in a value is written "\n"), so read line by line
// no file of ours holds a line a backslash continues: one is damage of its own line.
std::optional<Line> nextLine(QByteArrayView data, qsizetype &position, bool lineByLine)
{
    qsizetype start = position;
    while (start < data.size() && isLineSpace(data[start]))
        ++start;
    if (start < data.size() && (data[start] == ';' || (lineByLine && data[start] == '#'))) {
        qsizetype i = start;
        while (i < data.size() && data[i] != '\n' && data[i] != '\r')
            ++i;
        position = i;
        return Line{start, i, -1, false, true, false, i >= data.size()};
    }
    bool inQuotes = false;
    qsizetype equals = -1;
    qsizetype i = start;
    bool ended = false;
    bool danglingBackslash = false;
    while (i < data.size() && !ended) {
        const char ch = data[i++];
        switch (ch) {
        case '=':
            if (!inQuotes && equals < 0)
                equals = i - 1;
            break;
        case '\n':
        case '\r':
            if (!inQuotes || lineByLine) {
                --i;
                ended = true;
            }
            break;
        case ';':
            if (!inQuotes) {
                --i;
                ended = true;
            }
            break;
        case '\\':
            if (i >= data.size() || (lineByLine && (data[i] == '\n' || data[i] == '\r'))) {
                danglingBackslash = true;
                break;
            }
            {
                const char escaped = data[i++];
                // \r\n and \n\r are one line break.
                if (i < data.size() && ((escaped == '\n' && data[i] == '\r') || (escaped == '\r' && data[i] == '\n')))
                    ++i;
            }
            break;
        case '"':
            inQuotes = !inQuotes;
            break;
        default:
            break;
        }
    }
    position = i;
    if (i <= start)
        return std::nullopt;
    return Line{start, i, equals, inQuotes, false, danglingBackslash, i >= data.size()};
}

// --- Keys ---

QString unescapedKey(QByteArrayView key)
{
    const QString decoded = QString::fromUtf8(key);
    QString result;
    result.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size();) {
        const QChar ch = decoded[i];
        if (ch == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (ch != u'%' || i == decoded.size() - 1) {
            result += ch;
            ++i;
            continue;
        }
        // %XX for a Latin-1 character, %UXXXX for any other.
        const bool wide = decoded[i + 1] == u'U';
        const qsizetype digitsAt = wide ? i + 2 : i + 1;
        const qsizetype digits = wide ? 4 : 2;
        bool ok = false;
        const ushort code =
            digitsAt + digits <= decoded.size() ? QStringView(decoded).sliced(digitsAt, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = digitsAt + digits;
    }
    return result;
}

QByteArray escapedKey(const QString &key)
{
    QByteArray result;
    for (const QChar qch : key) {
        const char16_t ch = qch.unicode();
        if (ch == '/') {
            result += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            result += char(ch);
        } else if (ch <= 0xFF) {
            result += '%' + QByteArray::number(ch, 16).toUpper().rightJustified(2, '0');
        } else {
            result += "%U" + QByteArray::number(ch, 16).toUpper().rightJustified(4, '0');
        }
    }
    return result;
}

// --- Values ---

QStringList arguments(const QString &text, qsizetype open)
{
    QStringList result;
    QString item;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u')') {
            result.append(item);
        } else if (c == u' ') {
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

// Reads a typed binary payload through without building it: true where it holds only the kinds a
// settings file holds, nested at most maximumNesting deep, each count within the bytes left, and
// reads whole. QVariant's own reading then builds it in bounded depth and memory.
class PayloadCheck {
public:
    explicit PayloadCheck(QDataStream &stream)
        : m_stream(stream)
    {
    }

    bool variant(int depth)
    {
        if (depth > maximumNesting)
            return false;
        quint32 type = 0;
        m_stream >> type;
        // The type numbers of older streams, as QVariant maps them, for the kinds taken here.
        constexpr quint32 qt4UserType = 127, qt4FirstExtendedType = 128, qt5UserType = 1024;
        if (m_stream.version() < QDataStream::Qt_5_0) {
            if (type == qt4UserType)
                type = qt5UserType;
            else if (type >= qt4FirstExtendedType && type != qt5UserType)
                type -= 97;
        }
        if (m_stream.version() < QDataStream::Qt_6_0 && type == qt5UserType)
            type = QMetaType::User;
        if (m_stream.version() >= QDataStream::Qt_4_2) {
            qint8 isNull = 0;
            m_stream >> isNull;
        }
        if (type == QMetaType::User) {
            QByteArray name;
            if (!bytes(&name))
                return false;
            type = quint32(QMetaType::fromName(name).id());
        }
        if (m_stream.status() != QDataStream::Ok)
            return false;
        switch (type) {
        case QMetaType::UnknownType:
            // An older stream writes a string after an invalid value.
            return m_stream.version() >= QDataStream::Qt_5_0 || string();
        case QMetaType::QVariantList:
            return items(4, [&] { return variant(depth + 1); });
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            return items(8, [&] { return string() && variant(depth + 1); });
        case QMetaType::QStringList:
            return items(4, [&] { return string(); });
        case QMetaType::QString:
            return string();
        case QMetaType::QByteArray:
            return bytes();
        default: {
            // The other kinds a settings file holds are of a fixed size.
            if (!isHeldKind(int(type)))
                return false;
            const QMetaType metaType{int(type)};
            QVariant value(metaType);
            return metaType.load(m_stream, value.data()) && m_stream.status() == QDataStream::Ok;
        }
        }
    }

private:
    qint64 left() const { return m_stream.device()->bytesAvailable(); }

    // A count, then that many items of at least `itemBytes` bytes each.
    template <typename Item>
    bool items(qint64 itemBytes, Item item)
    {
        quint32 count = 0;
        m_stream >> count;
        if (m_stream.status() != QDataStream::Ok || count > left() / itemBytes)
            return false;
        for (quint32 i = 0; i < count; ++i) {
            if (!item())
                return false;
        }
        return true;
    }

    // A length, then that many bytes; all ones for none. UTF-16 text has an even length.
    bool bytes(QByteArray *into = nullptr, bool text = false)
    {
        quint32 length = 0;
        m_stream >> length;
        if (m_stream.status() != QDataStream::Ok)
            return false;
        if (length == 0xffffffff)
            return true;
        if (length > left() || (text && length % 2 != 0))
            return false;
        if (into) {
            into->resize(length);
            return m_stream.readRawData(into->data(), int(length)) == int(length);
        }
        return m_stream.skipRawData(int(length)) == int(length);
    }

    bool string() { return bytes(nullptr, true); }

    QDataStream &m_stream;
};

// The value a typed binary payload holds; none where PayloadCheck refuses it.
std::optional<QVariant> streamedValue(const QString &text, qsizetype offset, QDataStream::Version version)
{
    QByteArray bytes = QStringView(text).sliced(offset).toLatin1();
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(version);
    if (!PayloadCheck(stream).variant(0))
        return std::nullopt;
    stream.device()->seek(0);
    QVariant value;
    stream >> value;
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    return value;
}

// One value's text, the typed forms ("@ByteArray(...)", "@Variant(...)", ...) read as what they
// hold; none for a typed binary payload that is refused.
std::optional<QVariant> typedValue(const QString &text)
{
    if (!text.startsWith(u'@'))
        return text;
    if (text.endsWith(u')')) {
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return QStringView(text).sliced(11).chopped(1).toLatin1();
        if (text.startsWith(QLatin1String("@String(")))
            return QStringView(text).sliced(8).chopped(1).toString();
        if (text.startsWith(QLatin1String("@Variant(")))
            return streamedValue(text, 9, QDataStream::Qt_4_0);
        if (text.startsWith(QLatin1String("@DateTime(")))
            return streamedValue(text, 10, QDataStream::Qt_5_6);
        if (text.startsWith(QLatin1String("@Rect("))) {
            if (const QStringList args = arguments(text, 5); args.size() == 4)
                return QRect(args[0].toInt(), args[1].toInt(), args[2].toInt(), args[3].toInt());
        } else if (text.startsWith(QLatin1String("@Size("))) {
            if (const QStringList args = arguments(text, 5); args.size() == 2)
                return QSize(args[0].toInt(), args[1].toInt());
        } else if (text.startsWith(QLatin1String("@Point("))) {
            if (const QStringList args = arguments(text, 6); args.size() == 2)
                return QPoint(args[0].toInt(), args[1].toInt());
        } else if (text == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.sliced(1);
    return text;
}

// A list stays a list of strings unless one of them is in a typed form.
std::optional<QVariant> listValue(QStringList texts)
{
    const auto typed = [](const QString &text) {
        return text.startsWith(u'@') && !text.startsWith(QLatin1String("@@"));
    };
    if (std::any_of(texts.cbegin(), texts.cend(), typed)) {
        QVariantList values;
        values.reserve(texts.size());
        for (const QString &text : std::as_const(texts)) {
            auto value = typedValue(text);
            if (!value)
                return std::nullopt;
            values.append(std::move(*value));
        }
        return values;
    }
    for (QString &text : texts) {
        if (text.startsWith(u'@'))
            text.remove(0, 1);
    }
    return texts;
}

char16_t escapedCharacter(char c)
{
    switch (c) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
        return char16_t(c);
    default:
        return 0;
    }
}

// The text after '=': quotes, backslash escapes and ", " between the items of a list.
std::optional<QVariant> unescapedValue(QByteArrayView text)
{
    enum class State { skipSpaces, normal, hexEscape, octalEscape, end };
    State state = State::skipSpaces;
    QString current;
    QStringList items;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false; // the current item holds a quote: its spaces are its own
    char16_t escape = 0;
    qsizetype keepUpTo = 0; // trailing spaces before this index are text, not padding
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    const auto chopSpaces = [&] {
        while (current.size() > keepUpTo && (current.back() == u' ' || current.back() == u'\t'))
            current.chop(1);
    };
    const auto resume = [&] {
        state = State::normal;
        keepUpTo = current.size();
    };
    qsizetype i = 0;
    while (state != State::end) {
        switch (state) {
        case State::skipSpaces:
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            resume();
            break;
        case State::normal: {
            if (i >= text.size()) {
                if (!quoted)
                    chopSpaces();
                state = State::end;
                break;
            }
            const char ch = text[i];
            if (ch == '\\') {
                if (++i >= text.size()) {
                    state = State::end;
                    break;
                }
                const char escaped = text[i++];
                if (const char16_t c = escapedCharacter(escaped)) {
                    current += QChar(c);
                    resume();
                    break;
                }
                if (escaped == 'x') {
                    escape = 0;
                    if (i >= text.size()) {
                        state = State::end;
                        break;
                    }
                    if (hexValue(uchar(text[i])) >= 0) {
                        state = State::hexEscape;
                        break;
                    }
                } else if (const int digit = octalValue(escaped); digit >= 0) {
                    escape = char16_t(digit);
                    state = State::octalEscape;
                    break;
                } else if ((escaped == '\n' || escaped == '\r') && i < text.size()) {
                    const char next = text[i];
                    if ((next == '\n' || next == '\r') && next != escaped)
                        ++i;
                }
                keepUpTo = current.size();
            } else if (ch == '"') {
                ++i;
                quoted = true;
                inQuotes = !inQuotes;
                if (!inQuotes)
                    state = State::skipSpaces;
            } else if (ch == ',' && !inQuotes) {
                if (items.size() >= maximumListItems - 1)
                    return std::nullopt;
                if (!quoted)
                    chopSpaces();
                isList = true;
                items.append(std::exchange(current, {}));
                quoted = false;
                ++i;
                state = State::skipSpaces;
            } else {
                qsizetype j = i + 1;
                while (j < text.size() && text[j] != '\\' && text[j] != '"' && text[j] != ',')
                    ++j;
                current += QString(fromUtf8(text.sliced(i, j - i)));
                i = j;
            }
            break;
        }
        case State::hexEscape:
        case State::octalEscape: {
            const bool hex = state == State::hexEscape;
            const int digit = i < text.size() ? (hex ? hexValue(uchar(text[i])) : octalValue(text[i])) : -1;
            if (digit >= 0) {
                escape = char16_t((escape << (hex ? 4 : 3)) + digit);
                ++i;
                break;
            }
            current += QChar(escape);
            if (i >= text.size())
                state = State::end;
            else
                resume();
            break;
        }
        case State::end:
            break;
        }
    }
    if (isList) {
        items.append(current);
        return listValue(std::move(items));
    }
    return typedValue(current);
}

// The text of one value, as QSettings gives it before escaping.
QString valueText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QLatin1String("@ByteArray(") + QLatin1String(value.toByteArray()) + u')';
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            return QLatin1String("@String(") + text + u')';
        if (text.startsWith(u'@'))
            text.prepend(u'@');
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    default: {
        const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QLatin1String(bytes) + u')';
    }
    }
}

void appendEscaped(const QString &text, QByteArray &result)
{
    // The typed binary forms are Latin-1 and escape every byte beyond ASCII; other text is UTF-8.
    const bool binary = text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("))
        || text.startsWith(QLatin1String("@DateTime("));
    const qsizetype start = result.size();
    bool needsQuotes = false;
    bool escapeHexDigit = false; // after a \x or \0 escape, which would read a hex digit as its own
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    for (const QChar qch : text) {
        const char16_t ch = qch.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeHexDigit && hexValue(ch) >= 0) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeHexDigit = false;
        switch (ch) {
        case '\0':
            result += "\\0";
            escapeHexDigit = true;
            break;
        case '\a':
            result += "\\a";
            break;
        case '\b':
            result += "\\b";
            break;
        case '\f':
            result += "\\f";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\v':
            result += "\\v";
            break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            // A U+FEFF is escaped: read raw, the decoder would take one that starts a value for a
            // byte-order mark and drop it.
            if (ch <= 0x1F || (ch >= 0x7F && binary) || ch == 0xFEFF) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeHexDigit = true;
            } else if (binary) {
                result += char(ch);
            } else {
                result += QByteArray(toUtf8(QStringView(&qch, 1)));
            }
        }
    }
    if (needsQuotes || (start < result.size() && (result[start] == ' ' || result.back() == ' '))) {
        result.insert(start, '"');
        result += '"';
    }
}

void appendValue(const QVariant &value, QByteArray &result)
{
    // A one-element list is written in its typed form, as QSettings does.
    const int type = value.metaType().id();
    if (type != QMetaType::QStringList && (type != QMetaType::QVariantList || value.toList().size() == 1)) {
        appendEscaped(valueText(value), result);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        result += "@Invalid()";
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            result += ", ";
        appendEscaped(valueText(items[i]), result);
    }
}

} // namespace

namespace {

// The prefix a header's keys take: "" for [General], "name/" for [name]. `header` runs from its
// '[' up to its ']' or its end.
QString sectionPrefix(QByteArrayView header)
{
    const qsizetype close = header.indexOf(']');
    const QByteArray name = (close < 0 ? header : header.first(close)).sliced(1).trimmed().toByteArray();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return {};
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.sliced(1)) + u'/';
    return unescapedKey(name) + u'/';
}

// The name of a header's section as its keys are prefixed: "" for [General].
QString sectionName(QByteArrayView header)
{
    QString prefix = sectionPrefix(header);
    if (!prefix.isEmpty())
        prefix.chop(1);
    return prefix;
}

// "[name]", nothing after it but white space.
bool isWholeHeader(QByteArrayView line)
{
    const qsizetype close = line.indexOf(']');
    return close >= 0 && line.sliced(close + 1).trimmed().isEmpty();
}

// A key as a writer of ours writes it: letters, digits, '_', '-', '.', '%' escapes and '\\' for '/'.
bool isWrittenKey(QByteArrayView key)
{
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == '.' || c == '%' || c == '\\';
    });
}

// The keys of `keys` whose "key=" stands in the text, after white space, punctuation or nothing:
// in a value outside quotes (no writer of ours writes an '=' outside quotes in one), anywhere in a
// comment. Whether a lost line break put it there or a person wrote it is for the reader to
// decide (see read()).
QStringList keysWithin(QByteArrayView text, const QList<std::pair<QString, QByteArray>> &keys, bool quotes)
{
    QStringList found;
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && quotes) {
            ++i;
        } else if (c == '"' && quotes) {
            inQuotes = !inQuotes;
        } else if (c == '=' && !inQuotes) {
            const QByteArrayView before = text.first(i);
            for (const auto &[key, written] : keys) {
                if (before.endsWith(written) && !found.contains(key))
                    found.append(key);
            }
        }
    }
    return found;
}

void forEachEntryOf(QByteArrayView text, bool lineByLine, const std::optional<QStringList> &sections,
                    const QStringList &keys, const std::function<void(const Entry &)> &each)
{
    QList<std::pair<QString, QByteArray>> writtenKeys;
    if (lineByLine) {
        for (const QString &key : keys)
            writtenKeys.append({key, escapedKey(key)});
    }
    QString prefix;
    const bool byteOrderMark = text.startsWith("\xef\xbb\xbf");
    qsizetype position = byteOrderMark ? 3 : 0;
    bool first = true;
    while (const auto line = nextLine(text, position, lineByLine)) {
        const QByteArrayView lineText = text.sliced(line->begin, line->end - line->begin);
        Entry entry{.begin = line->begin, .end = line->end, .damaged = !isText(lineText)};
        if (lineByLine)
            entry.backslashAtEnd = line->danglingBackslash;
        if (line->comment) {
            entry.kind = Entry::Kind::comment;
            if (lineByLine)
                entry.mentioned = keysWithin(lineText.sliced(1), writtenKeys, false);
        } else if (lineText.startsWith('[') && lineByLine
                   && (entry.damaged || line->danglingBackslash || !isWholeHeader(lineText)
                       || (sections && !sections->contains(sectionName(lineText))))) {
            // No header a file of ours holds: the keys below stay in the section they are in.
            entry.kind = Entry::Kind::section;
            entry.section = prefix;
            entry.damaged = true;
            entry.badHeader = true;
            entry.dropsText = true;
        } else if (lineText.startsWith('[')) {
            // QSettings opens a section at a header without ']' too, and reads nothing after it.
            qsizetype close = lineText.indexOf(']');
            entry.dropsText = close < 0 || !lineText.sliced(close + 1).trimmed().isEmpty();
            if (close < 0)
                close = lineText.size();
            prefix = sectionPrefix(lineText.first(close));
            entry.kind = Entry::Kind::section;
            entry.section = prefix;
        } else if (line->equals >= 0) {
            const qsizetype equals = line->equals - line->begin;
            entry.kind = Entry::Kind::setting;
            entry.section = prefix;
            // QSettings takes the first line's key from the mark on, trims it, and drops the mark as
            // it decodes it: the white space after the mark stays in the key.
            const bool afterMark = byteOrderMark && first
                && std::none_of(text.begin() + 3, text.begin() + line->begin,
                                [](char c) { return c == '\n' || c == '\r'; });
            const QByteArrayView key = afterMark ? text.first(line->equals) : lineText.first(equals);
            entry.key = prefix + unescapedKey(key.trimmed());
            entry.value = lineText.sliced(equals + 1);
            entry.cutOpen = line->cutOpen;
            if (lineByLine) {
                entry.lastLine = line->lastWithoutBreak;
                entry.badKey = !isWrittenKey(lineText.first(equals).trimmed());
                entry.joined = keysWithin(entry.value, writtenKeys, true);
            }
        } else if (lineByLine) {
            entry.cutOpen = line->cutOpen; // a quote a hand edit left open, which hid its '='
            // A last line that holds no setting and no comment: a key cut before its '='.
            entry.lastWithoutBreak = line->lastWithoutBreak && !lineText.trimmed().isEmpty();
        }
        first = false;
        each(entry);
    }
}

} // namespace

void forEachEntry(QByteArrayView text, Cuts cuts, const std::function<void(const Entry &)> &each,
                  const std::optional<QStringList> &sections, const QStringList &keys)
{
    // Line by line: a raw line break inside quotes, which QSettings never writes, cuts the value
    // whose quote it falls in, whichever quote a later line would close.
    forEachEntryOf(text, cuts == Cuts::endAtLine, sections, keys, each);
}

bool isHeldKind(int typeId) { return std::find(heldKinds.begin(), heldKinds.end(), typeId) != heldKinds.end(); }

QString shownLine(QByteArrayView line)
{
    constexpr qsizetype shown = 80;
    QString text = QString::fromUtf8(line.first(std::min(line.size(), shown)));
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    if (line.size() > shown)
        text += QStringLiteral("…");
    return text;
}

bool isText(QByteArrayView bytes)
{
    const bool control = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = uchar(c);
        return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
    });
    return !control && bytes.isValidUtf8();
}

namespace {

std::optional<QString> notHeldNested(const QVariant &value, int depth)
{
    if (!isHeldKind(value.typeId())) {
        return QStringLiteral("a value of kind %1 is not one a settings file holds")
            .arg(QString::fromLatin1(value.metaType().name()));
    }
    if (depth > maximumNesting)
        return QStringLiteral("a value nested more than %1 deep is not one a settings file holds").arg(maximumNesting);
    std::optional<QString> found;
    const auto firstNotHeld = [&](const auto &items) {
        for (const QVariant &item : items) {
            if ((found = notHeldNested(item, depth + 1)))
                break;
        }
        return found;
    };
    switch (value.typeId()) {
    case QMetaType::QVariantList:
        return firstNotHeld(value.toList());
    case QMetaType::QVariantMap:
        return firstNotHeld(value.toMap());
    case QMetaType::QVariantHash:
        return firstNotHeld(value.toHash());
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> notHeld(const QVariant &value) { return notHeldNested(value, 0); }

namespace {

// The plain text a person reads and edits for a boolean or a number; none for other kinds.
std::optional<QString> plainText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt; // no text reads back as it
        // The shortest text that reads back as the same number, with a point whatever the locale.
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QVariant storedForm(const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::QString || type == QMetaType::QByteArray)
        return value;
    if (const auto text = plainText(value))
        return *text;
    return QVariantList{value};
}

std::optional<QString> notStorable(const QVariant &value) { return notHeld(storedForm(value)); }

bool holds(const QVariant &value) { return !notHeld(value); }

QList<Entry> entries(QByteArrayView text, Cuts cuts)
{
    QList<Entry> result;
    forEachEntry(text, cuts, [&result](const Entry &entry) { result.append(entry); });
    return result;
}

Reading read(QByteArrayView text, Cuts cuts, const std::optional<QStringList> &sectionNames, const QStringList &keys)
{
    // Sections by their key prefix, read in its order, each in file order: a later line of a key
    // wins, as in QSettings.
    std::map<QString, QList<Entry>> sections;
    Reading reading;
    QString lastKey;
    // The keys a line of their own sets, and the comments that hold a key of ours, with their lines.
    QSet<QString> setOnTheirLines;
    QList<Mention> inComments;
    qsizetype counted = 0; // the text before it is counted in `lineNumber`
    int lineNumber = 1;
    const auto lineOf = [&](qsizetype offset) {
        for (; counted < offset; ++counted) {
            if (text[counted] == '\n'
                || (text[counted] == '\r' && (counted + 1 >= text.size() || text[counted + 1] != '\n')))
                ++lineNumber;
        }
        return lineNumber;
    };
    forEachEntry(
        text, cuts,
        [&](const Entry &entry) {
            if (entry.kind == Entry::Kind::setting) {
                lastKey = entry.key;
                setOnTheirLines.insert(entry.key);
            }
            if (entry.lastWithoutBreak)
                reading.cutAfter = lastKey;
            if (entry.lastLine)
                reading.lastLineKey = entry.key;
            if (entry.kind == Entry::Kind::comment && !entry.mentioned.isEmpty()) {
                // The whole line, a value or a header before the comment included.
                qsizetype begin = entry.begin;
                while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r')
                    --begin;
                const int number = lineOf(begin);
                for (const QString &key : entry.mentioned)
                    inComments.append({key, number, shownLine(text.sliced(begin, entry.end - begin))});
            }
            if (entry.kind == Entry::Kind::setting)
                sections[entry.section].append(entry);
            else if (entry.badHeader) {
                // The whole line, a comment after the header included.
                qsizetype end = entry.end;
                while (end < text.size() && text[end] != '\n' && text[end] != '\r')
                    ++end;
                reading.damagedHeaders.append(shownLine(text.sliced(entry.begin, end - entry.begin)));
            } else if (entry.damaged || entry.backslashAtEnd
                       || (entry.cutOpen && entry.kind == Entry::Kind::noSetting)) {
                ++reading.damagedLines;
                reading.damagedLineTexts.append(shownLine(text.sliced(entry.begin, entry.end - entry.begin)));
            }
        },
        sectionNames, keys);
    // A key of ours in a comment is the person's where a line of its own sets it; elsewhere it
    // stands only there, once for each key.
    for (const Mention &mention : std::as_const(inComments)) {
        const bool told = std::any_of(reading.mentions.begin(), reading.mentions.end(),
                                      [&](const Mention &other) { return other.key == mention.key; });
        if (!setOnTheirLines.contains(mention.key) && !told)
            reading.mentions.append(mention);
    }
    // Line by line, a key set twice is read from its last line that reads: a damaged line is told
    // and leaves the value of another line as it is. The values of its earlier lines that read are
    // kept for a reader the last one does not serve.
    const bool lineByLine = cuts == Cuts::endAtLine;
    bool lastLineReads = true;
    const auto nameHeld = [&](const Entry &setting, bool ownKey) {
        // A value holding a key of ours took in a line: every key it holds is named.
        for (const QString &key : (ownKey ? QStringList{setting.key} : QStringList()) + setting.joined) {
            if (!reading.joined.contains(key))
                reading.joined.append(key);
        }
    };
    for (const auto &[prefix, settings] : sections) {
        for (const Entry &setting : settings) {
            const auto leftOut = [&](QStringList &named, const QString &key) {
                named.append(key);
                nameHeld(setting, false);
                if (setting.lastLine)
                    lastLineReads = false;
            };
            if (setting.damaged) {
                if (lineByLine) {
                    leftOut(reading.damaged, setting.key);
                    continue;
                }
                reading.damaged.append(setting.key);
            }
            if (setting.backslashAtEnd) {
                leftOut(reading.backslashAtEnd, setting.key);
                continue;
            }
            if (setting.badKey) {
                leftOut(reading.badKeys, shownLine(setting.key.toUtf8()));
                continue;
            }
            if (!setting.joined.isEmpty()) {
                nameHeld(setting, true);
                if (setting.lastLine)
                    lastLineReads = false;
                continue;
            }
            if (setting.cutOpen) {
                if (lineByLine) {
                    leftOut(reading.cutOpen, setting.key);
                    continue;
                }
                reading.cutOpen.append(setting.key);
            }
            if (auto value = unescapedValue(setting.value)) {
                if (lineByLine) {
                    if (const auto held = reading.values.constFind(setting.key); held != reading.values.cend())
                        reading.earlier[setting.key].append(*held);
                }
                reading.values.insert(setting.key, std::move(*value));
            } else {
                if (!lineByLine)
                    reading.values.remove(setting.key);
                leftOut(reading.refused, setting.key);
            }
        }
    }
    // A last line without a line break whose value does not read was cut in it.
    if (lineByLine && reading.lastLineKey && !lastLineReads)
        reading.cutAfter = reading.lastLineKey;
    return reading;
}

QByteArray write(const QVariantMap &values)
{
    // A key's section is the part before its first '/'. In a new file QSettings orders the
    // sections by name, [General] first, and the keys of each by name.
    std::map<QString, QList<std::pair<QString, QVariant>>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        if (slash < 0)
            sections[QString()].append({it.key(), it.value()});
        else
            sections[it.key().left(slash)].append({it.key().sliced(slash + 1), it.value()});
    }
    QByteArray text;
    for (const auto &[section, entries] : sections) {
        QByteArray header = escapedKey(section);
        if (header.isEmpty())
            header = "[General]";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header = "[%General]";
        else
            header = '[' + header + ']';
        if (!text.isEmpty())
            text += '\n';
        text += header + '\n';
        for (const auto &[name, value] : entries) {
            text += escapedKey(name) + '=';
            appendValue(value, text);
            text += '\n';
        }
    }
    return text;
}

} // namespace Vorazar::SettingsIniFormat
