/*
 * Tests the row of keycaps and the small title and completion screens. The keycap tests set what
 * is held, lit or mistaken, advance a virtual scheduler past the animation and read back each
 * cap's state and rectangle. The layout is simulated, so key names can change during a test. The
 * chapter screens are built directly from a step or lesson and checked for their texts, symbols
 * and optional parts.
 */
#include "Features/Onboarding/Views/OnboardingChapterScreens.h"
#include "Features/Onboarding/Views/OnboardingKeycaps.h"
#include "Platform/ModifierFlags.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Shared/VirtualScheduler.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

const ShortcutDefinition keycapsControlOptionLeft{123, ModifierFlag::control | ModifierFlag::option};

// Control-Option-Left drawn at rest.
struct KeycapsRow {
    // The scheduler and the layout come before the caps because the caps are constructed with
    // them; they are also destroyed after them.
    VirtualScheduler scheduler;
    SimKeyboardLayout layout;
    OnboardingKeycaps caps{scheduler, layout, keycapsControlOptionLeft};

    // Larger than the ideal size, which leaves room around the row for the shake and for a ring
    // drawn 6 points outside it.
    KeycapsRow() { caps.resize(caps.sizeHint() + QSize(40, 20)); }
};

} // namespace

TEST(OnboardingKeycapsTest, ModifierCapsComeFirstAndTheFlagsSayWhichIsHeld)
{
    KeycapsRow row;
    ASSERT_EQ(row.caps.tokens().size(), 3);
    EXPECT_EQ(row.caps.tokens().mid(0, 2), (QStringList{"Ctrl", "Alt"}));
    EXPECT_EQ(row.caps.accessibleName(), "Press Ctrl+Alt+" + row.caps.tokens()[2]);
    const QRectF restingFirst = row.caps.capRect(0);

    // Caps Lock has no cap in this row and must not disturb the match for Control. A lit cap rests
    // 2 points lower, as if pressed, while its unlit neighbour stays where it was.
    row.caps.setHeld(ModifierFlag::control | ModifierFlag::capsLock);
    EXPECT_TRUE(row.caps.isAnimating());
    row.scheduler.advance(1);
    EXPECT_TRUE(row.caps.isCapLit(0));
    EXPECT_FALSE(row.caps.isCapLit(1));
    EXPECT_FALSE(row.caps.isCapLit(2));
    EXPECT_NEAR(row.caps.capRect(0).top(), restingFirst.top() + 2, 1e-6);
    EXPECT_EQ(row.caps.capRect(1).top(), restingFirst.top());

    // Both modifiers of the shortcut are held, yet the key cap stays dark: modifier flags say
    // nothing about the key itself. setAllLit() is what lights it.
    row.caps.setHeld(ModifierFlag::control | ModifierFlag::option | ModifierFlag::command);
    row.scheduler.advance(1);
    EXPECT_FALSE(row.caps.isCapLit(2)) << "the key lights only when every cap does";
    row.caps.setAllLit(true);
    row.scheduler.advance(1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(row.caps.isCapLit(i)) << i;
}

TEST(OnboardingKeycapsTest, OtherModifierBitsHaveNoCap)
{
    KeycapsRow row;
    // On macOS, events from arrow keys carry the numeric pad and function bits, so a shortcut can
    // contain them. Two tokens remain: Option and the key.
    row.caps.setShortcut({123, ModifierFlag::option | ModifierFlag::numericPad | ModifierFlag::function});
    EXPECT_EQ(row.caps.tokens().size(), 2);
    row.caps.setHeld(ModifierFlag::option);
    row.scheduler.advance(1);
    EXPECT_TRUE(row.caps.isCapLit(0));
    EXPECT_FALSE(row.caps.isCapLit(1));
}

TEST(OnboardingKeycapsTest, AWrongPressShakesTheRowInsideARing)
{
    // Both settings run through the same steps. The ring has to appear either way, since it is the
    // one sign of a mistake left when the shake is turned off.
    for (bool reduceMotion : {false, true}) {
        KeycapsRow row;
        row.caps.setReduceMotion(reduceMotion);
        const QRectF resting = row.caps.capRect(0);
        EXPECT_EQ(row.caps.ringOpacity(), 0);

        row.caps.setMistakeCount(1);
        row.scheduler.advance(0.03);
        EXPECT_GT(row.caps.ringOpacity(), 0) << reduceMotion;
        EXPECT_EQ(row.caps.shakeOffset() != 0, !reduceMotion);
        EXPECT_EQ(row.caps.capRect(0).left() != resting.left(), !reduceMotion);
        row.scheduler.advance(0.1);
        // 0.13 s after the mistake the ring is at 0.85. By 1.13 s it is gone and the caps are back
        // exactly at their resting place.
        EXPECT_NEAR(row.caps.ringOpacity(), 0.85, 1e-9);

        row.scheduler.advance(1);
        EXPECT_FALSE(row.caps.isAnimating());
        EXPECT_EQ(row.caps.ringOpacity(), 0);
        EXPECT_EQ(row.caps.capRect(0), resting);
    }
}

TEST(OnboardingKeycapsTest, UnderReducedMotionCapsLightAtOnce)
{
    KeycapsRow row;
    row.caps.setReduceMotion(true);
    const double top = row.caps.capRect(0).top();
    row.caps.setHeld(ModifierFlag::control);
    // No time is advanced: the cap must already be at its lit position when setHeld() returns.
    EXPECT_FALSE(row.caps.isAnimating());
    EXPECT_EQ(row.caps.capRect(0).top(), top + 2);
}

TEST(OnboardingKeycapsTest, TheRowFollowsTheKeyboardLayout)
{
    KeycapsRow row;
    row.caps.setShortcut({6, ModifierFlag::command}); // Z on a US layout, Y on a German one
    const QString before = row.caps.tokens().last();
    // The shortcut is not set again, so the row has to notice the layout change by itself and
    // rename the key. The modifier's name does not depend on the layout.
    row.layout.setLayout(SimKeyboardLayout::Layout::german);
    EXPECT_NE(row.caps.tokens().last(), before);
    EXPECT_EQ(row.caps.tokens().first(), "Super");
}

TEST(OnboardingKeycapsTest, RendersCapsAndRing)
{
    KeycapsRow row;
    row.caps.setMistakeCount(2);
    // Rendered 0.1 s after the mistake, while the ring is still visible; after the animation there
    // would be no ring to sample.
    row.scheduler.advance(0.1);
    QImage image(row.caps.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    row.caps.render(&image);
    const QPoint inside = row.caps.capRect(1).center().toPoint();
    EXPECT_GT(qAlpha(image.pixel(inside)), 0);
    const QRectF ring = row.caps.rowRect().adjusted(-6, -6, 6, 6);
    // Samples one pixel below the ring's top edge, halfway along it, to land on the line.
    // Comparing red with blue checks for a warm colour without fixing the exact shade or opacity.
    const QColor ringPixel = image.pixelColor(QPoint(int(ring.center().x()), int(ring.top()) + 1));
    EXPECT_GT(ringPixel.red(), ringPixel.blue());
}

TEST(OnboardingChapterScreensTest, ChapterTitle)
{
    OnboardingChapterTitle title(OnboardingLesson::snapIsland, OnboardingStep::snapIsland);
    EXPECT_EQ(title.titleLabel()->text(), "Drag up. Pick a layout.");
    EXPECT_EQ(title.chapterLabel()->text(), "Snap Island");
    EXPECT_EQ(title.chapterLabel()->symbol(), "rectangle.3.group");
}

TEST(OnboardingChapterScreensTest, LessonCompleteNamesWhatComesNext)
{
    // With no next step the card leaves out both the divider and the label, so code that reads
    // nextLabel() has to allow for null.
    OnboardingLessonComplete last(OnboardingStep::displays, std::nullopt);
    EXPECT_EQ(last.headlineLabel()->text(), "Lesson complete");
    EXPECT_EQ(last.chapterLabel()->text(), "Displays");
    EXPECT_EQ(last.divider(), nullptr);
    EXPECT_EQ(last.nextLabel(), nullptr);

    OnboardingLessonComplete beforeFinale(OnboardingStep::tiling, OnboardingStep::finale);
    ASSERT_NE(beforeFinale.nextLabel(), nullptr);
    EXPECT_NE(beforeFinale.divider(), nullptr);
    // The finale is announced by a text of its own, whereas an ordinary step, such as the switcher
    // below, is announced by its name.
    EXPECT_EQ(beforeFinale.nextLabel()->text(), "Your desktop");
    EXPECT_EQ(beforeFinale.nextLabel()->symbol(), "checkmark.seal");

    OnboardingLessonComplete middle(OnboardingStep::keyboard, OnboardingStep::switcher);
    EXPECT_EQ(middle.nextLabel()->text(), "Switcher");
    EXPECT_EQ(middle.width(), OnboardingLessonComplete::cardWidth);
}
