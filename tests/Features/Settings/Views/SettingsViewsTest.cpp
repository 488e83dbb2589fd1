/*
 * Exercises the building blocks of the settings pages: toggle rows, choice tiles, tuning sliders,
 * scroll targets with their highlight, page status and availability, and the switch. Controls read
 * and write local variables through getter and setter closures, so a test checks the variable to
 * see what was stored. Page state comes from a fake host, whose fields are set before a page is
 * built or before the change signal is sent. A new target scrolls the page a turn of the event
 * loop later, so those tests run processEvents() before looking. Highlights and the switch are
 * checked by grabbing pixels.
 */
#include "Shared/Interface/AccessibleValue.h"
#include "Features/Settings/Views/KeyPress.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsComponents.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsPage.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Settings/Views/StatusIndicator.h"
#include "Features/Settings/Views/TuningSlider.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/SwitchToggle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

namespace Vorazar {
namespace {

// Holds the host's state in public fields. Assigning a field tells nobody: a test that changes one
// under an existing page must call changed.send() for the page to read it again.
class FakeHost : public SettingsPageHost {
public:
    SettingsOperationalStatus status = SettingsOperationalStatus::running;
    bool capturing = false;
    QList<PracticeConfigurationFeature> presented;
    Signal<> changed;

    SettingsOperationalStatus operationalStatus() const override { return status; }
    // Lists the exceptions, so every feature is available until a test inserts it here.
    QSet<ProductFeature> unavailable;
    bool isFeatureAvailable(ProductFeature feature) const override { return !unavailable.contains(feature); }
    bool capturesShortcut() const override { return capturing; }
    // Writes the same flag that tests set directly, so either way capturesShortcut() reports the
    // latest value.
    void setShortcutCaptureActive(bool active) override { capturing = active; }
    void presentConfiguration(PracticeConfigurationFeature feature) override { presented.append(feature); }
    Signal<> &settingsPageHostChanged() override { return changed; }
};

// Fonts are fixed so that measurements do not depend on the machine.
class SettingsViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels, unlike one in points, does not vary with the screen's DPI.
        font.setPixelSize(13);
        QApplication::setFont(font);
    }

    SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    FakeHost host;
};

// Compares each channel with the palette's highlight colour and accepts a difference below 40,
// which leaves room for blending at edges. With an accent red of 100, reds from 61 to 139 pass.
// Alpha is not compared.
bool isAccent(QColor pixel, const QWidget &widget)
{
    const QColor accent = widget.palette().color(QPalette::Highlight);
    return std::abs(pixel.red() - accent.red()) < 40 && std::abs(pixel.green() - accent.green()) < 40
        && std::abs(pixel.blue() - accent.blue()) < 40;
}

TEST_F(SettingsViewsTest, ClickingASwitchLabelFlipsItWithoutTakingFocus)
{
    // Declared before the window because the row's closures hold a reference to it, and so it
    // outlives the row.
    bool value = false;
    QWidget window;
    auto *before = new QPushButton(QStringLiteral("Before"), &window);
    auto *row = new SettingsToggleRow(QStringLiteral("Show previews"),
                                      {[&] { return value; }, [&](bool v) { value = v; }}, environment, &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(row);
    window.resize(400, 100);
    window.show();
    // Focus starts on another widget, so that a click on the label which took it would show.
    before->setFocus();

    QTest::mouseClick(&row->label(), Qt::LeftButton);
    EXPECT_TRUE(value);
    EXPECT_TRUE(row->toggle().isChecked());
    // Asks the window for its focus child, which works even when the window is not the active one,
    // unlike hasFocus().
    EXPECT_EQ(window.focusWidget(), before);
    QTest::mouseClick(&row->label(), Qt::LeftButton);
    EXPECT_FALSE(value);
    EXPECT_EQ(row->label().focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(row->toggle().accessibleName(), QStringLiteral("Show previews"));
}

TEST_F(SettingsViewsTest, ChoiceTilesFollowTheKeyboard)
{
    // The getter reads this variable and the setter replaces it, while writes counts the setter's
    // calls alone. The reset closure assigns the variable without counting.
    QVariant selection = 0;
    int writes = 0;
    QWidget window;
    auto *picker = new SettingsChoicePicker(
        {QStringLiteral("Fallback"), {}, QVariant(0), [&] { selection = 0; }},
        {[&] { return selection; },
         [&](const QVariant &v) {
             selection = v;
             ++writes;
         }},
        {{0, QStringLiteral("Fade"), {}}, {1, QStringLiteral("Slide"), {}}, {2, QStringLiteral("None"), {}}},
        environment, &window);
    (new QVBoxLayout(&window))->addWidget(picker);
    window.resize(500, 200);
    window.show();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_FALSE(picker->resetButton()->isEnabled()) << "the default is selected";

    // Left goes one back in a ring of three: from 0 it reaches 2. Both the selection and the focus
    // move there.
    QTest::keyClick(picker->tile(0), Qt::Key_Left);
    EXPECT_EQ(selection, QVariant(2)) << "Left on the first wraps to the last";
    EXPECT_EQ(window.focusWidget(), picker->tile(2));
    EXPECT_TRUE(picker->resetButton()->isEnabled());
    QTest::keyClick(picker->tile(2), Qt::Key_Right);
    EXPECT_EQ(selection, QVariant(0)) << "Right on the last wraps to the first";
    // Down steps forward just as Right does, from 0 to 1.
    QTest::keyClick(picker->tile(0), Qt::Key_Down);
    EXPECT_EQ(selection, QVariant(1));
    EXPECT_EQ(AccessibleValue::read(*picker->tile(1)), QStringLiteral("Selected"));
    EXPECT_TRUE(AccessibleValue::readsSelected(*picker->tile(1)));
    EXPECT_EQ(AccessibleValue::read(*picker->tile(0)), QStringLiteral("Not selected"));
    EXPECT_FALSE(AccessibleValue::readsSelected(*picker->tile(0)));

    // The keys go to tile 2 while 1 is selected, so either would show if it were handled: a plain
    // Right would wrap to 0 and a plain Space would select 2.
    const int writesBefore = writes;
    QTest::keyClick(picker->tile(2), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(picker->tile(2), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(selection, QVariant(1)) << "modified keys pass on";
    EXPECT_EQ(writes, writesBefore);

    // Return and Space select the tile that receives the key, wherever the selection was: first 2,
    // then 0.
    QTest::keyClick(picker->tile(2), Qt::Key_Return);
    EXPECT_EQ(selection, QVariant(2));
    QTest::keyClick(picker->tile(0), Qt::Key_Space);
    EXPECT_EQ(selection, QVariant(0));

    const int writesBeforeReselect = writes;
    // Focus is moved away first; otherwise tile 0 might hold it already and the check below would
    // prove nothing.
    picker->tile(2)->setFocus();
    QTest::keyClick(picker->tile(0), Qt::Key_Space);
    EXPECT_EQ(writes, writesBeforeReselect) << "re-selecting writes nothing";
    EXPECT_EQ(window.focusWidget(), picker->tile(0)) << "but moves focus";

    picker->setEnabled(false);
    // A handled Right would select 1 here, so a selection still at 0 shows that the key was
    // ignored.
    QTest::keyClick(picker->tile(0), Qt::Key_Right);
    EXPECT_EQ(selection, QVariant(0)) << "a disabled picker ignores keys";
}

TEST_F(SettingsViewsTest, ChoiceTileMinimumWidth)
{
    const QFont font = environment.typography.controlTitle();
    // Empty braces in the third place mean no detail at all. Short titles without details get the
    // floor of 96.
    EXPECT_EQ(
        SettingsChoicePicker::minimumChoiceWidth({{0, QStringLiteral("On"), {}}, {1, QStringLiteral("Off"), {}}}, font),
        96);
    // A default QString is a detail that is present but empty. One such choice among the two is
    // enough to raise the floor from 96 to 160.
    EXPECT_EQ(SettingsChoicePicker::minimumChoiceWidth(
                  {{0, QStringLiteral("On"), QString()}, {1, QStringLiteral("Off"), {}}}, font),
              160)
        << "any detail, even an empty one";
    const QString longTitle = QStringLiteral("A considerably longer title than fits");
    const double width = SettingsChoicePicker::minimumChoiceWidth({{0, longTitle, QString()}}, font);
    // A long title outgrows the floor: its text width is rounded up and 48 is added. An advance of
    // 250.3 would give 251 + 48 = 299.
    EXPECT_EQ(width, std::ceil(QFontMetricsF(font).horizontalAdvance(longTitle)) + 48);
    EXPECT_GT(width, 160);
}

TEST_F(SettingsViewsTest, KeyPressIsPlainIgnoresTheKeypad)
{
    EXPECT_TRUE(KeyPress::isPlain(Qt::NoModifier));
    // Some platforms, macOS among them, set the keypad modifier on ordinary arrow keys, so
    // counting it as a modifier would break arrow navigation there.
    EXPECT_TRUE(KeyPress::isPlain(Qt::KeypadModifier));
    for (const auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        EXPECT_FALSE(KeyPress::isPlain(modifier));
}

// The stored value and the log of previews for one slider. The slider's closures refer to this
// object, so a test declares it before the slider or the slider's parent, and it is destroyed
// after them. That matters because a slider may still store a draft as it goes away.
struct SliderFixture {
    double stored = 8;
    QList<std::optional<double>> previews;
    TuningControl control{QStringLiteral("gap"),
                          QStringLiteral("Window gap"),
                          QString(),
                          NumericSetting::snapGap,
                          {0, 40},
                          QStringLiteral(" pt"),
                          0,
                          1.0,
                          {}};
};

TEST_F(SettingsViewsTest, ADragIsStoredOnlyOnRelease)
{
    SliderFixture f;
    TuningSlider slider(
        f.control, {[&] { return f.stored; }, [&](double v) { f.stored = v; }},
        [&](std::optional<double> v) { f.previews.append(v); }, environment);
    slider.show();
    QSlider &s = slider.slider();
    s.setSliderDown(true);
    s.setSliderPosition(14);
    s.setSliderPosition(20);
    EXPECT_EQ(f.stored, 8) << "nothing stored while dragging";
    // The header already shows the draft, and Reset is on, though the stored value is still 8.
    EXPECT_EQ(slider.header().value(), f.control.formatted(20));
    EXPECT_TRUE(slider.resetButton().isEnabled());
    s.setSliderDown(false);
    EXPECT_EQ(f.stored, 20);
    // Pressing reports the starting value 8, each move reports its position, and release reports
    // nullopt, which tells the preview that the drag is over.
    const QList<std::optional<double>> expected = {8.0, 14.0, 20.0, std::nullopt};
    EXPECT_EQ(f.previews, expected);
    EXPECT_FALSE(slider.draft());
}

// The value stands on the line of the title and of the Reset link: their middles meet.
TEST_F(SettingsViewsTest, ASlidersValueStandsOnTheLineOfItsTitleAndReset)
{
    SliderFixture f;
    TuningSlider slider(f.control, {[&] { return f.stored; }, [&](double v) { f.stored = v; }}, {}, environment);
    // The layout needs a real size before the positions of labels can be compared, so the slider
    // gets a fixed width and its own preferred height.
    slider.resize(600, slider.sizeHint().height());
    slider.show();
    QLabel *title = nullptr;
    QLabel *value = nullptr;
    // The labels are told apart by their text, so this works as long as the title and the
    // formatted value differ.
    for (QLabel *label : slider.header().findChildren<QLabel *>()) {
        if (label->text() == f.control.title)
            title = label;
        else if (label->text() == slider.header().value())
            value = label;
    }
    ASSERT_TRUE(title && value);
    // Brings each widget's middle into the slider's coordinates, since the widgets may have
    // different parents. The checks allow one pixel because the middle of an even height is
    // rounded.
    const auto middle = [&](const QWidget &widget) { return widget.mapTo(&slider, widget.rect().center()).y(); };
    EXPECT_NEAR(middle(*value), middle(*title), 1);
    EXPECT_NEAR(middle(*value), middle(slider.resetButton()), 1);
}

TEST_F(SettingsViewsTest, LeavingMidDragStoresTheDraggedValue)
{
    SliderFixture f;
    QWidget page;
    auto *slider = new TuningSlider(f.control, {[&] { return f.stored; }, [&](double v) { f.stored = v; }}, {},
                                    environment, &page);
    page.show();
    slider->slider().setSliderDown(true);
    slider->slider().setSliderPosition(30);
    // Hiding the page hides the slider in mid-drag, with no release to store the value. The draft
    // of 30 has to be stored on the way out.
    page.hide();
    EXPECT_EQ(f.stored, 30);
}

TEST_F(SettingsViewsTest, ResetDuringADragStoresTheDefaultAndEndsThePreview)
{
    SliderFixture f;
    TuningSlider slider(
        f.control, {[&] { return f.stored; }, [&](double v) { f.stored = v; }},
        [&](std::optional<double> v) { f.previews.append(v); }, environment);
    slider.show();
    slider.slider().setSliderDown(true);
    slider.slider().setSliderPosition(25);
    // Reset is clicked while the slider is still down. The stored value must become the default
    // and not the dragged 25, and the last preview report must be nullopt.
    slider.resetButton().click();
    EXPECT_EQ(f.stored, PreferencesStore::defaultValue(NumericSetting::snapGap));
    EXPECT_EQ(f.previews.last(), std::nullopt);
    EXPECT_FALSE(slider.draft());

    // An outside change ends a draft too.
    slider.slider().setSliderPosition(12);
    ASSERT_TRUE(slider.draft());
    // The stored value changes behind the slider's back. refresh() takes it as newer than the
    // draft at 12, so the draft is dropped and the header shows 3.
    f.stored = 3;
    slider.refresh();
    EXPECT_FALSE(slider.draft());
    EXPECT_EQ(slider.header().value(), f.control.formatted(3));
}

// A page with two anchors far apart in a short window.
struct TargetFixture {
    QWidget *content = new QWidget;
    QWidget *first = new QLabel(QStringLiteral("First"));
    QWidget *second = new QLabel(QStringLiteral("Second"));

    TargetFixture()
    {
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(first);
        // Far more than the 400 pixel window, so the two anchors are not in view together.
        layout->addSpacing(1500);
        layout->addWidget(second);
        // Room below the second anchor. Without it the scroll range would end before that anchor
        // could reach the middle of the viewport.
        layout->addSpacing(1500);
        settingsAnchor(*first, QStringLiteral("First"));
        settingsAnchor(*second, QStringLiteral("Second"));
    }
};

TEST_F(SettingsViewsTest, OnlyTheLastTargetIsCentredATurnLater)
{
    TargetFixture f;
    SettingsPage page(host, environment, {QStringLiteral("Motion")}, f.content);
    page.resize(700, 400);
    page.show();
    QSignalSpy scrolled(&page, &SettingsPage::scrolledToTarget);

    // Both targets are set within one turn, so the second replaces the first before any scrolling
    // is done and the signal comes once, for "Second".
    page.setTarget(QStringLiteral("First"));
    page.setTarget(QStringLiteral("Second"));
    EXPECT_EQ(scrolled.count(), 0) << "not before the turn";
    QCoreApplication::processEvents();
    ASSERT_EQ(scrolled.count(), 1);
    EXPECT_EQ(scrolled.at(0).at(0).toString(), QStringLiteral("Second"));

    QScrollArea *area = page.scrollArea();
    // The middle of the anchor in viewport coordinates, which change with scrolling. It should
    // land at half the viewport's height, give or take a pixel of rounding.
    const int centre = f.second->mapTo(area->viewport(), QPoint(0, f.second->height() / 2)).y();
    EXPECT_NEAR(centre, area->viewport()->height() / 2, 1);

    page.setTarget(QStringLiteral("Second"));
    QCoreApplication::processEvents();
    EXPECT_EQ(scrolled.count(), 1) << "the same target twice scrolls once";

    // Clearing the target leaves the page where it is and emits no signal.
    page.setTarget(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(scrolled.count(), 1);
}

namespace {

// The anchor's frame in the coordinates of `widget`.
QRect frameIn(const QWidget &anchor, const QWidget &widget)
{
    return QRect(widget.mapFromGlobal(anchor.mapToGlobal(QPoint(0, 0))), anchor.size());
}

// The shown border of the anchor's highlight, which frames it from beside it.
QWidget *highlightBorder(const QWidget &anchor)
{
    for (QWidget *border : anchor.window()->findChildren<QWidget *>(QStringLiteral("settingsAnchorBorder"))) {
        if (border->isVisible() && border->geometry().contains(frameIn(anchor, *border->parentWidget())))
            return border;
    }
    return nullptr;
}

} // namespace

TEST_F(SettingsViewsTest, OnlyTheTargetAnchorIsHighlightedAndNothingMoves)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *first = new SettingsGroup(QStringLiteral("Behavior"), environment);
    first->addRow(new QLabel(QStringLiteral("Row one")));
    auto *second = new SettingsGroup(QStringLiteral("Appearance"), environment);
    second->addRow(new QLabel(QStringLiteral("Row two")));
    layout->addWidget(first);
    layout->addWidget(second);
    SettingsPage page(host, environment, {QStringLiteral("Motion")}, content);
    page.resize(700, 600);
    page.show();
    QCoreApplication::processEvents();
    // Taken after the events have run, so that the layout has settled and a later difference can
    // be blamed on the highlight.
    const QRect firstBefore = first->geometry();
    const QRect secondBefore = second->geometry();

    page.setTarget(QStringLiteral("Appearance"));
    QCoreApplication::processEvents();
    EXPECT_EQ(first->geometry(), firstBefore);
    EXPECT_EQ(second->geometry(), secondBefore);
    EXPECT_FALSE(highlightBorder(*first));
    QWidget *border = highlightBorder(*second);
    ASSERT_TRUE(border);

    // From here on `host` is the widget that the border lies in and hides the fixture's member of
    // the same name.
    QWidget &host = *border->parentWidget();
    const QRect framed = border->geometry();
    // Grabs just the border's rectangle, so column 0 and the last column of the image are its left
    // and right edges. The middle row is sampled to stay clear of the corners.
    const QImage target = host.grab(framed).toImage();
    const int y = target.height() / 2;
    EXPECT_TRUE(isAccent(target.pixelColor(0, y), page)) << "left edge of the target";
    EXPECT_TRUE(isAccent(target.pixelColor(target.width() - 1, y), page)) << "right edge of the target";
    EXPECT_FALSE(isAccent(target.pixelColor(target.width() / 2, y), page)) << "only the edge";

    page.setTarget(QStringLiteral("Behavior"));
    QCoreApplication::processEvents();
    // Grabs the same rectangle again: with the target moved to the other group, its left edge must
    // have lost the accent.
    EXPECT_FALSE(isAccent(host.grab(framed).toImage().pixelColor(0, y), page)) << "the highlight moved";
    EXPECT_FALSE(highlightBorder(*second));
    EXPECT_TRUE(highlightBorder(*first));
}

// A row's text starts at the row's own edge: the frame keeps clear of its first letter.
TEST_F(SettingsViewsTest, TheHighlightFramesARowWithRoomBesideItsText)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *group = new SettingsGroup(QStringLiteral("Spacing"), environment);
    auto *row = new QLabel(QStringLiteral("Gap between windows"));
    // Here the anchor is a single row inside the group, not the group itself.
    settingsAnchor(*row, row->text());
    group->addRow(row);
    group->addRow(new QLabel(QStringLiteral("Another row")));
    layout->addWidget(group);
    SettingsPage page(host, environment, {QStringLiteral("Layouts")}, content);
    page.resize(700, 600);
    page.show();
    QCoreApplication::processEvents();
    const QRect before = row->geometry();

    page.setTarget(row->text());
    QCoreApplication::processEvents();
    EXPECT_EQ(row->geometry(), before);
    QWidget *border = highlightBorder(*row);
    ASSERT_TRUE(border);
    QWidget &host = *border->parentWidget();
    // Both rectangles are now in the coordinates of the border's parent, so their edges can be
    // subtracted directly.
    const QRect text = frameIn(*row, host);
    const QRect frame = border->geometry();
    EXPECT_GE(text.left() - frame.left(), 6) << "room on the left";
    EXPECT_GE(frame.right() - text.right(), 6) << "room on the right";
    EXPECT_GE(text.top() - frame.top(), 4) << "room above";
    EXPECT_GE(frame.bottom() - text.bottom(), 4) << "room below";

    // No border pixel down the row's first columns, where its first letter is.
    const QImage shown = host.grab().toImage();
    // Covers three columns over the row's full height, counting the bottom line because
    // QRect::bottom() is inclusive. The assertion stops at the first bad pixel and so avoids a
    // flood of failures.
    for (int x = text.left(); x < text.left() + 3; ++x) {
        for (int y = text.top(); y <= text.bottom(); ++y)
            ASSERT_FALSE(isAccent(shown.pixelColor(x, y), page)) << "border at " << x << "," << y;
    }
    // Shows that the border really was drawn in this image; without it the loop above would pass
    // on a page with no highlight.
    EXPECT_TRUE(isAccent(shown.pixelColor(frame.left(), text.center().y()), page)) << "the frame's left edge";
}

TEST_F(SettingsViewsTest, StatusTextFollowsTheFirstRuleThatHolds)
{
    struct Case {
        bool controlsEnabled;
        bool enabled;
        SettingsOperationalStatus status;
        const char *expected;
    };
    // The order of the rules is unavailable, then off, then the host's status. The second row
    // meets all three conditions and still reads as unavailable; the third is both off and paused
    // and reads "Off".
    const Case cases[] = {
        {false, true, SettingsOperationalStatus::running, "Temporarily unavailable"},
        {false, false, SettingsOperationalStatus::paused, "Temporarily unavailable"},
        {true, false, SettingsOperationalStatus::paused, "Off"},
        {true, true, SettingsOperationalStatus::paused, "Paused"},
        {true, true, SettingsOperationalStatus::setupRequired, "Setup required"},
        {true, true, SettingsOperationalStatus::running, "On"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        // A fresh copy for each row, because the page's binding needs a variable that it can write
        // to.
        bool enabled = c.enabled;
        host.status = c.status;
        SettingsPage page(host, environment,
                          {QStringLiteral("Edge Snap"),
                           QStringLiteral("capsule.portrait"),
                           {},
                           SettingsBinding<bool>{[&] { return enabled; }, [&](bool v) { enabled = v; }},
                           c.controlsEnabled},
                          new QWidget);
        EXPECT_EQ(page.statusText(), QString::fromUtf8(c.expected));
        ASSERT_NE(page.enableSwitch(), nullptr);
        EXPECT_EQ(page.enableSwitch()->isEnabled(), c.controlsEnabled);
    }
}

TEST_F(SettingsViewsTest, TheHostChangeRefreshesThePage)
{
    bool enabled = true;
    auto *content = new QWidget;
    auto *invitation = new PracticeDesktopInvitation(PracticeConfigurationFeature::edgeSnap, host, environment);
    (new QVBoxLayout(content))->addWidget(invitation);
    SettingsPage page(host, environment,
                      {QStringLiteral("Edge Snap"),
                       {},
                       {},
                       SettingsBinding<bool>{[&] { return enabled; }, [&](bool v) { enabled = v; }}},
                      content);
    auto *status = page.findChild<QLabel *>(QString(), Qt::FindChildrenRecursively);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(invitation->button().isEnabled());

    // Both fields change before the one signal, which must reach the page as well as the
    // invitation inside its content.
    host.status = SettingsOperationalStatus::setupRequired;
    host.capturing = true;
    host.changed.send();
    EXPECT_EQ(page.statusText(), QStringLiteral("Setup required"));
    EXPECT_FALSE(invitation->button().isEnabled());
    EXPECT_EQ(invitation->button().toolTip(),
              QStringLiteral("Finish recording a shortcut before opening the practice desktop."));

    host.capturing = false;
    host.changed.send();
    // click() does nothing on a disabled button, so the entry in the list below also proves that
    // the button was enabled again.
    invitation->button().click();
    EXPECT_EQ(host.presented, QList<PracticeConfigurationFeature>{PracticeConfigurationFeature::edgeSnap});
}

// A remote kill switch may turn the page's feature off, and on again, while the page is shown.
TEST_F(SettingsViewsTest, ThePageFollowsItsFeaturesAvailabilityWhileShown)
{
    for (const bool practice : {false, true}) {
        SCOPED_TRACE(practice ? "practice form" : "normal form");
        // The host is shared by both passes, so each begins with every feature available.
        host.unavailable.clear();
        bool enabled = true;
        SettingsPage::Options options{QStringLiteral("Edge Snap"),
                                      {},
                                      {},
                                      SettingsBinding<bool>{[&] { return enabled; }, [&](bool v) { enabled = v; }}};
        // Names the feature whose availability governs this page; the unnamed page at the end
        // shows the contrast.
        options.availability = ProductFeature::edgeSnap;
        if (practice)
            options.practice = PracticeSettingsContext{[](WindowAction) {}, [](bool) {}};
        SettingsPage page(host, environment, options, new QLabel(QStringLiteral("content")));
        // isVisible() is false for a child of a hidden window, so the notice can be checked only
        // on a shown page.
        page.show();
        ASSERT_NE(page.availabilityNotice(), nullptr);
        struct Step {
            bool available;
            bool controlsEnabled;
            const char *status;
        };
        // The binding stays true throughout, so the status returns to "On" by itself once the
        // feature is back.
        const Step steps[] = {{true, true, "On"}, {false, false, "Temporarily unavailable"}, {true, true, "On"}};
        for (const Step &step : steps) {
            SCOPED_TRACE(step.status);
            if (step.available)
                host.unavailable.remove(ProductFeature::edgeSnap);
            else
                host.unavailable.insert(ProductFeature::edgeSnap);
            host.changed.send();
            EXPECT_EQ(page.controlsEnabled(), step.controlsEnabled);
            EXPECT_EQ(page.statusText(), QString::fromUtf8(step.status));
            ASSERT_NE(page.enableSwitch(), nullptr);
            EXPECT_EQ(page.enableSwitch()->isEnabled(), step.controlsEnabled);
            // The notice exists from the start and is merely shown or hidden, which is why its
            // pointer is checked once before the steps.
            EXPECT_EQ(page.availabilityNotice()->isVisible(), !step.available);
        }
    }

    // A page that names no feature is not governed by any switch.
    SettingsPage other(host, environment, {QStringLiteral("Edge Snap"), {}, {}, {}, true, nullptr}, new QWidget);
    // The same feature is switched off for a page of the same title: what counts is the
    // availability option, not the title.
    host.unavailable.insert(ProductFeature::edgeSnap);
    host.changed.send();
    EXPECT_TRUE(other.controlsEnabled());
    EXPECT_EQ(other.availabilityNotice(), nullptr);
}

TEST_F(SettingsViewsTest, AvailabilityNoticeAndStatusIndicatorReadAsOneElement)
{
    FeatureAvailabilityNotice notice(environment);
    // The title and the explanation are joined into one name, so a screen reader speaks them
    // together.
    EXPECT_TRUE(notice.accessibleName().startsWith(QStringLiteral("Temporarily unavailable, Your settings are saved")));
    StatusIndicator indicator(SettingsOperationalStatus::running, false);
    EXPECT_EQ(indicator.accessibleName(), QStringLiteral("Status: Running"));
    EXPECT_EQ(indicator.findChild<QLabel *>(), nullptr) << "no title shown";
}

TEST_F(SettingsViewsTest, TheSwitchIsAccentOnlyWhileOn)
{
    SwitchToggle toggle;
    toggle.resize(toggle.sizeHint());
    toggle.setChecked(true);
    // A point on the track beside the knob.
    const QPoint track(8, toggle.height() / 2);
    EXPECT_TRUE(isAccent(toggle.grab().toImage().pixelColor(track), toggle));
    toggle.setChecked(false);
    // Once off, the bare track is at the other end. Both ends are sampled, so accent left on
    // either side would be caught.
    EXPECT_FALSE(isAccent(toggle.grab().toImage().pixelColor(QPoint(toggle.width() - 8, toggle.height() / 2)), toggle));
    EXPECT_FALSE(isAccent(toggle.grab().toImage().pixelColor(track), toggle));
}

} // namespace
} // namespace Vorazar
