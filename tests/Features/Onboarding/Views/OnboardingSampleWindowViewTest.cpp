/*
 * Drives a sample window with mouse events and checks what it reports, how it looks and what it
 * tells accessibility clients, then checks the sample content tables and symbol drawings. The
 * fixture places the window on a larger stage and records its three callbacks, so a test sends
 * input and then reads the lists and the counter. Input goes either through the stage's native
 * window, which includes finding the widget under the pointer, or straight to the sample window
 * when fractions of a point matter. Drag points are expected in stage coordinates, which are the
 * window's local ones plus (100, 50).
 */
#include "Features/Onboarding/OnboardingFlow.h"
#include "Features/Onboarding/Views/OnboardingSampleContent.h"
#include "Features/Onboarding/Views/OnboardingSampleWindowView.h"
#include "Features/Onboarding/Views/OnboardingStageCoordinateSpace.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// A stage of 1200 × 900 holding one sample window at (100, 50), 600 × 400.
struct SampleWindowStage {
    QWidget stage;
    // Owned by the stage as its child widget, so it goes when the stage goes.
    OnboardingSampleWindowView *window = nullptr;
    // Location and start of each reported drag change, in the order they came.
    QList<std::pair<QPointF, QPointF>> changes;
    QList<QPointF> ends;
    int activations = 0;

    explicit SampleWindowStage(OnboardingSampleApp app = OnboardingSampleApp::notes, bool withCallbacks = true)
    {
        stage.setObjectName(QLatin1String(onboardingStageCoordinateSpace));
        stage.resize(1200, 900);
        window = new OnboardingSampleWindowView(app, true, &stage);
        window->setGeometry(100, 50, 600, 400);
        if (withCallbacks) {
            window->onDragChanged = [this](QPointF location, QPointF start) { changes.append({location, start}); };
            window->onDragEnded = [this](QPointF location) { ends.append(location); };
            window->onActivate = [this] { ++activations; };
        }
        // The tests send input through windowHandle(), which needs the native window, so the stage
        // is shown and exposed before the constructor returns.
        stage.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&stage));
    }

    // Delivered straight to the window, at a fractional local position.
    void send(QEvent::Type type, QPointF local, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        // Built by hand because the QTest mouse calls on a window take whole points. The buttons
        // argument is the state after the event, so a release passes Qt::NoButton.
        QMouseEvent event(type, local, window->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(window, &event);
    }
};

} // namespace

TEST(OnboardingSampleWindowViewTest, WithoutCallbacksDragsAndClicksDoNothing)
{
    SampleWindowStage fixture(OnboardingSampleApp::mail, false);
    // Local (200, 10), in the title bar, then a click on the content: either would reach a
    // callback if one were set. The window stays put because moving it is left to the drag
    // callback's owner.
    QTest::mousePress(fixture.stage.windowHandle(), Qt::LeftButton, {}, QPoint(300, 60));
    QTest::mouseMove(fixture.stage.windowHandle(), QPoint(400, 160));
    QTest::mouseRelease(fixture.stage.windowHandle(), Qt::LeftButton, {}, QPoint(400, 160));
    QTest::mouseClick(fixture.stage.windowHandle(), Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(fixture.window->pos(), QPoint(100, 50));
}

TEST(OnboardingSampleWindowViewTest, ADragStartsAtOnePointAndAClickActivatesOnce)
{
    SampleWindowStage fixture;
    fixture.send(QEvent::MouseButtonPress, {200, 19});
    // Moves 0.6 across and 0.4 down, a distance of about 0.72, which is still below the threshold.
    fixture.send(QEvent::MouseMove, {200.6, 19.4});
    EXPECT_TRUE(fixture.changes.isEmpty()) << "under 1 point";
    fixture.send(QEvent::MouseButtonRelease, {200.6, 19.4}, Qt::NoButton);
    EXPECT_TRUE(fixture.ends.isEmpty());
    EXPECT_EQ(fixture.activations, 1) << "a press that never became a drag is a click";

    fixture.send(QEvent::MouseButtonPress, {200, 19});
    // Exactly 1 point already counts as a drag, so the threshold is inclusive.
    fixture.send(QEvent::MouseMove, {201, 19});
    ASSERT_EQ(fixture.changes.size(), 1);
    // Local (201, 19) and (200, 19) plus the window's position (100, 50).
    EXPECT_EQ(fixture.changes[0], std::pair(QPointF(301, 69), QPointF(300, 69)));
    fixture.send(QEvent::MouseButtonRelease, {201, 19}, Qt::NoButton);
    EXPECT_EQ(fixture.ends, QList<QPointF>{QPointF(301, 69)});
    EXPECT_EQ(fixture.activations, 1) << "a drag is no click";

    // One activation is on record, and a click on each part adds one, which gives 3.
    for (QPoint point : {QPoint(400, 60), QPoint(400, 300)}) { // title bar, then content
        QTest::mouseClick(fixture.stage.windowHandle(), Qt::LeftButton, {}, point);
    }
    EXPECT_EQ(fixture.activations, 3);
}

TEST(OnboardingSampleWindowViewTest, ADragFromTheContentReportsNothing)
{
    SampleWindowStage fixture;
    // Local (200, 250) is in the content. A press there can't begin a drag, and moving so far
    // before the release also keeps it from counting as a click.
    QTest::mousePress(fixture.stage.windowHandle(), Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(fixture.stage.windowHandle(), QPoint(500, 400));
    QTest::mouseRelease(fixture.stage.windowHandle(), Qt::LeftButton, {}, QPoint(500, 400));
    EXPECT_TRUE(fixture.changes.isEmpty());
    EXPECT_TRUE(fixture.ends.isEmpty());
    EXPECT_EQ(fixture.activations, 0);
}

TEST(OnboardingSampleWindowViewTest, DragLocationsAreStagePointsWhileTheStageMovesTheWindow)
{
    SampleWindowStage fixture;
    // The stage follows the pointer, as the practice desktop does.
    fixture.window->onDragChanged = [&](QPointF location, QPointF start) {
        fixture.changes.append({location, start});
        // Moves from the original position by the whole distance, not step by step, so rounding
        // can't add up. The window shifts between events, so a start point measured again from its
        // current position would drift.
        fixture.window->move(QPoint(100, 50) + (location - start).toPoint());
    };
    const QPoint start(400, 69);
    QTest::mousePress(fixture.stage.windowHandle(), Qt::LeftButton, {}, start);
    const QList<QPoint> path{{450, 100}, {520, 160}, {1150, 880}}; // the last beyond the window's old frame
    // Each move must report its own stage point together with the unchanged start of the press.
    for (QPoint point : path)
        QTest::mouseMove(fixture.stage.windowHandle(), point);
    QTest::mouseRelease(fixture.stage.windowHandle(), Qt::LeftButton, {}, QPoint(1150, 880));

    ASSERT_EQ(fixture.changes.size(), path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fixture.changes[i].first, QPointF(path[i]));
        EXPECT_EQ(fixture.changes[i].second, QPointF(start));
    }
    EXPECT_EQ(fixture.ends, QList<QPointF>{QPointF(1150, 880)});
    // The pointer went (1150 - 400, 880 - 69) = (750, 811), added to (100, 50).
    EXPECT_EQ(fixture.window->pos(), QPoint(850, 861));
}

TEST(OnboardingSampleWindowViewTest, ActiveAndInactiveChrome)
{
    SampleWindowStage fixture;
    // Inactive dots take a 50 % text color at 0.35, so their alpha is 0.35 × 0.5 = 0.175.
    const struct {
        bool active;
        bool coloredDots;
        double dotOpacity;
        double borderOpacity;
        double shadowOpacity;
        double shadowRadius;
    } cases[] = {
        {true, true, 0.9, 0.22, 0.38, 28}, {false, false, 0.35 * 0.5, 0.10, 0.20, 14}, // secondary is the text at 50 %
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.active);
        // Both cases run on one window, so the second also shows that the chrome and shadow follow
        // a change from active to inactive.
        fixture.window->setActive(c.active);
        const OnboardingSampleWindowChrome chrome = fixture.window->chrome();
        ASSERT_EQ(chrome.dots.size(), 3);
        for (const QColor &dot : chrome.dots)
            EXPECT_NEAR(dot.alphaF(), c.dotOpacity, 0.01);
        // Active dots differ in color, while inactive ones share one, so comparing the first with
        // the third tells the two states apart.
        EXPECT_EQ(chrome.dots[0] != chrome.dots[2], c.coloredDots);
        EXPECT_NEAR(chrome.border.alphaF(), c.borderOpacity, 0.01);
        // rgb() ignores the alpha, which the line above has checked.
        EXPECT_EQ(chrome.border.rgb(), QColor(Qt::white).rgb());

        const auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(fixture.window->graphicsEffect());
        ASSERT_TRUE(effect);
        EXPECT_NEAR(effect->color().alphaF(), c.shadowOpacity, 0.01);
        EXPECT_EQ(effect->blurRadius(), c.shadowRadius);
        EXPECT_EQ(effect->offset(), QPointF(0, 12));

        // The first dot as drawn: red only while active.
        const QImage image = fixture.window->grab().toImage();
        // The grabbed image is in device pixels, so the point is scaled by its ratio; otherwise a
        // high-density screen would read a spot outside the dot.
        const QColor drawn = image.pixelColor(QPoint(20, 19) * image.devicePixelRatio());
        // Red has to lead green by more than 60, which a gray dot can't do.
        EXPECT_EQ(drawn.red() > drawn.green() + 60, c.coloredDots) << drawn.name().toStdString();
    }
}

TEST(OnboardingSampleWindowViewTest, AccessibilityNamesTheWindowAndMakesItsTitleBarAHeader)
{
    SampleWindowStage fixture;
    EXPECT_EQ(fixture.window->accessibleName(), QStringLiteral("Notes practice window"));
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(fixture.window->titleBar());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->role(), QAccessible::Heading);
    EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Notes"));

    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(fixture.window);
    ASSERT_TRUE(window);
    // Collected in child order, so the comparison covers the reading order as well as the words.
    // Children with other roles are left out.
    QStringList texts;
    for (int i = 0; i < window->childCount(); ++i) {
        if (window->child(i)->role() == QAccessible::StaticText)
            texts.append(window->child(i)->text(QAccessible::Name));
    }
    EXPECT_EQ(texts, OnboardingSampleContent::texts(OnboardingSampleApp::notes));
    EXPECT_TRUE(texts.contains(QStringLiteral("Book a long lunch")));
}

TEST(OnboardingSampleWindowViewTest, SampleContentTables)
{
    EXPECT_TRUE(OnboardingSampleContent::textLineInsets(0).isEmpty());
    // The insets repeat after five lines and fit i × 56 modulo 140: 3 × 56 = 168 gives 28, 4 × 56
    // = 224 gives 84, and 5 × 56 = 280 is back at 0.
    EXPECT_EQ(OnboardingSampleContent::textLineInsets(5), (QList<double>{0, 56, 112, 28, 84}));
    EXPECT_EQ(OnboardingSampleContent::textLineInsets(7).mid(5), (QList<double>{0, 56}));

    const auto tracks = OnboardingSampleContent::tracks();
    ASSERT_EQ(tracks.size(), 6);
    for (qsizetype i = 0; i < tracks.size(); ++i)
        EXPECT_EQ(tracks[i].highlighted, i == 2) << i;
    EXPECT_EQ(tracks[2].name, QStringLiteral("Half and Half"));
    EXPECT_EQ(tracks[0].duration, QStringLiteral("3:12"));
    EXPECT_EQ(tracks[5].duration, QStringLiteral("3:47"));

    const auto messages = OnboardingSampleContent::messages();
    ASSERT_EQ(messages.size(), 5);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // The first two messages are unread, but the highlight is on the first alone.
        EXPECT_EQ(messages[i].unread, i < 2) << i;
        EXPECT_EQ(messages[i].highlighted, i == 0) << i;
    }
    EXPECT_EQ(messages[2].time, QStringLiteral("Yesterday"));
    // The .invalid top-level domain is reserved and never resolves, so the sample address can't
    // belong to a real site.
    EXPECT_TRUE(OnboardingSampleContent::browserAddress().endsWith(QStringLiteral(".invalid")));
}

TEST(OnboardingSampleWindowViewTest, EverySymbolTheSampleViewsNameHasADrawing)
{
    // Kept by hand: a symbol newly used in a sample view has to be added here to be checked.
    const char *const names[] = {"safari",       "note.text",     "music.note",    "envelope",
                                 "chevron.left", "chevron.right", "lock.fill",     "checkmark.circle.fill",
                                 "circle",       "waveform",      "backward.fill", "pause.circle.fill",
                                 "forward.fill"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SymbolGlyph::hasDrawing(QString::fromLatin1(name)));
        const QImage drawn = SymbolGlyph::draw(QString::fromLatin1(name), 32, Qt::black).toImage();
        // An unknown name still yields a picture, the question mark. Comparing against it shows
        // that the drawing itself exists, whatever hasDrawing answers.
        const QImage unknown = SymbolGlyph::draw(QStringLiteral("no.such.symbol"), 32, Qt::black).toImage();
        EXPECT_NE(drawn, unknown) << "not the question mark";
    }
}

TEST(OnboardingSampleWindowViewTest, EveryChapterAndGestureSymbolOfTheStageHasADrawing)
{
    QStringList names = {QStringLiteral("checkmark"),
                         QStringLiteral("display"),
                         QStringLiteral("arrow.uturn.forward"),
                         QStringLiteral("arrow.left.and.right"),
                         QStringLiteral("arrow.down.right"),
                         QStringLiteral("option"),
                         QStringLiteral("arrow.up")};
    // A step added to allOnboardingSteps is covered without a change here; the fixed names above
    // are not tied to a step.
    for (const OnboardingStep step : allOnboardingSteps)
        names.append(systemImage(step));
    // Same size and color as the drawings below, so a difference can come from the shape alone.
    const QImage unknown = SymbolGlyph::draw(QStringLiteral("no.such.symbol"), 32, Qt::black).toImage();
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(SymbolGlyph::hasDrawing(name));
        EXPECT_NE(SymbolGlyph::draw(name, 32, Qt::black).toImage(), unknown) << "not the question mark";
    }
}
