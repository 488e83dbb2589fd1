#include "Shared/SettingsFileText.h"

#include <gtest/gtest.h>

namespace Vorazar::SettingsFileText {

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
    EXPECT_EQ(ignoredLines(text),
              (QList<Line>{{2, "stray words"}, {3, "; a note"}, {4, "# another"}, {12, "[unclosed"}}));
    EXPECT_TRUE(ignoredLines("a=1\n\n[General]\nb=\n").isEmpty());
}

TEST(SettingsFileText, LinesOfAKeyAreTheTopLevelOnesAsWritten)
{
    EXPECT_EQ(linesOfKey(text, u"launchAtLogin"),
              (QList<Line>{{1, "launchAtLogin=maybe"}, {9, "launchAtLogin = yes"}}));
    EXPECT_EQ(linesOfKey(text, u"wrapped"), (QList<Line>{{6, "wrapped=a\\\n  b"}}));
    EXPECT_TRUE(linesOfKey(text, u"launch").isEmpty());
}

} // namespace
} // namespace Vorazar::SettingsFileText
