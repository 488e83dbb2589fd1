/*
 * Checks how a stage replaces its stills with fresh renders once the real windows have reached
 * their tiles. moving() builds a stage and starts its motion, land() places the windows and begins
 * tracking, and each result arrives in reports. Some tests deliver frames by hand through
 * ScriptedRenderCapture, which fixes their order and position; others run the real render capture
 * on simulated stills with a shared budget. Whether a render is blended in or shown directly is
 * read from the sublayers of the window's proxy.
 */
#include "TilingStageFixture.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerAnimation.h"
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"
#include "support/RecordingPerformanceMonitor.h"
#include "Features/TilingAnimation/WindowTilingProxyRenderCapture.h"

namespace Vorazar {
namespace {

using Stage = WindowTilingOverlayStage;
using Details = QMap<QString, QString>;

// Records what is asked of it; the test delivers the frames.
class ScriptedRenderCapture final : public WindowTilingRenderCapture {
public:
    // The map belongs to the test and is held by reference, so it has to outlive the captures that
    // enter themselves in it.
    explicit ScriptedRenderCapture(QHash<std::uint32_t, ScriptedRenderCapture *> &byWindow)
        : m_byWindow(byWindow)
    {
    }
    ~ScriptedRenderCapture() override
    {
        // Removes its own entries by value, leaving no pointer to a destroyed capture for a test
        // to use.
        m_byWindow.removeIf([this](auto it) { return it.value() == this; });
    }
    void capture(const Platform::ContentFilter &, const Target &target, double, double, std::function<bool()>) override
    {
        // Entered only once a render is asked for, so a window missing from the map means that
        // none was requested.
        m_byWindow.insert(target.windowID, this);
        ++requests;
    }
    void invalidate() override {}
    void stop() override
    {
        // Dropping the callbacks makes a later deliver() do nothing, as it checks onFrame first.
        onFrame = nullptr;
        onFailure = nullptr;
    }
    void deliver(const QImage &image, const Rect &windowFrame)
    {
        // The image is passed on whole, with a rectangle from the origin to its full width and
        // height. windowFrame is given separately, so a test can claim that the window stood
        // elsewhere.
        if (onFrame)
            onFrame(Frame{image, windowFrame, {0, 0, double(image.width()), double(image.height())}, 1});
    }

    int requests = 0;

private:
    QHash<std::uint32_t, ScriptedRenderCapture *> &m_byWindow;
};

class WindowTilingLiveRenderTest : public Testing::TilingStageFixture {
public:
    QHash<std::uint32_t, ScriptedRenderCapture *> captures;
    QList<Details> reports;

    std::shared_ptr<Stage> moving(const QList<Item> &list, double duration,
                                  WindowTilingRenderCaptureFactory factory = {})
    {
        // An empty factory selects the scripted captures; tests of the real ones pass their own.
        if (!factory)
            factory = [this] { return std::make_unique<ScriptedRenderCapture>(captures); };
        auto stage = makeStage(list, {}, std::move(factory));
        stage->show();
        stage->startAnimation(duration);
        std::optional<bool> presented;
        into(stage->waitForPresentation([] { return true; }), &presented);
        // Advances by one sixtieth of a second at a time and stops right after the presentation,
        // so that a test can act while the motion is still running. Running to idle would give up
        // that control.
        while (!presented)
            scheduler.advance(1.0 / 60);
        EXPECT_TRUE(*presented);
        return stage;
    }

    // The real windows stand at their tiles and the stage learns they landed.
    void land(Stage &stage, const QList<Item> &list)
    {
        // Each window is moved before its tracking starts, so a real capture finds it at the tile.
        for (int i = 0; i < list.size(); ++i) {
            windows[i]->setFrame(list[i].destination);
            stage.trackTargetRender(
                list[i].windowID, list[i].destination, [] { return true; }, [this](Details d) { reports << d; });
        }
    }

    static QImage live(const Rect &frame, QColor colour)
    {
        // One pixel per point, filled with a single colour so that one pixel identifies the image.
        QImage image(int(frame.width()), int(frame.height()), QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        return image;
    }

    // While a render is blended in: the render, under the still that fades out.
    static Layer *liveLayer(Stage &stage, std::uint32_t id)
    {
        // Two sublayers mean that a render lies under its still. With any other number both
        // helpers return null, which the tests read as no blend. The returned pointer is owned by
        // the stage's layers.
        const auto &layers = stage.proxyLayer(id)->sublayers();
        return layers.size() == 2 ? layers.front().get() : nullptr;
    }
    static Layer *fadingStill(Stage &stage, std::uint32_t id)
    {
        const auto &layers = stage.proxyLayer(id)->sublayers();
        return layers.size() == 2 ? layers.back().get() : nullptr;
    }
};

TEST_F(WindowTilingLiveRenderTest, TheFirstRendersArePublishedTogether)
{
    QList<Item> list = items();
    // The window still moves but keeps its size, so its still remains valid and no render is
    // requested for it.
    list[2].destination.size = list[2].source.size; // needs no new content
    const auto stage = moving(list, 0.3);
    land(*stage, list);
    ASSERT_TRUE(captures.contains(list[0].windowID) && captures.contains(list[1].windowID));
    EXPECT_FALSE(captures.contains(list[2].windowID));

    captures[list[0].windowID]->deliver(live(list[0].destination, Qt::red), list[0].destination);
    EXPECT_EQ(liveLayer(*stage, list[0].windowID), nullptr); // waits for the other one
    EXPECT_TRUE(reports.isEmpty());
    // The frame is 3 points off the tile and is accepted all the same; the next test has one
    // refused at 5 points. This delivery completes the set, so both renders appear now.
    captures[list[1].windowID]->deliver(live(list[1].destination, Qt::green), list[1].destination.offsetBy(3, 0));

    Layer *first = fadingStill(*stage, list[0].windowID);
    Layer *second = fadingStill(*stage, list[1].windowID);
    ASSERT_TRUE(first && second);
    const LayerAnimation *a = first->animation(QStringLiteral("VorazarRenderBlend"));
    const LayerAnimation *b = second->animation(QStringLiteral("VorazarRenderBlend"));
    ASSERT_TRUE(a && b);
    // A common start keeps the two windows from changing over at different moments.
    EXPECT_EQ(a->timing.beginTime, b->timing.beginTime);
    EXPECT_DOUBLE_EQ(a->timing.duration, 0.035);
    EXPECT_EQ(liveLayer(*stage, list[0].windowID)->model().contents.pixel(1, 1), QColor(Qt::red).rgba());
    EXPECT_EQ(liveLayer(*stage, list[1].windowID)->model().contents.pixel(1, 1), QColor(Qt::green).rgba());
    ASSERT_EQ(reports.size(), 2);
    for (const Details &report : reports) {
        EXPECT_EQ(report.value("result"), "live_started");
        EXPECT_TRUE(report.contains("elapsed_ms"));
    }
    // Counts the third window too, whose still needed no replacement, while only the two rendered
    // windows sent a report.
    EXPECT_EQ(stage->freshRenders().size(), 3);
    stage->close();
}

TEST_F(WindowTilingLiveRenderTest, ALateRenderIsShownWithoutABlend)
{
    QList<Item> list = items(2);
    // Leaves the first window as the only one in need of a render, so its frame has no other to
    // wait for.
    list[1].destination.size = list[1].source.size;
    const auto stage = moving(list, 0.3);
    // Well past the 0.3 s of the motion, which is what makes the coming render late.
    scheduler.advance(0.5); // the motion is over
    land(*stage, list);
    const QImage image = live(list[0].destination, Qt::blue);
    captures[list[0].windowID]->deliver(live(list[0].destination.offsetBy(5, 0), Qt::red),
                                        list[0].destination.offsetBy(5, 0)); // not where it landed
    // The frame 5 points off was dropped without a report, and the capture stays open for the next
    // one.
    EXPECT_TRUE(reports.isEmpty());
    captures[list[0].windowID]->deliver(image, list[0].destination);
    EXPECT_EQ(liveLayer(*stage, list[0].windowID), nullptr);
    // The render took the place of the still's contents in the single existing layer, so its size
    // and colour are found there.
    const LayerProperties &source = stage->proxyLayer(list[0].windowID)->sublayers().front()->model();
    EXPECT_EQ(source.contents.size(), image.size());
    EXPECT_EQ(source.contents.pixel(1, 1), QColor(Qt::blue).rgba());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].value("result"), "live_started");

    // Fresh and not blending: the reveal retires the stage at once.
    [](std::shared_ptr<Stage> s) -> QCoro::Task<> { co_await s->reveal(); }(stage);
    // The clock is not moved after the call, so the stage has to retire within it. The coroutine
    // takes the pointer as a parameter and thereby holds its own share of the stage.
    EXPECT_TRUE(stage->isRevealRetired());
    stage->close();
}

TEST_F(WindowTilingLiveRenderTest, RealCapturesOnTheSharedBudgetEndOnTheLiveFaces)
{
    // The budget and the monitor are declared before the stage so that they are destroyed after
    // it.
    WindowProxyRenderCaptureBudget budget;
    Testing::RecordingPerformanceMonitor monitor;
    const QList<Item> list = items(2);
    const auto stage =
        moving(list, 0.45, WindowTilingProxyRenderCapture::factory({budget, scheduler, coordinator, capture, monitor}));
    land(*stage, list);
    // Stops about 38 ms after the landing. A still takes 10 ms, so one requested at a thirtieth of
    // a second would be 5 ms under way and hold its place in the budget.
    scheduler.advance(1.0 / 30 + 0.005);
    EXPECT_EQ(budget.activeCount(), 2); // one still per window at once, within the budget
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 2);
    for (const Details &report : reports)
        EXPECT_EQ(report.value("result"), "live_started");
    EXPECT_EQ(stage->freshRenders().size(), 2);
    // Finished captures have to give their places back, or later ones would find the budget used
    // up.
    EXPECT_EQ(budget.activeCount(), 0);
    EXPECT_EQ(monitor.activeCaptures, 0);
    EXPECT_EQ(monitor.recordedEvents(), 2); // one finish each
    for (const Item &item : list) {
        // Even after the run to idle the proxy keeps both sublayers, so the render is still found
        // beneath the still.
        Layer *live = liveLayer(*stage, item.windowID);
        ASSERT_NE(live, nullptr);
        // The window's own pixels at its tile's size, at the display's scale.
        const double scale = screen().backingScaleFactor;
        // Points become pixels through the display's scale: a tile of 480 by 875 at a scale of 2
        // would give 960 by 1750.
        EXPECT_EQ(live->model().contents.size(),
                  QSize(int(item.destination.width() * scale), int(item.destination.height() * scale)));
    }
    stage->close();
}

TEST_F(WindowTilingLiveRenderTest, AFailedRealCaptureIsReportedMissed)
{
    WindowProxyRenderCaptureBudget budget;
    Testing::RecordingPerformanceMonitor monitor;
    const QList<Item> list = items(1);
    const auto stage =
        moving(list, 0.45, WindowTilingProxyRenderCapture::factory({budget, scheduler, coordinator, capture, monitor}));
    // Set only after moving(), because the stage needs successful stills to be built. From here on
    // the render captures are the ones that come back without an image.
    capture.setMissingImages(true);
    land(*stage, list);
    scheduler.runUntilIdle();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].value("result"), "capture_missed");
    // A missed render leaves the window out of the fresh ones, and its result is still reported
    // once.
    EXPECT_TRUE(stage->freshRenders().isEmpty());
    stage->close();
}

} // namespace
} // namespace Vorazar
