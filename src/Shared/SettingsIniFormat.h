#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>

// The INI dialect QSettings reads and writes, in memory: no file, no temporary folder. Reading
// gives the values QSettings reads from the same bytes, and writing gives the bytes QSettings
// writes for the same values into a new file, so files written by either read back alike. Pure
// functions.
//
// Where reading differs from QSettings on purpose:
// - A typed binary value ("@Variant(...)", "@DateTime(...)") is read only where it holds the kinds
//   a settings file holds (heldKinds) nested at most maximumNesting deep, with no count larger
//   than its bytes can hold, and read whole. Any other is left out and named in `refused`;
//   QSettings reads what it can of it, which may exhaust the stack or memory.
// - A list of more than maximumListItems items ("a, b, ...") is left out and named in `refused`.
// - With Cuts::endAtLine, a raw line break inside quotes ends the line: the value whose quote
//   stays open at its line's end is left out and named in `cutOpen`, and the next line is read on
//   its own. QSettings, which never writes one, reads on to whichever later quote closes it, or
//   the rest of the file into the value (Cuts::runOn).
// - A line holding bytes no settings file holds (isText) is named in `damaged`, or counted in
//   `damagedLines` where it holds no setting; with Cuts::endAtLine its value is left out. With
//   Cuts::endAtLine a section header that is not "[name]" alone on its line, or that names a
//   section the reader was not given, is damaged too (`damagedHeaders`), and such a header opens
//   no section: the keys below it stay where they are. QSettings reads what it can of them.
// - With Cuts::endAtLine a line ends at its line break, always: a backslash before it (or at the
//   end of the text) escapes nothing, and its line is damaged (`backslashAtEnd`), its value left
//   out; QSettings reads the next line on as part of it. No writer of ours, neither this one nor
//   QSettings in earlier versions, writes such a line: a line break in a value is written "\n".
// - With Cuts::endAtLine a last line without a line break is read as written, as many editors
//   save so; only one that holds no setting and no comment (a key cut before its '=') was cut,
//   and `cutAfter` says where.
// - With Cuts::endAtLine a line that starts with '#' is a comment, as one that starts with ';'
//   is (no writer of ours writes a key that starts with '#'); QSettings reads it as a setting.
//   A comment holds no setting, whatever it says (for a key of the reader's in one, see below).
// - With Cuts::endAtLine and the reader's keys given, a "key=" of one of them anywhere in a value
//   outside quotes ("12edgeThreshold=20", "30 edgeSnapEnabled=false": a line break lost or turned
//   into a space) took in another line: the value is left out and every key the line holds is
//   named in `joined`. One in a comment (";snapGap=12", "; see snapGap=12", "; (snapGap=8)") is
//   the person's where a line of its own sets that key; elsewhere it stands only there and is
//   named in `mentions`, with its line. QSettings reads the value whole and the comment as nothing.
// - With Cuts::endAtLine a key set on several lines is read from its last line that reads; each
//   damaged one is named as below and takes nothing of another line's value. The values of its
//   earlier lines are in `earlier`, for a reader that cannot take the last.
// - With Cuts::endAtLine a key of bytes no writer of ours writes (not a letter, digit, '_', '-',
//   '.', '%' or '\\') is damaged (`badKeys`), its value left out.
// Where writing differs: a U+FEFF is written escaped ("\xfeff"), which both read back, where
// QSettings writes it raw and reads one that starts a value back as a byte-order mark, dropped.
// A byte-order mark reads as in QSettings: one at the start of the text is skipped, and one that
// starts a key is dropped from it after the key is trimmed, so "\xEF\xBB\xBF k=1" gives " k".
namespace Vorazar::SettingsIniFormat {

inline constexpr int maximumNesting = 32;
inline constexpr qsizetype maximumListItems = 65536;

// The kinds a settings file holds, which write() writes and read() reads back: an absent value,
// booleans, numbers, characters, text, data, dates and times, rectangles, sizes and points, and
// lists and maps of them. write() checks nothing: UserDefaults::set refuses a value of any other
// kind (notStorable()), and read() refuses a typed binary value holding one.
inline constexpr std::array heldKinds{
    QMetaType::UnknownType,  QMetaType::Bool,   QMetaType::Int,         QMetaType::UInt,         QMetaType::LongLong,
    QMetaType::ULongLong,    QMetaType::Double, QMetaType::Float,       QMetaType::QChar,        QMetaType::QString,
    QMetaType::QByteArray,   QMetaType::QDate,  QMetaType::QTime,       QMetaType::QDateTime,    QMetaType::QRect,
    QMetaType::QSize,        QMetaType::QPoint, QMetaType::QStringList, QMetaType::QVariantList, QMetaType::QVariantMap,
    QMetaType::QVariantHash,
};
bool isHeldKind(int typeId);

// Bytes a settings file holds: UTF-8 text with no control character but tabs and line breaks (no
// NUL, no escape code). QSettings writes every other character escaped.
bool isText(QByteArrayView bytes);
// A line as a note shows it: its first 80 characters, control characters as U+FFFD.
QString shownLine(QByteArrayView line);
// The value and every item of its lists and maps are of heldKinds, nested at most maximumNesting
// deep: what write() writes, read() reads back as it was. notHeld() says why not; none where so.
bool holds(const QVariant &value);
std::optional<QString> notHeld(const QVariant &value);
// The value as a settings file stores it when it is set: text and data as they are, booleans and
// finite numbers of any size as the plain text a person edits, any other kind in a list of one
// (its typed binary form).
QVariant storedForm(const QVariant &value);
// Why a value set in a user-defaults domain cannot be stored: its stored form is not held. The one
// rule of every domain, in memory or in a file (UserDefaults::set); none where it can be.
std::optional<QString> notStorable(const QVariant &value);

// How a raw line break inside a quoted value is read.
enum class Cuts {
    runOn, // as in QSettings: the value runs on to the next quote, or holds the rest of the text
    // Line by line: a line break outside a backslash escape ends the line inside quotes too; the
    // value whose quote stays open at its line's end is cut there and left out, whichever later
    // quote would close it, and the next line is read on its own.
    endAtLine,
};

// A key of the reader's that stands in a comment, not on a line of its own.
struct Mention {
    QString key;
    int line = 0; // 1-based
    QString text; // its whole line, as shown (shownLine)
    bool operator==(const Mention &) const = default;
};

struct Reading {
    QVariantMap values; // by key, "section/key" for keys of a section other than [General]
    // Keys whose value opens a quote the text never closes (with Cuts::endAtLine: its line never
    // closes): the text was cut or edited inside it. With Cuts::runOn, as in QSettings, the rest of
    // the file is read as part of that value.
    QStringList cutOpen;
    // Keys whose value holds more than a settings file holds (a typed binary value beyond its
    // bounds, a list of too many items): left out of `values`.
    QStringList refused;
    // Keys whose line holds bytes that are not text (isText); with Cuts::endAtLine, left out of
    // `values`.
    QStringList damaged;
    // Lines holding no setting (a comment, text without '=') whose bytes are not text, or, with
    // Cuts::endAtLine, that end in a backslash or leave a quote open; as shown (shownLine).
    qsizetype damagedLines = 0;
    QStringList damagedLineTexts;
    // With Cuts::endAtLine: keys whose line ends in a backslash that escapes nothing; left out.
    QStringList backslashAtEnd;
    // With Cuts::endAtLine: section headers no file of ours holds, as shown (shownLine).
    QStringList damagedHeaders;
    // With Cuts::endAtLine and keys given: the keys a value holding a key of them holds, its own
    // first (also those of a line damaged otherwise); that line is left out of `values`.
    QStringList joined;
    // With Cuts::endAtLine and keys given: the keys that stand in a comment and on no line of
    // their own, each once, with its first such line.
    QList<Mention> mentions;
    // With Cuts::endAtLine: by key, the values of the key's lines before the one in `values` that
    // read, in file order.
    QMap<QString, QVariantList> earlier;
    // With Cuts::endAtLine: keys of bytes no writer of ours writes, as shown; left out.
    QStringList badKeys;
    // With Cuts::endAtLine, where the text ends in a line without a line break that holds no
    // setting and no comment: the key of the last setting line before it ("" where none); where
    // it ends in a setting without a line break whose value is left out: its key.
    std::optional<QString> cutAfter;
    // With Cuts::endAtLine: the key of a setting line the text ends in without a line break.
    std::optional<QString> lastLineKey;
    bool operator==(const Reading &) const = default;
};

// `sections`: the key prefixes of the sections a file of the reader holds ("" for [General],
// "name" for [name]); none: any. With Cuts::endAtLine a header of another is damaged.
// `keys`: the keys the reader reads; with Cuts::endAtLine a value holding one took in another line,
// and a comment holding one names it (see `mentions`).
Reading read(QByteArrayView text, Cuts cuts = Cuts::runOn, const std::optional<QStringList> &sections = std::nullopt,
             const QStringList &keys = {});
QByteArray write(const QVariantMap &values);

// One piece of the text as QSettings splits it: a section header, a setting, a comment (from a
// ';' that starts a line or follows a value outside quotes, to the end of its line; with
// Cuts::endAtLine also a line that starts with '#'), or text without '=', which holds no setting.
// A quoted value and a backslash run on over line breaks.
struct Entry {
    enum class Kind { section, setting, comment, noSetting };
    Kind kind = Kind::noSetting;
    qsizetype begin = 0; // its bytes in the text
    qsizetype end = 0;
    QString section; // a section or a setting: the prefix of its keys, "" in [General]
    QString key; // a setting: its key as read, "section/key" outside [General]
    QByteArrayView value; // a setting: the text after '=', a view into the text
    // A setting whose value opens a quote the text never closes (with Cuts::endAtLine: its line).
    // With Cuts::endAtLine, text without '=' whose quote stays open too.
    bool cutOpen = false;
    bool damaged = false; // its bytes are not text (isText), or a header no file of ours holds
    bool dropsText = false; // a section header not written "[name]": a written file leaves the rest out
    bool badHeader = false; // with Cuts::endAtLine: a section header no file of ours holds
    bool backslashAtEnd = false; // with Cuts::endAtLine: a backslash escapes its line break
    // With Cuts::endAtLine: the text ends in it without a line break, and it holds no setting and
    // no comment, so it was cut.
    bool lastWithoutBreak = false;
    // With Cuts::endAtLine: a setting whose line ends without a line break.
    bool lastLine = false;
    // With Cuts::endAtLine and keys given, a setting whose value holds a "key=" of them outside
    // quotes: those keys, which its line took in.
    QStringList joined;
    // With Cuts::endAtLine and keys given, a comment holding a "key=" of them: those keys.
    QStringList mentioned;
    bool badKey = false; // with Cuts::endAtLine: its key holds bytes no writer of ours writes
};

// The entries of the text in file order; read() takes its settings from them.
void forEachEntry(QByteArrayView text, Cuts cuts, const std::function<void(const Entry &)> &each,
                  const std::optional<QStringList> &sections = std::nullopt, const QStringList &keys = {});
QList<Entry> entries(QByteArrayView text, Cuts cuts = Cuts::runOn);

} // namespace Vorazar::SettingsIniFormat

Q_DECLARE_TYPEINFO(Vorazar::SettingsIniFormat::Entry, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Vorazar::SettingsIniFormat::Mention, Q_RELOCATABLE_TYPE);
