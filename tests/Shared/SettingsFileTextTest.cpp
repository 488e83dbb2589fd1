/*
 * Checks two views of the raw settings text against what the INI reader makes of it: the lines
 * that set a given key, and the lines holding something the reader drops. Both report text as
 * written, with the number of its first line. The table at the end runs the reader on the same
 * input, so a difference in how lines are split shows up as a failure.
 */
#include "Shared/SettingsFileText.h"
#include "Shared/SettingsIniFormat.h"

#include <gtest/gtest.h>

namespace Vorazar::SettingsFileText {

// googletest finds this by argument-dependent lookup, so it has to sit in the namespace of Line,
// outside the unnamed one.
void PrintTo(const Line &line, std::ostream *os) { *os << line.number << ": " << line.text.toStdString(); }

namespace {

const QByteArray text = "launchAtLogin=maybe\r\n"
                        "stray words\n"
                        "; a note\n"
                        "# another\n"
                        "\n"
                        "wrapped=a\\\n"
                        "  b\n"
                        "[General]\n"
                        "launchAtLogin = yes\n"
                        "[Other]\n"
                        "launchAtLogin=no\n"
                        "[unclosed\n"
                        "launchAtLogin=inside\n";

TEST(SettingsFileText, IgnoredLinesAreWhatQSettingsDrops)
{
    EXPECT_EQ(ignoredLines(text), (QList<Line>{{2, "stray words\n; a note\n# another"}, {12, "[unclosed"}}));
    EXPECT_TRUE(ignoredLines("a=1\n\n[General]\nb=\n").isEmpty());
}

TEST(SettingsFileText, LinesOfAKeyAreTheTopLevelOnesAsWritten)
{
    EXPECT_EQ(linesOfKey(text, u"launchAtLogin"),
              (QList<Line>{{1, "launchAtLogin=maybe"}, {9, "launchAtLogin = yes"}}));
    EXPECT_EQ(linesOfKey(text, u"wrapped"), (QList<Line>{{6, "wrapped=a\\\n  b"}}));
    // A key has to match in full; the start of one finds nothing.
    EXPECT_TRUE(linesOfKey(text, u"launch").isEmpty());
}

// The lines copied aside and the lines of a key split the text as the reader does: a line's
// setting is the reader's, and what the reader drops of it (a comment, text without '=') is kept.
TEST(SettingsFileText, SplitsLinesAsTheReaderDoes)
{
    struct Case {
        const char *name;
        QByteArray text;
        QVariantMap values; // as read
        // Spelled as the reader names it, with section and escapes resolved: "s/k" for k under
        // [s], "x y" for x%20y.
        QString key;
        QList<Line> linesOfKey;
        // A line with a value and a trailing comment is in both lists, whole, since the reader
        // uses one part and drops the other.
        QList<Line> kept;
    };
    const QList<Case> cases{
        {"plain", "a=1\n", {{"a", "1"}}, "a", {{1, "a=1"}}, {}},
        {"quoted, a ';' inside the quotes", "a=\"x; y\"\n", {{"a", "x; y"}}, "a", {{1, "a=\"x; y\""}}, {}},
        {"a comment after a value", "a=1 ; why\n", {{"a", "1"}}, "a", {{1, "a=1 ; why"}}, {{1, "a=1 ; why"}}},
        {"a comment after a quoted value",
         "a=\"x;y\" ; why\r\n",
         {{"a", "x;y"}},
         "a",
         {{1, "a=\"x;y\" ; why"}},
         {{1, "a=\"x;y\" ; why"}}},
        {"a comment line", "; note\na=1\n", {{"a", "1"}}, "a", {{2, "a=1"}}, {{1, "; note"}}},
        {"a '#' line", "# note\na=1\n", {{"a", "1"}}, "a", {{2, "a=1"}}, {{1, "# note"}}},
        {"a '#' line with '=', a key to QSettings and a comment to us",
         "#a=1\n",
         {{"#a", "1"}},
         "#a",
         {{1, "#a=1"}},
         {{1, "#a=1"}}},
        {"blank lines", "\n \t\n\r\n", {}, {}, {}, {}},
        {"text without '='", "stray\na=1\n", {{"a", "1"}}, "a", {{2, "a=1"}}, {{1, "stray"}}},
        {"a value continued on the next line", "a=x\\\n  y\n", {{"a", "x  y"}}, "a", {{1, "a=x\\\n  y"}}, {}},
        {"a quoted value across lines", "a=\"x\ny\"\n", {{"a", "x\ny"}}, "a", {{1, "a=\"x\ny\""}}, {}},
        {"a comment ending in a backslash, which continues nothing",
         "; note \\\na=1\n",
         {{"a", "1"}},
         "a",
         {{2, "a=1"}},
         {{1, "; note \\"}}},
        {"a section header with a comment", "[s] ; c\nk=1\n", {{"s/k", "1"}}, "s/k", {{2, "k=1"}}, {{1, "[s] ; c"}}},
        {"an escaped key under a lower-case [general]",
         "[general]\nx%20y=1\n",
         {{"x y", "1"}},
         "x y",
         {{2, "x%20y=1"}},
         {}},
        {"lines ended by a carriage return alone",
         "a=1\rb=2 ; c\r",
         {{"a", "1"}, {"b", "2"}},
         "b",
         {{2, "b=2 ; c"}},
         {{2, "b=2 ; c"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsIniFormat::read(c.text).values, c.values);
        // The blank-lines case has no key to look up; it only checks that nothing is read and
        // nothing kept.
        if (!c.key.isEmpty()) {
            EXPECT_EQ(linesOfKey(c.text, c.key), c.linesOfKey);
        }
        EXPECT_EQ(ignoredLines(c.text), c.kept);
    }
}

} // namespace
} // namespace Vorazar::SettingsFileText
