/*
 * Checks the rule that decides whether the switch to the other copy is visible, enabled and how it
 * is titled, and then that this state reaches a menu item. The rule is a plain function of four
 * flags, so a table covers it without building a button.
 */
#include "Features/Updates/Views/AppVariantSwitchButton.h"

#include <gtest/gtest.h>

#include <QAction>

using namespace Vorazar;

namespace {

// Present in the development copy or once the other copy exists; enabled only when it exists and
// the recorder is idle.
TEST(AppVariantSwitchButtonTest, StatePerCopyCounterpartAndRecorder)
{
    const QString toDevelopment = QStringLiteral("Switch to Development App");
    const QString toInstalled = QStringLiteral("Return to Installed App");
    struct Case {
        const char *name;
        bool isDevelopment, hasCounterpart, busy, recording;
        AppVariantSwitchButton::State expected;
    };
    // The expected state lists visible, enabled and title, in that order. The title follows the
    // running copy alone; a busy or recording app keeps the entry visible but disables it.
    const Case cases[] = {
        {"installed, alone", false, false, false, false, {false, false, toDevelopment}},
        {"installed, beside a development copy", false, true, false, false, {true, true, toDevelopment}},
        {"development, alone", true, false, false, false, {true, false, toInstalled}},
        {"development, beside the installed copy", true, true, false, false, {true, true, toInstalled}},
        {"recorder busy", false, true, true, false, {true, false, toDevelopment}},
        {"recording", true, true, false, true, {true, false, toInstalled}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppVariantSwitchButton::state(c.isDevelopment, c.hasCounterpart, c.busy, c.recording), c.expected);
    }

    // A new QAction is enabled and has other text here, so the title and the disabled state can
    // only come from apply.
    QAction item(QStringLiteral("placeholder"));
    AppVariantSwitchButton::apply({true, false, toInstalled}, item);
    EXPECT_EQ(item.text(), toInstalled);
    EXPECT_TRUE(item.isVisible());
    EXPECT_FALSE(item.isEnabled());
}

} // namespace
