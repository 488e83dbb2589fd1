// The INI dialect in memory against QSettings itself: the same bytes for the same values, the
// same values from the same bytes, so that files either wrote read back alike.

#include "Shared/SettingsIniFormat.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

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
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SettingsIniFormat::read(text).values, readByQSettings(text));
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

} // namespace
} // namespace Vorazar::Testing
