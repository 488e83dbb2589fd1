#include "App/TerminalLog.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// Every level of our categories reaches the system log; the terminal sees warnings and errors
// unless the logging rules turn a lower level on.
TEST(TerminalLogTest, TheTerminalGetsWarningsAndWhatTheRulesTurnOn)
{
    TerminalLog::install(QStringLiteral("app.vorazar.Vorazar.Pointer.info=true"));
    const QLoggingCategory windowing("app.vorazar.Vorazar.Windowing");
    const QLoggingCategory pointer("app.vorazar.Vorazar.Pointer");
    EXPECT_TRUE(windowing.isInfoEnabled()) << "the system log still gets it";
    EXPECT_TRUE(windowing.isDebugEnabled());
    EXPECT_FALSE(TerminalLog::shows("app.vorazar.Vorazar.Windowing", QtInfoMsg));
    EXPECT_FALSE(TerminalLog::shows("app.vorazar.Vorazar.Windowing", QtDebugMsg));
    EXPECT_TRUE(TerminalLog::shows("app.vorazar.Vorazar.Windowing", QtWarningMsg));
    EXPECT_TRUE(TerminalLog::shows("app.vorazar.Vorazar.Windowing", QtCriticalMsg));
    EXPECT_TRUE(TerminalLog::shows("app.vorazar.Vorazar.Pointer", QtInfoMsg));
    EXPECT_FALSE(TerminalLog::shows("app.vorazar.Vorazar.Pointer", QtDebugMsg));
    EXPECT_TRUE(TerminalLog::shows("qt.qpa.xcb", QtInfoMsg)) << "Qt's own categories keep their rules";
    TerminalLog::uninstall();
    EXPECT_TRUE(windowing.isInfoEnabled());
}

} // namespace
