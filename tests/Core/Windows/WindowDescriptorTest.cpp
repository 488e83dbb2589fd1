/*
 * Checks the texts and identifiers that a WindowDescriptor derives from its fields. A table feeds
 * in a title, a Space flag and a Space name per row and compares the display title, badge and
 * accessibility label that come out. A second test covers when a window can be closed and how its
 * identifiers are put together. The descriptors are plain values, so neither a desktop nor a
 * service is needed.
 */
#include "Core/Windows/WindowDescriptor.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

TEST(WindowDescriptorTest, Texts)
{
    struct Case {
        const char *name;
        QString title;
        bool otherSpace;
        std::optional<QString> spaceName;
        QString displayTitle;
        QString badge;
        QString label;
    };
    // The badge follows the Space name alone, while the label gains its "on ..." suffix only from
    // the Space flag. Only an empty title is replaced; two blanks count as a title.
    const Case cases[] = {
        {"titled",
         QStringLiteral("Doc"),
         false,
         {},
         QStringLiteral("Doc"),
         QStringLiteral("Other workspace"),
         QStringLiteral("Editor, Doc")},
        {"untitled",
         {},
         false,
         {},
         QStringLiteral("Untitled Window"),
         QStringLiteral("Other workspace"),
         QStringLiteral("Editor, Untitled Window")},
        {"blank title is kept",
         QStringLiteral("  "),
         false,
         {},
         QStringLiteral("  "),
         QStringLiteral("Other workspace"),
         QStringLiteral("Editor,   ")},
        {"other Space without a name",
         QStringLiteral("Doc"),
         true,
         {},
         QStringLiteral("Doc"),
         QStringLiteral("Other workspace"),
         QStringLiteral("Editor, Doc, on another workspace")},
        {"other Space with a name",
         {},
         true,
         QStringLiteral("Desktop 2"),
         QStringLiteral("Untitled Window"),
         QStringLiteral("Desktop 2"),
         QStringLiteral("Editor, Untitled Window, on Desktop 2")},
        {"this Space never has the suffix", QStringLiteral("Doc"), false, QStringLiteral("Desktop 2"),
         QStringLiteral("Doc"), QStringLiteral("Desktop 2"), QStringLiteral("Editor, Doc")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WindowDescriptor d{.appName = QStringLiteral("Editor"), .title = c.title};
        d.isOnOtherSpace = c.otherSpace;
        d.spaceName = c.spaceName;
        EXPECT_EQ(d.displayTitle(), c.displayTitle);
        EXPECT_EQ(d.spaceBadgeLabel(), c.badge);
        EXPECT_EQ(d.accessibilityLabel(), c.label);
    }
}

TEST(WindowDescriptorTest, CloseNeedsAnElementAndIdentifiersAreStable)
{
    WindowDescriptor d;
    EXPECT_FALSE(d.canClose());
    d.element = Platform::AXElement{4};
    EXPECT_TRUE(d.canClose());
    EXPECT_TRUE(d.appExposeMatchGroupCanRepresent);

    EXPECT_EQ(WindowDescriptor::identifier(501, 4711u), QStringLiteral("501-4711"));
    // Coordinates are cut toward zero, not floored or rounded: -10.7 gives -10 and 20.9 gives 20.
    // The double dash is the separator followed by the minus sign.
    EXPECT_EQ(WindowDescriptor::identifier(501, qsizetype(2), Rect{-10.7, 20.9, 300, 200}),
              QStringLiteral("501-2--10-20"));
}

} // namespace
