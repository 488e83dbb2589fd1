// The INI dialect in memory against QSettings itself: the same bytes for the same values, the
// same values from the same bytes, so that files either wrote read back alike.

#include "Shared/SettingsIniFormat.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QRect>
#include <QRectF>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <map>
#include <random>

namespace Vorazar::Testing {
namespace {

class SettingsIniFormatTest : public ::testing::Test {
protected:
    // A file of its own each time: QSettings caches the files it read within the process.
    QString freshPath() { return m_dir.filePath(QStringLiteral("qsettings-%1.ini").arg(++m_files)); }

    QByteArray writtenByQSettings(const QVariantMap &values)
    {
        const QString path = freshPath();
        {
            QSettings settings(path, QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QVariantMap readByQSettings(const QByteArray &text)
    {
        const QString path = freshPath();
        {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        }
        const QSettings settings(path, QSettings::IniFormat);
        QVariantMap values;
        for (const QString &key : settings.allKeys())
            values.insert(key, settings.value(key));
        return values;
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

// "key=@Variant(...)" of the bytes `write` streams, every byte escaped.
QByteArray typedLine(const QByteArray &key, const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_0);
        write(stream);
    }
    QByteArray line = key + "=@Variant(";
    for (const char byte : bytes)
        line += "\\x" + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
    return line + ")\n";
}

// `depth` one-element lists around an int, as a stream holds them.
QByteArray nestedLists(int depth)
{
    return typedLine("nested", [depth](QDataStream &stream) {
        for (int i = 0; i < depth; ++i)
            stream << quint32(QMetaType::QVariantList) << quint32(1);
        stream << quint32(QMetaType::Int) << qint32(5);
    });
}

TEST_F(SettingsIniFormatTest, WritesTheBytesQSettingsWrites)
{
    const QList<std::pair<const char *, QVariantMap>> cases{
        {"plain text as the store writes it",
         {{"snapGap", "12"}, {"edgeSnapEnabled", "false"}, {"windowAnimationDuration", "0.27"}}},
        {"text that needs quotes or escapes",
         {{"a", "x, y"}, {"b", "k=v; w"}, {"c", " padded "}, {"d", "tab\there\nnew \"q\" \\"}, {"e", "@at"}}},
        {"JSON as the store writes it",
         {{"commandShortcuts", R"({"quitApp":{"keyCode":12,"modifiers":1048576},"x":[1,2]})"}}},
        {"text beyond ASCII and control characters",
         {{"a", QString::fromUtf8("caf\xc3\xa9 \xe2\x86\x92")},
          {"b", QString(QChar(0)) + "a1"},
          {"c",
           "\x01"
           "f"}}},
        {"byte arrays",
         {{"a",
           QByteArray("\x01\x80\xff"
                      "1a",
                      5)},
          {"b", QByteArray()}}},
        {"typed values",
         {{"one", QVariantList{QStringList{"a"}}},
          {"date", QVariantList{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)}},
          {"map", QVariantList{QVariantMap{{"k", 1}, {"l", "é"}}}},
          {"rect", QRect(1, 2, 3, 4)},
          {"none", QVariant()}}},
        {"lists", {{"a", QStringList{"x", "@y", " z"}}, {"b", QStringList()}, {"c", QVariantList{1, "two", 3.5}}}},
        {"keys and sections",
         {{"with space", "1"},
          {QString::fromUtf8("cl\xc3\xa9\xe2\x86\x92"), "2"},
          {"group/key", "3"},
          {"group/sub/key", "4"},
          {"general/key", "5"},
          {"A-b_c.d", "6"}}},
        {"nothing", {}},
    };
    for (const auto &[name, values] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SettingsIniFormat::write(values), writtenByQSettings(values));
    }
}

TEST_F(SettingsIniFormatTest, ReadsTheValuesQSettingsReads)
{
    const QList<std::pair<const char *, QByteArray>> cases{
        {"a hand edit", "; note\n# another\n\nsnapGap = 12  \n[General]\nedgeSnapEnabled=false ; why\n"},
        {"quotes, escapes and lists",
         "a=\"x, y\"\nb=\"  kept  \"\nc=one, two , \"three, four\"\nd=\\x41\\102\\t\\\"e\nf=@@at\ng=@Invalid()\n"},
        {"typed forms from QSettings",
         "a=@ByteArray(\\x1\\x80\\xff\\x31\\x61)\nb=@String(\\0\\x61\\x31)\n"
         "c=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\aQString\\0\\0\\0\\x2\\0x)\n"
         "d=@Rect(1 2 3 4)\ne=@Size(5 6)\nf=@Point(7 8)\n"},
        {"sections, later lines winning and escaped keys",
         "[b]\nk=1\n[General]\nk=2\n[b]\nk=3\n[%General]\nk=4\n[a]\nx%20y\\z=5\nk=6\n\xef\xbb\xbfno=7\n"},
        {"line breaks of every kind",
         "\xef\xbb\xbf"
         "a=1\r\nb=2\rc=long \\\n  line\nd=\"across\nlines\"\n"},
        {"lines holding no setting", "garbage\n[open\nk=1\nno equals sign\n"},
        {"a value cut inside its quotes", "a=1\nb=\"{\\\"x\\\": 1,\nc=3\n"},
        {"a byte-order mark before white space", "\xef\xbb\xbf k=1\n"},
        {"a byte-order mark before a tab, a section and a marked key in it",
         "\xef\xbb\xbf\tk=1\n[s]\n\xef\xbb\xbf k=2\n \xef\xbb\xbfj=3\n"},
        {"two byte-order marks", "\xef\xbb\xbf\xef\xbb\xbfk=1\n"},
        {"a byte-order mark and a line break", "\xef\xbb\xbf\r\n k=1\n"},
        {"a byte-order mark before a section", "\xef\xbb\xbf [s]\nk=1\n"},
        {"typed values nested as deep as a settings file may hold", nestedLists(SettingsIniFormat::maximumNesting - 1)},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SettingsIniFormat::read(text).values, readByQSettings(text));
    }
}

// Texts made of the pieces the dialect gives a meaning to, from a fixed seed: the reader's promise
// stays checked beyond the cases written out.
TEST_F(SettingsIniFormatTest, ReadsTheValuesQSettingsReadsFromSeededTexts)
{
    const QList<QByteArray> pieces{"k",
                                   "key",
                                   "=",
                                   "\"",
                                   "\\",
                                   ",",
                                   ";",
                                   "[",
                                   "]",
                                   "[s]\n",
                                   "\n",
                                   "\r",
                                   "\r\n",
                                   " ",
                                   "\t",
                                   "%",
                                   "%41",
                                   "%U00e9",
                                   "\xef\xbb\xbf",
                                   "@",
                                   "@@",
                                   "@Invalid()",
                                   "@ByteArray(x)",
                                   "@String(y)",
                                   "@Rect(1 2 3 4)",
                                   "\\x4",
                                   "\\101",
                                   "\\n",
                                   "caf\xc3\xa9",
                                   "/",
                                   "general",
                                   "1",
                                   "true"};
    std::mt19937 random(170);
    std::uniform_int_distribution<qsizetype> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 16);
    for (int i = 0; i < 300; ++i) {
        QByteArray text;
        for (int n = length(random); n > 0; --n)
            text += pieces[piece(random)];
        SCOPED_TRACE(text.toStdString());
        const QVariantMap ours = SettingsIniFormat::read(text).values;
        const QVariantMap theirs = readByQSettings(text);
        EXPECT_EQ(ours.keys(), theirs.keys());
        // QSettings::value() cannot name an empty key or one with an empty part.
        for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
            const QString &key = it.key();
            if (!key.isEmpty() && !key.startsWith(u'/') && !key.endsWith(u'/') && !key.contains(QStringLiteral("//"))) {
                EXPECT_EQ(ours.value(key), it.value()) << key.toStdString();
            }
        }
    }
}

TEST_F(SettingsIniFormatTest, TellsAValueCutInsideItsQuotes)
{
    const QByteArray whole = "[General]\na=1\nb=\"x, y\"\n";
    EXPECT_EQ(SettingsIniFormat::read(whole).cutOpen, QStringList());
    EXPECT_EQ(SettingsIniFormat::read(whole.left(whole.size() - 3)).cutOpen, QStringList{"b"});
    EXPECT_EQ(SettingsIniFormat::read("a=\"x\nb=1\n").cutOpen, QStringList{"a"}) << "the rest is read into it";
    EXPECT_EQ(SettingsIniFormat::read("a=\"x\nb=\"1\n").cutOpen, QStringList()) << "closed on a later line";
}

// Read line by line, a raw line break inside a quoted value (a text cut there, or a quote a hand
// edit left open) cuts only that value: every setting on a line of its own keeps its value,
// however many quotes the rest of the text holds.
TEST_F(SettingsIniFormatTest, ATextCutInsideAQuotedValueReadsTheOtherLinesOnTheirOwn)
{
    using SettingsIniFormat::Cuts;
    struct Case {
        const char *name;
        QByteArray text;
        QVariantMap values;
        QStringList cutOpen;
    };
    const QList<Case> cases{
        {"a closing quote deleted before later quoted values",
         "[General]\nc=\"{\\\"x\\\": 1}\ndone=true\nj=\"{\\\"y\\\": 2}\"\ngap=12\n",
         {{"done", "true"}, {"j", "{\"y\": 2}"}, {"gap", "12"}},
         {"c"}},
        {"a stray quote of a hand edit", "e=\"false\nk=\"a, b\"\r\nl=1\r\n", {{"k", "a, b"}, {"l", "1"}}, {"e"}},
        {"sections after the cut", "[s]\na=\"x\nb=1\n[t]\nc=2\n", {{"s/b", "1"}, {"t/c", "2"}}, {"s/a"}},
        {"a backslash at a line's end joins no line to it", "a=1\\\n2\nb=\"x", {}, {"b"}},
        {"an earlier value of the cut key, its last line that reads",
         "a=1\na=\"x\nb=2\n",
         {{"a", "1"}, {"b", "2"}},
         {"a"}},
        {"a quote closed on a later line is cut at its own", "a=\"x\ny\"\nb=1\n", {{"b", "1"}}, {"a"}},
        {"two stray quotes, which would close each other",
         "[General]\ne=\"false\ndone=true\nj=\"{\\\"y\\\": 2}\"\ngap=\"12\nlast=1\n",
         {{"done", "true"}, {"j", "{\"y\": 2}"}, {"last", "1"}},
         {"e", "gap"}},
        {"a stray quote and a comment holding one",
         "e=\"false\ngap=12\n; my 24\" monitor\nk=1\n",
         {{"gap", "12"}, {"k", "1"}},
         {"e"}},
        {"a stray quote and a quoted value holding ';'",
         "e=\"false\nwhen=\"2026-03-04; 05:06\"\ngap=12\n",
         {{"when", "2026-03-04; 05:06"}, {"gap", "12"}},
         {"e"}},
        {"no cut: escaped quotes", "a=\"x\\\"y\"\nc=1\n", {{"a", "x\"y"}, {"c", "1"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsIniFormat::Reading reading = SettingsIniFormat::read(c.text, Cuts::endAtLine);
        EXPECT_EQ(reading.values, c.values);
        EXPECT_EQ(reading.cutOpen, c.cutOpen);
        if (c.cutOpen.isEmpty()) {
            EXPECT_EQ(reading, SettingsIniFormat::read(c.text));
        }
    }
}

// Read line by line, a line ends at its line break, always: a backslash before it escapes nothing
// and is damage of its own line, whose value is left out; the next line reads on its own. A last
// line without a line break reads as written, as many editors save so; one whose value does not
// read, or that holds no setting and no comment, was cut in it.
TEST_F(SettingsIniFormatTest, ABackslashAtALinesEndOrACutIsDamageOfThatLineAlone)
{
    using SettingsIniFormat::Cuts;
    struct Case {
        const char *name;
        QByteArray text;
        QVariantMap values;
        QStringList backslashAtEnd;
        QStringList cutOpen = {};
        std::optional<QString> cutAfter = std::nullopt;
        qsizetype damagedLines = 0;
    };
    const QList<Case> cases{
        {"above a setting", "a=1\\\nb=2\n", {{"b", "2"}}, {"a"}},
        {"inside quotes", "a=\"p\\\nb=2\n", {{"b", "2"}}, {"a"}},
        {"before a CR LF", "a=1\\\r\nb=2\r\n", {{"b", "2"}}, {"a"}},
        {"an escaped backslash is the value's own", "a=x\\\\\nb=2\n", {{"a", "x\\"}, {"b", "2"}}, {}},
        {"at the end of a cut text", "a=1\nb=2\\", {{"a", "1"}}, {"b"}, {}, QStringLiteral("b")},
        {"on a line without a setting", "x\\\nb=2\n", {{"b", "2"}}, {}, {}, std::nullopt, 1},
        {"a last line without a line break", "a=1\nb=12", {{"a", "1"}, {"b", "12"}}, {}},
        {"a comment as the last line", "a=1\n; mine", {{"a", "1"}}, {}},
        {"a cut inside quotes", "a=1\nb=\"12", {{"a", "1"}}, {}, {"b"}, QStringLiteral("b")},
        {"a cut inside a key", "a=1\nsnapG", {{"a", "1"}}, {}, {}, QStringLiteral("a")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsIniFormat::Reading reading = SettingsIniFormat::read(c.text, Cuts::endAtLine);
        EXPECT_EQ(reading.values, c.values);
        EXPECT_EQ(reading.backslashAtEnd, c.backslashAtEnd);
        EXPECT_EQ(reading.cutOpen, c.cutOpen);
        EXPECT_EQ(reading.cutAfter, c.cutAfter);
        EXPECT_EQ(reading.damagedLines, c.damagedLines);
    }
}

// Read line by line for a reader that names its keys, a value holding a "key=" of them outside
// quotes (glued to the text before it, or after white space: a line break lost or turned into a
// space or a tab) took in another line: it is left out and every key it holds is named. A key of
// bytes no writer of ours writes is damaged. A "key=" of them in a comment (on a line of its own or
// after a header or a value, starting with ';' or '#', after white space, punctuation or nothing)
// is read as nothing; where no line of its own sets that key it is named once with its line.
TEST_F(SettingsIniFormatTest, AJoinOrAKeyNoWriterWritesIsDamageOfItsLine)
{
    using SettingsIniFormat::Cuts;
    const QStringList keys{"snapGap", "selection", "duration", "flag"};
    struct Case {
        const char *name;
        QByteArray text;
        QVariantMap values;
        QStringList joined = {};
        QStringList badKeys = {};
        QList<SettingsIniFormat::Mention> mentions = {};
    };
    using M = SettingsIniFormat::Mention;
    const QList<Case> cases{
        {"a value joined to the next", "flag=truesnapGap=12\nduration=1\n", {{"duration", "1"}}, {"flag", "snapGap"}},
        {"a quoted value joined to the next", "selection=\"a,b\"duration=1\n", {}, {"selection", "duration"}},
        {"a number joined to the next", "snapGap=12duration=1\n", {}, {"snapGap", "duration"}},
        {"a number joined to the next by a space", "snapGap=12 flag=false\n", {}, {"snapGap", "flag"}},
        {"a text joined to the next by a space", "selection=layouts duration=0.3\n", {}, {"selection", "duration"}},
        {"a flag joined to the next by a tab, the next set again",
         "flag=false\tsnapGap=12\nsnapGap=8\n",
         {{"snapGap", "8"}},
         {"flag", "snapGap"}},
        {"a value damaged otherwise holding another key", "flag=true\x01 snapGap=12\n", {}, {"snapGap"}},
        {"a comment line joined to the next",
         "; my gapsnapGap=12\nflag=true\n",
         {{"flag", "true"}},
         {},
         {},
         {M{"snapGap", 1, "; my gapsnapGap=12"}}},
        {"a '#' comment line joined to the next",
         "# my gapsnapGap=12\nflag=true\n",
         {{"flag", "true"}},
         {},
         {},
         {M{"snapGap", 1, "# my gapsnapGap=12"}}},
        {"a comment line's break turned into a space",
         "flag=true\n; my note: a wider gap snapGap=12\n",
         {{"flag", "true"}},
         {},
         {},
         {M{"snapGap", 2, "; my note: a wider gap snapGap=12"}}},
        {"a comment after a value joined to the next",
         "flag=true ; mineduration=1\n",
         {{"flag", "true"}},
         {},
         {},
         {M{"duration", 1, "flag=true ; mineduration=1"}}},
        {"a comment after a value holding two settings, one set on its own line",
         "duration=1 ; see also snapGap=12 flag=true\nsnapGap=12\n",
         {{"duration", "1"}, {"snapGap", "12"}},
         {},
         {},
         {M{"flag", 1, "duration=1 ; see also snapGap=12 flag=true"}}},
        {"a comment after a value naming its own setting", "snapGap=12 ; was snapGap=8\n", {{"snapGap", "12"}}},
        {"a comment after a value naming another setting",
         "duration=1 ; see also snapGap=12\nsnapGap=12\n",
         {{"duration", "1"}, {"snapGap", "12"}}},
        {"a header joined to a comment holding a setting",
         "[General] ;snapGap=12\nflag=true\n",
         {{"flag", "true"}},
         {},
         {},
         {M{"snapGap", 1, "[General] ;snapGap=12"}}},
        {"a value joined to a comment holding a setting",
         "flag=true ;snapGap=12\n",
         {{"flag", "true"}},
         {},
         {},
         {M{"snapGap", 1, "flag=true ;snapGap=12"}}},
        {"a comment line naming settings set on their own lines",
         "; snapGap=12, duration=1\nflag=true\nsnapGap=8\nduration=2\n",
         {{"flag", "true"}, {"snapGap", "8"}, {"duration", "2"}}},
        {"mentions in punctuation beside the setting's own line",
         "; (snapGap=8 was too tight)\n; old value:snapGap=8\n; 'snapGap=8' was too tight\n"
         "flag=true ;snapGap=8 felt cramped\nsnapGap=12\n",
         {{"flag", "true"}, {"snapGap", "12"}}},
        {"a setting mentioned twice, on no line of its own",
         "; snapGap=12\r\n# (snapGap=8)\r\nflag=true\r\n",
         {{"flag", "true"}},
         {},
         {},
         {M{"snapGap", 1, "; snapGap=12"}}},
        {"a comment after a header", "[General] ; mine\nflag=true\n", {{"flag", "true"}}},
        {"a setting commented out",
         ";snapGap=12\nflag=true\n",
         {{"flag", "true"}},
         {},
         {},
         {M{"snapGap", 1, ";snapGap=12"}}},
        {"a setting commented out with '#'",
         "#snapGap=12\nflag=true\n",
         {{"flag", "true"}},
         {},
         {},
         {M{"snapGap", 1, "#snapGap=12"}}},
        {"a '#' comment holding '='", "# gap=12 looked cramped\nflag=true\n", {{"flag", "true"}}},
        {"an '=' in quotes", "selection=\"a=b\"\n", {{"selection", "a=b"}}},
        {"an '=' of a key not read", "selection=other=1\n", {{"selection", "other=1"}}},
        {"a key of other bytes",
         "fl\xcd\xa4g=true\nsnapGap=12\n",
         {{"snapGap", "12"}},
         {},
         {QStringLiteral("fl\u0364g")}},
        {"a key as written", "a%20b\\c=1\n", {{"a b/c", "1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsIniFormat::Reading reading =
            SettingsIniFormat::read(c.text, Cuts::endAtLine, QStringList{QString()}, keys);
        EXPECT_EQ(reading.values, c.values);
        EXPECT_EQ(reading.joined, c.joined);
        EXPECT_EQ(reading.badKeys, c.badKeys);
        EXPECT_EQ(reading.mentions, c.mentions);
        EXPECT_EQ(reading.damagedHeaders, QStringList());
        EXPECT_EQ(reading.cutAfter, std::nullopt);
    }
}

// Read line by line, a key set twice is read from its last line that reads: a damaged line among
// them is named and takes no value of another line, whichever comes first. The values of its
// earlier lines that read are kept, in file order.
TEST_F(SettingsIniFormatTest, AKeySetTwiceIsReadFromItsLastLineThatReads)
{
    using SettingsIniFormat::Cuts;
    const QStringList keys{"snapGap", "flag"};
    struct Case {
        const char *name;
        QByteArray text;
        QStringList damaged = {};
        QStringList joined = {};
        QStringList cutOpen = {};
        QVariantList earlier = {}; // the values of its earlier lines that read, for a reader the last does not serve
    };
    const QList<Case> cases{
        {"both read", "snapGap=8\nsnapGap=12\n", {}, {}, {}, {"8"}},
        {"three read, one not", "snapGap=4\nsnapGap=8\x01\nsnapGap=6\nsnapGap=12\n", {"snapGap"}, {}, {}, {"4", "6"}},
        {"the first not text", "snapGap=8\x01\nsnapGap=12\n", {"snapGap"}},
        {"the last not text", "snapGap=12\nsnapGap=8\x01\n", {"snapGap"}},
        {"the first joined to the next", "snapGap=8flag=true\nsnapGap=12\n", {}, {"snapGap", "flag"}},
        {"the last joined to the next", "snapGap=12\nsnapGap=8flag=true\n", {}, {"snapGap", "flag"}},
        {"the first cut open", "snapGap=\"8\nsnapGap=12\n", {}, {}, {"snapGap"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsIniFormat::Reading reading =
            SettingsIniFormat::read(c.text, Cuts::endAtLine, QStringList{QString()}, keys);
        EXPECT_EQ(reading.values, (QVariantMap{{"snapGap", "12"}}));
        EXPECT_EQ(reading.damaged, c.damaged);
        EXPECT_EQ(reading.joined, c.joined);
        EXPECT_EQ(reading.cutOpen, c.cutOpen);
        EXPECT_EQ(reading.earlier.value("snapGap"), c.earlier);
        EXPECT_EQ(reading.cutAfter, std::nullopt);
    }
}

// Read line by line for a reader that names its sections, a header of another section (a name a
// byte changed) is damage of its line: it opens no section, and the keys below it stay in the
// section they were in. Without names every whole header opens its section.
TEST_F(SettingsIniFormatTest, AHeaderOfASectionTheReaderDoesNotNameOpensNoSection)
{
    using SettingsIniFormat::Cuts;
    const QStringList general{QString()};
    struct Case {
        const char *name;
        QByteArray text;
        std::optional<QStringList> sections;
        QVariantMap values;
        QStringList damagedHeaders;
    };
    const QList<Case> cases{
        {"a renamed [General]", "[Gemeral]\nsnapGap=12\n", general, {{"snapGap", "12"}}, {"[Gemeral]"}},
        {"one after [General]", "[General]\na=1\n[s]\nb=2\n", general, {{"a", "1"}, {"b", "2"}}, {"[s]"}},
        {"[General] in another case", "[general]\na=1\n", general, {{"a", "1"}}, {}},
        {"a header with a setting joined to it", "[General]x=1\na=2\n", general, {{"a", "2"}}, {"[General]x=1"}},
        {"no names given", "[General]\na=1\n[s]\nb=2\n", std::nullopt, {{"a", "1"}, {"s/b", "2"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsIniFormat::Reading reading = SettingsIniFormat::read(c.text, Cuts::endAtLine, c.sections);
        EXPECT_EQ(reading.values, c.values);
        EXPECT_EQ(reading.damagedHeaders, c.damagedHeaders);
    }
}

// A value holds only what a settings file holds: a typed binary value or a list beyond that is
// refused, with no crash and no large allocation, and the other keys read.
TEST_F(SettingsIniFormatTest, RefusesAValueBeyondWhatASettingsFileHolds)
{
    struct Case {
        const char *name;
        QByteArray line;
    };
    const QList<Case> cases{
        {"lists nested deep enough to overflow the stack", nestedLists(30000)},
        {"lists nested one level too deep", nestedLists(SettingsIniFormat::maximumNesting + 1)},
        {"a list longer than its bytes",
         typedLine("nested",
                   [](QDataStream &stream) { stream << quint32(QMetaType::QVariantList) << quint32(0x7fffffff); })},
        {"text longer than its bytes",
         typedLine("nested",
                   [](QDataStream &stream) { stream << quint32(QMetaType::QString) << quint32(0x7ffffffe); })},
        {"a kind a settings file never holds",
         typedLine("nested", [](QDataStream &stream) { stream << QVariant(QUrl(QStringLiteral("https://x"))); })},
        {"a truncated value",
         typedLine("nested", [](QDataStream &stream) { stream << quint32(QMetaType::LongLong) << qint32(1); })},
        {"a refused item of a list", "nested=1, " + nestedLists(40).sliced(7)},
        {"a list of too many items", "nested=" + QByteArray(SettingsIniFormat::maximumListItems, ',') + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsIniFormat::Reading reading = SettingsIniFormat::read("a=1\n" + c.line + "b=2\n");
        EXPECT_EQ(reading.values, (QVariantMap{{"a", "1"}, {"b", "2"}}));
        EXPECT_EQ(reading.refused, QStringList{"nested"});
    }
}

// Every kind a settings file holds, alone in the typed form, in a list and in a map, reads back as
// it was; a value of another kind is not one it holds.
TEST_F(SettingsIniFormatTest, EveryKindItHoldsReadsBackAsItWas)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 8), Qt::UTC);
    const std::map<int, QVariant> samples{
        {QMetaType::UnknownType, QVariant()},
        {QMetaType::Bool, true},
        {QMetaType::Int, -7},
        {QMetaType::UInt, 7u},
        {QMetaType::LongLong, qint64(-1) << 40},
        {QMetaType::ULongLong, quint64(1) << 63},
        {QMetaType::Double, 0.1},
        {QMetaType::Float, 1.5f},
        {QMetaType::QChar, QChar(0xe9)},
        {QMetaType::QString, QStringLiteral("a, \"b\"; c")},
        {QMetaType::QByteArray, QByteArray("\0\xff", 2)},
        {QMetaType::QDate, when.date()},
        {QMetaType::QTime, when.time()},
        {QMetaType::QDateTime, when},
        {QMetaType::QRect, QRect(1, 2, 3, 4)},
        {QMetaType::QSize, QSize(5, 6)},
        {QMetaType::QPoint, QPoint(7, 8)},
        {QMetaType::QStringList, QStringList{"x", "y"}},
        {QMetaType::QVariantList, QVariantList{1, "two"}},
        {QMetaType::QVariantMap, QVariantMap{{"k", 1}}},
        {QMetaType::QVariantHash, QVariantHash{{"k", 2}}},
    };
    for (const QMetaType::Type kind : SettingsIniFormat::heldKinds) {
        SCOPED_TRACE(QMetaType(kind).name());
        ASSERT_TRUE(samples.contains(kind)) << "a sample of every kind";
        const QVariant value = samples.at(kind);
        const QVariantMap values{{"alone", QVariantList{value}},
                                 {"listed", QVariantList{value, value}},
                                 {"mapped", QVariantList{QVariantMap{{"v", value}}}}};
        EXPECT_TRUE(SettingsIniFormat::holds(values["mapped"]));
        const SettingsIniFormat::Reading reading = SettingsIniFormat::read(SettingsIniFormat::write(values));
        EXPECT_EQ(reading.refused, QStringList());
        EXPECT_EQ(reading.values["alone"], values["alone"]);
        EXPECT_EQ(reading.values["mapped"], values["mapped"]);
        // A list of more than one is written item by item, each in its own form.
        EXPECT_EQ(reading.values["listed"].toList().size(), 2);
    }
    for (const QVariant &other : {QVariant(QUrl(QStringLiteral("https://x"))), QVariant(QRectF(1, 2, 3, 4)),
                                  QVariant(QVariantList{QSizeF(1, 2)}), QVariant(QVariantMap{{"k", QPointF(1, 2)}})}) {
        EXPECT_FALSE(SettingsIniFormat::holds(other)) << other.typeName();
    }
}

TEST_F(SettingsIniFormatTest, WhatItWritesReadsBackAsItWas)
{
    const QVariantMap values{{"text", " a, b; \"c\" "},
                             {"data", QByteArray("\0\xff", 2)},
                             {"typed", QVariantList{QStringList{"only"}}},
                             {"list", QStringList{"x", "y"}},
                             {"group/key", "v"}};
    QVariantMap read = SettingsIniFormat::read(SettingsIniFormat::write(values)).values;
    EXPECT_EQ(read, values);
}

// A U+FEFF that starts a value, or an item, or follows an escape, is no byte-order mark: written
// escaped, it reads back as it was, here and in QSettings.
TEST_F(SettingsIniFormatTest, AValueKeepsItsLeadingZeroWidthNoBreakSpace)
{
    const QString mark(QChar(0xFEFF));
    const QVariantMap values{{"leading", mark + "abc"},
                             {"alone", mark},
                             {"afterEscape", "\n" + mark + "1"},
                             {"list", QStringList{mark + "a", mark + "b"}}};
    const QByteArray written = SettingsIniFormat::write(values);
    EXPECT_EQ(SettingsIniFormat::read(written).values, values) << written.toStdString();
    EXPECT_EQ(readByQSettings(written), values) << written.toStdString();
}

} // namespace
} // namespace Vorazar::Testing
