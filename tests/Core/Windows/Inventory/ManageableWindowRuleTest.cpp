/*
 * Checks which accessibility role, subrole and title combinations count as a window. The rule
 * takes the title either as a value or as a callable, and the second test counts calls to show
 * when the title is needed.
 */
#include "Core/Windows/Inventory/ManageableWindowRule.h"

#include <gtest/gtest.h>

using namespace Vorazar;

TEST(ManageableWindowRuleTest, WindowsAreStandardDialogsUnknownWithTitleOrNoSubrole)
{
    struct Case {
        std::optional<QString> role;
        std::optional<QString> subrole;
        QString title;
        bool expected;
    };
    // The role must be AXWindow whatever the subrole says, hence the refused sheet and the refused
    // missing role. For AXUnknown the title decides, and one made only of whitespace counts as
    // none.
    const Case cases[] = {
        {"AXWindow", std::nullopt, "", true},
        {"AXWindow", "AXStandardWindow", "", true},
        {"AXWindow", "AXDialog", "", true},
        {"AXWindow", "AXUnknown", " Notes ", true},
        {"AXWindow", "AXUnknown", " \n\t", false},
        {"AXWindow", "AXFloatingWindow", "Palette", false},
        {"AXWindow", "AXSystemDialog", "Alert", false},
        {"AXSheet", "AXStandardWindow", "Save", false},
        {std::nullopt, "AXStandardWindow", "Doc", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.subrole.value_or("(none)").toStdString() + " / " + c.title.toStdString());
        EXPECT_EQ(ManageableWindowRule::isWindow(c.role, c.subrole, c.title), c.expected);
    }
}

TEST(ManageableWindowRuleTest, TitleIsReadOnlyForUnknownSubrole)
{
    int reads = 0;
    const auto title = [&] {
        ++reads;
        return QStringLiteral("T");
    };
    EXPECT_TRUE(ManageableWindowRule::isWindow(QString("AXWindow"), QString("AXStandardWindow"), title));
    EXPECT_FALSE(ManageableWindowRule::isWindow(QString("AXWindow"), QString("AXFloatingWindow"), title));
    // Both subroles settled the answer by themselves, one for and one against, so the callable has
    // not run yet.
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(ManageableWindowRule::isWindow(QString("AXWindow"), QString("AXUnknown"), title));
    EXPECT_EQ(reads, 1);
}
