/*
 * Reads and writes shortcut bindings as JSON, singly or as an object that maps names to them.
 * Decoding runs in two stages: Reader turns the bytes into a tree of Nodes or fails as a whole,
 * then definition and unsignedInteger check shape and ranges on that tree and choose the error to
 * report. A syntax error anywhere in the input therefore gives invalidJson, even where a binding
 * is wrong as well. Encoding builds no tree and appends directly to a byte array.
 */
#include "Features/Shortcuts/ShortcutJson.h"

#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace Vorazar {

namespace {

// A parsed JSON value. Numbers keep the token as written, so integers of any width are read
// exactly; Qt's own reader holds every number as a double and loses bits above 2^53.
struct Node {
    // A boolean node records only its kind, not whether it was true, since a binding takes no
    // booleans.
    enum class Kind { null, boolean, number, string, array, object };
    // Member holds a Node by value, so it can be defined only once Node is complete; std::vector
    // accepts the incomplete element type until then.
    struct Member;

    Kind kind = Kind::null;
    QByteArray number;
    QString string;
    std::vector<Member> members; // objects, in document order
    std::vector<Node> elements; // arrays

    const Node *member(QStringView name) const;
};

struct Node::Member {
    QString name;
    Node value;
};

const Node *Node::member(QStringView name) const
{
    // The last occurrence wins, as in most readers.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->name == name)
            return &it->value;
    }
    return nullptr;
}

// A strict reader of RFC 8259 JSON.
class Reader {
public:
    // The bytes are viewed, not copied, and must outlive the reader. The nodes it returns own
    // their text and do not depend on them.
    explicit Reader(QByteArrayView data)
        : m_data(data)
    {
    }

    std::optional<Node> document()
    {
        skipSpace();
        auto node = value(0);
        if (!node)
            return std::nullopt;
        skipSpace();
        // One value must fill the input, white space aside: "{} x" stops at the x and is refused.
        if (m_pos != m_data.size())
            return std::nullopt;
        return node;
    }

private:
    // Deeper documents are refused rather than risk the stack.
    static constexpr int maximumDepth = 128;

    bool atEnd() const { return m_pos >= m_data.size(); }
    // The '\0' at the end lets callers compare without a bounds check. A real NUL byte in the
    // input looks the same but matches none of the characters they test for, so it is refused too.
    char peek() const { return atEnd() ? '\0' : m_data[m_pos]; }

    void skipSpace()
    {
        while (!atEnd()) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    // Moves past the word only when all of it matches, so a caller can try another word at the
    // same position. The length is compared first because sliced needs a range inside the data.
    bool literal(std::string_view word)
    {
        if (m_data.size() - m_pos < qsizetype(word.size())
            || m_data.sliced(m_pos, qsizetype(word.size())) != QByteArrayView(word.data(), qsizetype(word.size())))
            return false;
        m_pos += word.size();
        return true;
    }

    // Chooses the reader by the first character alone, so white space must be skipped before the
    // call. The root has depth 0 and each enclosing array or object adds 1; depth 128 is the last
    // that reads. 129 nested arrays therefore pass if the innermost is empty, and 130 do not.
    std::optional<Node> value(int depth)
    {
        if (depth > maximumDepth)
            return std::nullopt;
        Node node;
        switch (peek()) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"': {
            auto text = string();
            if (!text)
                return std::nullopt;
            node.kind = Node::Kind::string;
            node.string = std::move(*text);
            return node;
        }
        case 't':
        case 'f':
            if (!literal("true") && !literal("false"))
                return std::nullopt;
            node.kind = Node::Kind::boolean;
            return node;
        case 'n':
            if (!literal("null"))
                return std::nullopt;
            return node;
        default:
            return number();
        }
    }

    std::optional<Node> object(int depth)
    {
        Node node;
        node.kind = Node::Kind::object;
        ++m_pos; // '{'
        skipSpace();
        // The empty object is settled before the loop, because inside it a name is required each
        // time round. That is what refuses the trailing comma in {"a":1,}.
        if (peek() == '}') {
            ++m_pos;
            return node;
        }
        while (true) {
            skipSpace();
            if (peek() != '"')
                return std::nullopt;
            auto name = string();
            if (!name)
                return std::nullopt;
            skipSpace();
            if (peek() != ':')
                return std::nullopt;
            ++m_pos;
            skipSpace();
            auto member = value(depth + 1);
            if (!member)
                return std::nullopt;
            node.members.push_back({std::move(*name), std::move(*member)});
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() != '}')
                return std::nullopt;
            ++m_pos;
            return node;
        }
    }

    std::optional<Node> array(int depth)
    {
        Node node;
        node.kind = Node::Kind::array;
        ++m_pos; // '['
        skipSpace();
        // A closing bracket is accepted here or after an element. In "[1,]" the bracket after the
        // comma goes to value instead, which tries it as a number and fails.
        if (peek() == ']') {
            ++m_pos;
            return node;
        }
        while (true) {
            skipSpace();
            auto element = value(depth + 1);
            if (!element)
                return std::nullopt;
            node.elements.push_back(std::move(*element));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() != ']')
                return std::nullopt;
            ++m_pos;
            return node;
        }
    }

    // Checks the grammar without working out the value, so a number of any length passes here;
    // unsignedInteger does the arithmetic for those that are needed.
    std::optional<Node> number()
    {
        const qsizetype start = m_pos;
        auto digits = [this] {
            const qsizetype from = m_pos;
            while (!atEnd() && m_data[m_pos] >= '0' && m_data[m_pos] <= '9')
                ++m_pos;
            return m_pos - from;
        };
        if (peek() == '-')
            ++m_pos;
        // A leading zero is the whole integer part. From "012" the token is "0", and the caller
        // then fails on the "1" left behind.
        if (peek() == '0') {
            ++m_pos;
        } else if (digits() == 0) {
            return std::nullopt;
        }
        if (peek() == '.') {
            ++m_pos;
            if (digits() == 0)
                return std::nullopt;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (digits() == 0)
                return std::nullopt;
        }
        Node node;
        node.kind = Node::Kind::number;
        node.number = m_data.sliced(start, m_pos - start).toByteArray();
        return node;
    }

    // Reads exactly four hex digits, in either case. "20AC" builds up as 2, 32, 522, 8364, which
    // is 0x20AC. A failure may leave the position in the middle, which does not matter because the
    // whole document is then given up.
    std::optional<int> hexQuad()
    {
        if (m_data.size() - m_pos < 4)
            return std::nullopt;
        int result = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_data[m_pos++];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::nullopt;
            result = result * 16 + digit;
        }
        return result;
    }

    // Decoded escapes share a buffer with the raw input bytes, so they have to be UTF-8 as well.
    // The explicit length of 1 keeps an escaped U+0000 as a character instead of ending the text
    // there.
    static void appendUtf8(QByteArray &bytes, char32_t scalar)
    {
        const QString text = QString::fromUcs4(&scalar, 1);
        bytes.append(text.toUtf8());
    }

    std::optional<QString> string()
    {
        ++m_pos; // '"'
        QByteArray bytes;
        while (true) {
            if (atEnd())
                return std::nullopt;
            const char c = m_data[m_pos++];
            if (c == '"')
                break;
            // Control characters must come escaped. The cast matters where char is signed: the
            // bytes of non-ASCII characters would be negative there and would be refused with
            // them.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                bytes.append(c);
                continue;
            }
            if (atEnd())
                return std::nullopt;
            switch (m_data[m_pos++]) {
            case '"':
                bytes.append('"');
                break;
            case '\\':
                bytes.append('\\');
                break;
            case '/':
                bytes.append('/');
                break;
            case 'b':
                bytes.append('\b');
                break;
            case 'f':
                bytes.append('\f');
                break;
            case 'n':
                bytes.append('\n');
                break;
            case 'r':
                bytes.append('\r');
                break;
            case 't':
                bytes.append('\t');
                break;
            case 'u': {
                const auto high = hexQuad();
                if (!high)
                    return std::nullopt;
                char32_t scalar = char32_t(*high);
                if (*high >= 0xDC00 && *high <= 0xDFFF)
                    return std::nullopt; // a lone low surrogate
                // A high surrogate stands for a character only with a low one in the escape right
                // after it. For D83D and DE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (*high >= 0xD800 && *high <= 0xDBFF) {
                    if (!literal("\\u"))
                        return std::nullopt;
                    const auto low = hexQuad();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF)
                        return std::nullopt;
                    scalar = 0x10000 + ((char32_t(*high) - 0xD800) << 10) + (char32_t(*low) - 0xDC00);
                }
                appendUtf8(bytes, scalar);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        // Raw bytes were collected unchecked, and their UTF-8 is verified here in one go.
        // Stateless makes a sequence cut off at the end an error rather than something kept for a
        // next call. hasError tells nothing until the decode has run.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }

    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

// An integer token read digit by digit: no fraction, no exponent, at most `maximum`.
std::expected<std::uint64_t, ShortcutDecodingError> unsignedInteger(const Node &node, std::uint64_t maximum)
{
    if (node.kind != Node::Kind::number)
        return std::unexpected(ShortcutDecodingError::notAnInteger);
    // The spelling decides, not the value: 1.0 and 1e3 are whole numbers but give notAnInteger.
    QByteArrayView token = node.number;
    if (token.contains('.') || token.contains('e') || token.contains('E'))
        return std::unexpected(ShortcutDecodingError::notAnInteger);
    // The sign is set aside so that -0 can pass as 0; any other negative number ends as
    // outOfRange.
    const bool negative = token.startsWith('-');
    if (negative)
        token = token.sliced(1);
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : token) {
        const std::uint64_t digit = std::uint64_t(c - '0');
        // Tests before multiplying, since unsigned overflow would wrap unnoticed. At
        // 1844674407370955161 a further 5 still fits and gives the largest 64-bit value, while for
        // a 6 the quotient drops to 1844674407370955160 and the token is refused.
        if (value > (limit - digit) / 10)
            return std::unexpected(ShortcutDecodingError::outOfRange);
        value = value * 10 + digit;
    }
    if ((negative && value != 0) || value > maximum)
        return std::unexpected(ShortcutDecodingError::outOfRange);
    return value;
}

// Members other than these two are ignored. The key code is checked first, so its error is the one
// reported when both are wrong. It must fit 16 bits, 65535 at most, which makes the narrowing at
// the end lossless; the modifiers may be any 64-bit value, unknown bits included.
std::expected<ShortcutDefinition, ShortcutDecodingError> definition(const Node &node)
{
    if (node.kind != Node::Kind::object)
        return std::unexpected(ShortcutDecodingError::notAnObject);
    const Node *keyCode = node.member(u"keyCode");
    const Node *modifiers = node.member(u"modifiers");
    if (!keyCode || !modifiers)
        return std::unexpected(ShortcutDecodingError::missingMember);
    const auto key = unsignedInteger(*keyCode, std::numeric_limits<std::uint16_t>::max());
    if (!key)
        return std::unexpected(key.error());
    const auto flags = unsignedInteger(*modifiers, std::numeric_limits<std::uint64_t>::max());
    if (!flags)
        return std::unexpected(flags.error());
    return ShortcutDefinition{std::uint16_t(*key), *flags};
}

void appendString(QByteArray &out, const QString &text)
{
    out.append('"');
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\').append(c);
        } else if (byte < 0x20) {
            out.append("\\u00");
            out.append("0123456789abcdef"[byte >> 4]);
            out.append("0123456789abcdef"[byte & 0xF]);
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

// The member names must stay those that definition looks up, and the numbers plain digits, the
// only form unsignedInteger reads.
void appendDefinition(QByteArray &out, const ShortcutDefinition &definition)
{
    out.append("{\"keyCode\":").append(QByteArray::number(definition.keyCode));
    out.append(",\"modifiers\":").append(QByteArray::number(quint64(definition.modifiers))).append('}');
}

} // namespace

std::expected<ShortcutDefinition, ShortcutDecodingError> ShortcutDefinition::decodeJson(QByteArrayView data)
{
    const auto node = Reader(data).document();
    if (!node)
        return std::unexpected(ShortcutDecodingError::invalidJson);
    return definition(*node);
}

QByteArray ShortcutDefinition::encodeJson() const
{
    QByteArray out;
    appendDefinition(out, *this);
    return out;
}

namespace ShortcutJson {

std::expected<Table, ShortcutDecodingError> decodeEntries(QByteArrayView data)
{
    const auto node = Reader(data).document();
    if (!node)
        return std::unexpected(ShortcutDecodingError::invalidJson);
    if (node->kind != Node::Kind::object)
        return std::unexpected(ShortcutDecodingError::notAnObject);
    Table table;
    // After each round a name stands at most once, and in one of the two lists only. With good
    // bindings for a, b and a again, the second a replaces the first one's value and the order
    // stays a, b. If the second a is bad, entries holds only b and unreadable holds a; if a bad
    // one comes first and a good one later, a is back among the entries.
    for (const Node::Member &member : node->members) {
        const auto binding = definition(member.value);
        const auto sameName = [&member](const auto &entry) { return entry.first == member.name; };
        // The last occurrence of a name decides, read or not.
        table.entries.removeIf([&](const Entry &entry) { return !binding && sameName(entry); });
        table.unreadable.removeIf(sameName);
        if (!binding) {
            table.unreadable.append({member.name, binding.error()});
            continue;
        }
        const auto existing = std::find_if(table.entries.begin(), table.entries.end(), sameName);
        if (existing != table.entries.end())
            existing->second = *binding;
        else
            table.entries.append({member.name, *binding});
    }
    return table;
}

std::expected<QList<Entry>, ShortcutDecodingError> decodeTable(QByteArrayView data)
{
    auto table = decodeEntries(data);
    if (!table)
        return std::unexpected(table.error());
    // Repeated names are settled by now, so a bad binding that a later good one replaced does not
    // fail the table. With several bad names, the first in the list supplies the error.
    if (!table->unreadable.isEmpty())
        return std::unexpected(table->unreadable.front().second);
    // The move is spelled out because a member of a local object would otherwise be copied on
    // return.
    return std::move(table->entries);
}

// No entries give "{}". Names are not compared with each other: one listed twice is written twice,
// and decodeEntries would then take the later one.
QByteArray encodeTable(const QList<Entry> &entries)
{
    QByteArray out("{");
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendString(out, entries[i].first);
        out.append(':');
        appendDefinition(out, entries[i].second);
    }
    out.append('}');
    return out;
}

} // namespace ShortcutJson

} // namespace Vorazar
