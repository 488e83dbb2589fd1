/*
 * Pins the exact bytes that the diagnostic JSON writer gives for a map of strings, including its
 * key order, and the text it refuses.
 */
#include "Features/Diagnostics/DiagnosticJson.h"

#include <gtest/gtest.h>

using namespace Vorazar;

TEST(DiagnosticJson, EscapesAndUtf8)
{
    const QMap<QString, QString> members = {
        {"path", "/usr/bin"},
        {"controls", QString::fromUtf8("\b\f\n\r\t\x1f\x7f")},
        {"quotes", "\"\\"},
        {"text", QString::fromUtf8("\u00E9\u2028\U0001F600")},
    };
    EXPECT_EQ(*DiagnosticJson::serializeObject(members),
              QByteArray("{\"controls\":\"\\b\\f\\n\\r\\t\\u001f\x7f\",\"path\":\"\\/usr\\/bin\","
                         "\"quotes\":\"\\\"\\\\\",\"text\":\"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80\"}"));
    EXPECT_EQ(*DiagnosticJson::serializeObject({}), "{}");
}

TEST(DiagnosticJson, KeysSortByCodePointNotUtf16Unit)
{
    // U+FF61 is one UTF-16 unit above the surrogates that encode U+1F600, yet a smaller code point.
    const QString halfwidth = QString::fromUtf8("\uFF61");
    const QString emoji = QString::fromUtf8("\U0001F600");
    // QString compares UTF-16 units, so the map itself holds the emoji (0xD83D first) before
    // U+FF61. The writer has to reorder them.
    const QMap<QString, QString> members = {{emoji, "2"}, {halfwidth, "1"}, {"a", "0"}};
    EXPECT_EQ(*DiagnosticJson::serializeObject(members),
              QByteArray("{\"a\":\"0\",\"\xEF\xBD\xA1\":\"1\",\"\xF0\x9F\x98\x80\":\"2\"}"));
}

TEST(DiagnosticJson, UnpairedSurrogatesCannotBeWritten)
{
    for (const char16_t unit : {char16_t(0xD83D), char16_t(0xDE00)}) {
        SCOPED_TRACE(int(unit));
        // Each half of a surrogate pair is tried alone, before a letter and after one, both as
        // value and as key. One bad string makes the whole object fail.
        for (const QString &text : {QString(QChar(unit)), QString(QChar(unit)) + u'x', u'x' + QString(QChar(unit))}) {
            EXPECT_EQ(DiagnosticJson::serializeObject({{"k", text}}), std::nullopt);
            EXPECT_EQ(DiagnosticJson::serializeObject({{text, "v"}}), std::nullopt);
        }
    }
}
