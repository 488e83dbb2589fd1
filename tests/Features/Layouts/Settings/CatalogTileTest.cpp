/*
 * Checks the catalog tile that shows one window action with its glyph, title and shortcut. Most
 * tests build a real tile through makeCallTile, whose callbacks record selecting and editing in a
 * TileCalls, then send it events or resize it and read the outcome. The drawing rules are tested
 * apart from any tile through the static CatalogTile::appearance. Further tests cover the context
 * menu, the switch between key caps and text, wrapping titles, accessible values and the hover
 * animation.
 */
#include "Features/Layouts/Settings/CatalogTile.h"

#include "Features/Layouts/Views/KeyCombinationView.h"
#include "Platform/ModifierFlags.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Shared/Interface/AccessibleValue.h"
#include "Shared/Interface/SemanticColors.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace Vorazar {
namespace {

const ShortcutDefinition tileControlOptionRight{124, ModifierFlag::control | ModifierFlag::option};

// order records the sequence that the two counters can't show. Return must select before it edits.
struct TileCalls {
    int selects = 0;
    int edits = 0;
    QStringList order;
};

// The static instance outlives each tile that is built with it.
const SimKeyboardLayout &usLayout()
{
    static const SimKeyboardLayout us;
    return us;
}

// The callbacks hold calls by reference, so it must outlive the tile; the tests declare it first
// for that reason. Without withEdit the edit callback is an empty std::function, which is how a
// tile is told that it can't be edited.
std::unique_ptr<CatalogTile> makeCallTile(TileCalls &calls, bool withEdit,
                                          std::optional<ShortcutDefinition> shortcut = tileControlOptionRight)
{
    auto options = layoutCatalogTile(WindowAction::rightHalf, shortcut, false,
                                     withEdit ? std::function<void()>([&calls] {
                                         ++calls.edits;
                                         calls.order << QStringLiteral("edit");
                                     })
                                              : std::function<void()>(),
                                     [&calls] {
                                         ++calls.selects;
                                         calls.order << QStringLiteral("select");
                                     });
    auto tile = std::make_unique<CatalogTile>(std::move(options), usLayout(), InterfaceContrast{});
    // The height follows from the width, so the tile is given a size that its own layout asks for.
    tile->resize(140, tile->heightForWidth(140));
    return tile;
}

TEST(CatalogTileTest, TheFiveStatesDrawAsTheirTableSays)
{
    const QPalette palette = QApplication::palette();
    const QColor accent = SemanticColors::accent(palette);
    const QColor tint14 = SemanticColors::withOpacity(accent, 0.14);
    const QColor quaternary = SemanticColors::quaternary(palette);
    const QColor rest = SemanticColors::withOpacity(SemanticColors::primary(palette), 0.12);
    struct Case {
        const char *name;
        bool selected, focused, hovered;
        QColor fill, border;
        double width;
        LayoutGlyphStyle glyph;
        QFont::Weight weight;
        bool check;
    };
    // Selection outranks hover: a selected tile keeps its accent tint while the pointer is on it.
    // Focus shows in the border, which becomes 2 wide in the accent colour whether or not the tile
    // is selected. Bold title, accented glyph and check mark depend on selection alone.
    const Case cases[] = {
        {"selected, focused", true, true, false, tint14, accent, 2, LayoutGlyphStyle::accented, QFont::DemiBold, true},
        {"selected, not focused", true, false, true, tint14, accent, 1, LayoutGlyphStyle::accented, QFont::DemiBold,
         true},
        {"focused", false, true, true, quaternary, accent, 2, LayoutGlyphStyle::neutral, QFont::Medium, false},
        {"hovered", false, false, true, quaternary, rest, 1, LayoutGlyphStyle::neutral, QFont::Medium, false},
        {"at rest", false, false, false, QColor(Qt::transparent), rest, 1, LayoutGlyphStyle::neutral, QFont::Medium,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto look = CatalogTile::appearance(c.selected, c.focused, c.hovered, InterfaceContrast{}, palette);
        EXPECT_EQ(look.fill, c.fill);
        EXPECT_EQ(look.border, c.border);
        EXPECT_EQ(look.borderWidth, c.width);
        EXPECT_EQ(look.glyphStyle, c.glyph);
        EXPECT_EQ(look.titleWeight, c.weight);
        EXPECT_EQ(look.showsCheckMark, c.check);
    }
    const auto increased = CatalogTile::appearance(false, false, false, {ColorSchemeContrast::increased}, palette);
    // Increased contrast raises the resting border from 0.12 to 0.6 of the primary colour's
    // opacity. The tolerance allows for rounding in the stored alpha.
    EXPECT_NEAR(increased.border.alphaF(), SemanticColors::primary(palette).alphaF() * 0.6, 0.01);
}

TEST(CatalogTileTest, OnlyPlainSpaceAndReturnSelectAndOnlyReturnEdits)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool withEdit;
        int selects, edits;
    };
    // Return edits as well as selects, but without an edit callback it still selects. A modifier
    // turns either key into a different shortcut, which the tile has to leave alone.
    const Case cases[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier, true, 1, 0},
        {"Return", Qt::Key_Return, Qt::NoModifier, true, 1, 1},
        {"Return without edit", Qt::Key_Return, Qt::NoModifier, false, 1, 0},
        {"Super-Space", Qt::Key_Space, Qt::MetaModifier, true, 0, 0},
        {"Control-Space", Qt::Key_Space, Qt::ControlModifier, true, 0, 0},
        {"Shift-Return", Qt::Key_Return, Qt::ShiftModifier, true, 0, 0},
        {"another key", Qt::Key_A, Qt::NoModifier, true, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TileCalls calls;
        auto tile = makeCallTile(calls, c.withEdit);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        // The event goes straight to the tile, so the test needs neither a visible window nor
        // keyboard focus.
        QApplication::sendEvent(tile.get(), &press);
        EXPECT_EQ(calls.selects, c.selects);
        EXPECT_EQ(calls.edits, c.edits);
        // A new QKeyEvent starts out accepted, so the tile has to ignore it explicitly for keys it
        // does not handle.
        EXPECT_EQ(press.isAccepted(), c.selects > 0) << "an ignored press passes on";
        if (c.edits) {
            EXPECT_EQ(calls.order, (QStringList{QStringLiteral("select"), QStringLiteral("edit")}));
        }
    }
}

TEST(CatalogTileTest, ADisabledTileSelectsNothing)
{
    TileCalls calls;
    auto tile = makeCallTile(calls, true);
    // Qt itself drops mouse and key presses for a disabled widget, so neither callback may run.
    tile->setEnabled(false);
    tile->show();
    QTest::mouseClick(tile.get(), Qt::LeftButton);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(tile.get(), &space);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(tile.get(), &enter);
    EXPECT_EQ(calls.selects, 0);
    EXPECT_EQ(calls.edits, 0);

    // The same click now works, which shows that the zeros above came from the disabled state and
    // not from a click that missed the tile.
    tile->setEnabled(true);
    QTest::mouseClick(tile.get(), Qt::LeftButton);
    EXPECT_EQ(calls.selects, 1) << "a click selects";
    EXPECT_EQ(calls.edits, 0) << "a click does not edit";
}

TEST(CatalogTileTest, ContextMenuEditsOnlyWithEdit)
{
    TileCalls calls;
    auto tile = makeCallTile(calls, true);
    // The caller owns the returned menu. It is declared after the tile and is therefore destroyed
    // before it.
    std::unique_ptr<QMenu> menu(tile->makeContextMenu());
    // The assertion ends the test here, because first() must not be called on an empty list.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Edit Shortcut"));
    menu->actions().first()->trigger();
    EXPECT_EQ(calls.order, (QStringList{QStringLiteral("select"), QStringLiteral("edit")}));

    TileCalls none;
    auto plain = makeCallTile(none, false);
    std::unique_ptr<QMenu> empty(plain->makeContextMenu());
    EXPECT_TRUE(empty->actions().isEmpty());
}

TEST(CatalogTileTest, ShortcutLineShowsCapsWhenTheyFitElseOneShrinkingLineOrNoShortcut)
{
    TileCalls calls;
    auto unbound = makeCallTile(calls, true, std::nullopt);
    // The tile is shown before it is measured: Qt holds back the resize event of a hidden widget
    // until it is shown, so later resizes would not take effect at once.
    unbound->show();
    EXPECT_EQ(unbound->shortcutText(), QStringLiteral("No shortcut"));
    EXPECT_FALSE(unbound->showsKeyCaps());
    EXPECT_EQ(unbound->shortcutLabel().text(), QStringLiteral("No shortcut"));
    EXPECT_EQ(AccessibleValue::read(*unbound), QStringLiteral("No shortcut"));

    auto bound = makeCallTile(calls, true);
    bound->show();
    bound->resize(200, bound->heightForWidth(200));
    EXPECT_TRUE(bound->showsKeyCaps());
    EXPECT_TRUE(bound->shortcutLabel().isHidden());
    // The accessible value stays the shortcut text even while caps are drawn in place of the
    // label.
    EXPECT_EQ(AccessibleValue::read(*bound), bound->shortcutText());

    // This is the room the caps need, with the inset on both sides, less 10, so they just fail to
    // fit and the text line takes over.
    const int narrow = int(CatalogTile::inset * 2) + bound->keyCaps()->sizeHint().width() - 10;
    bound->resize(narrow, bound->heightForWidth(narrow));
    EXPECT_FALSE(bound->showsKeyCaps()) << "the caps do not fit";
    EXPECT_FALSE(bound->shortcutLabel().isHidden());
    EXPECT_FALSE(bound->shortcutLabel().wordWrap());
    // The font at this width is the baseline for the 70 % limit checked at width 30.
    const QFont full = bound->shortcutLabel().font();
    bound->resize(30, bound->heightForWidth(30));
    EXPECT_GE(bound->shortcutLabel().font().pointSizeF(), full.pointSizeF() * 0.7 - 0.01)
        << "the text shrinks to 70 % at most";
}

TEST(CatalogTileTest, TitlesReadAsTheirActionsAndLongOnesWrap)
{
    EXPECT_EQ(tilingCatalogTile(WindowTilingArrangement::mainLeft, 3, std::nullopt, false, {}, {}).title,
              QStringLiteral("Main Left"));
    EXPECT_EQ(layoutCatalogTile(WindowAction::centerRightQuarter, std::nullopt, false, {}, {}).title,
              QStringLiteral("Center Right Quarter"));
    CatalogTile tile(layoutCatalogTile(WindowAction::centerRightQuarter, std::nullopt, true, {}, [] {}), usLayout(),
                     InterfaceContrast{});
    EXPECT_TRUE(tile.titleLabel().wordWrap());
    // The long title needs more lines at 60 than at 400, and heightForWidth has to make room for
    // them.
    EXPECT_GT(tile.heightForWidth(60), tile.heightForWidth(400)) << "a narrow tile grows in height";
    EXPECT_EQ(tile.toolTip(), QStringLiteral("Preview Center Right Quarter and edit its shortcut"));
    // The tile was built with its third argument, the selected flag, set to true.
    EXPECT_TRUE(AccessibleValue::readsSelected(tile));
}

} // namespace
} // namespace Vorazar

namespace Vorazar {
namespace {

TEST(CatalogTileTest, HoverEasesInUnlessMotionIsReduced)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        TileCalls calls;
        auto tile = makeCallTile(calls, true);
        tile->setReduceMotion(reduced);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // No event loop runs between this and the checks below, so an animation has no time to
        // advance and the progress is still under 1.0.
        QApplication::sendEvent(tile.get(), &enter);
        EXPECT_TRUE(tile->isHovered());
        // The look changes to the hovered one at once in both modes; only the progress is eased.
        EXPECT_EQ(tile->appearance().fill, SemanticColors::quaternary(tile->palette()));
        if (reduced) {
            EXPECT_EQ(tile->hoverProgress(), 1.0) << "at once";
        } else {
            EXPECT_LT(tile->hoverProgress(), 1.0) << "eased";
            // The animation is found as a child object of the tile. Its duration of 120 is in
            // milliseconds, and it has to end at full progress.
            auto *animation = tile->findChild<QPropertyAnimation *>();
            ASSERT_NE(animation, nullptr);
            EXPECT_EQ(animation->duration(), 120);
            EXPECT_EQ(animation->endValue().toDouble(), 1.0);
        }
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tile.get(), &leave);
        // The hovered state ends with the leave event itself, without waiting for any fade.
        EXPECT_FALSE(tile->isHovered());
    }
}

} // namespace
} // namespace Vorazar
