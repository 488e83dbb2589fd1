#include "Features/Diagnostics/Video/IssueDemoScreenRecorder.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11ScreenStreams.h"
#include "Shared/SerialQueue.h"
#include "x11/X11TestDesktop.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace Vorazar {
namespace {

// What one display's stream delivered: each sample's time and status, and the frames whose
// probe points did not show the expected colour.
class ProbingOutput final : public Platform::ScreenStreamOutput {
public:
    ProbingOutput(QList<QPoint> points, QRgb expected)
        : m_points(std::move(points))
        , m_expected(expected)
    {
    }

    void streamDidOutputSample(Platform::ScreenSample sample) override
    {
        std::lock_guard lock(m_mutex);
        times.append(sample.presentationTime);
        if (sample.status != Platform::ScreenFrameStatus::complete || sample.image.isNull())
            return;
        ++frames;
        for (const QPoint &point : m_points) {
            const QRgb seen = sample.image.pixel(point) & 0xffffff;
            if (seen != (m_expected & 0xffffff)) {
                wrong.append(QStringLiteral("%1: (%2,%3) is #%4")
                                 .arg(sample.presentationTime, 0, 'f', 3)
                                 .arg(point.x())
                                 .arg(point.y())
                                 .arg(seen, 6, 16, QLatin1Char('0')));
                break;
            }
        }
    }
    void streamDidStop(ErrorChain error) override
    {
        std::lock_guard lock(m_mutex);
        stopped = error.description;
    }

    // The longest time between two samples.
    double longestGap()
    {
        std::lock_guard lock(m_mutex);
        double gap = 0;
        for (qsizetype i = 1; i < times.size(); ++i)
            gap = std::max(gap, times[i] - times[i - 1]);
        return gap;
    }

    std::mutex m_mutex;
    QList<double> times;
    int frames = 0;
    QStringList wrong;
    QString stopped;

private:
    QList<QPoint> m_points;
    QRgb m_expected;
};

enum class PanelShape { none, empty };

// A 32-bit override-redirect window over the area, all transparent: without a shape (as a stage
// panel shows under a compositing manager) or hidden by an empty one and left mapped.
xcb_window_t mapArgbPanel(X11Connection &connection, QRect area, PanelShape shape)
{
    xcb_connection_t *c = connection.xcb();
    xcb_visualid_t visual = 0;
    for (auto d = xcb_screen_allowed_depths_iterator(connection.screen()); d.rem && !visual; xcb_depth_next(&d))
        if (d.data->depth == 32)
            if (auto v = xcb_depth_visuals_iterator(d.data); v.rem)
                visual = v.data->visual_id;
    if (!visual)
        return XCB_WINDOW_NONE;
    const xcb_colormap_t colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, connection.root(), visual);
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {0, 0, 1, colormap};
    xcb_create_window(c, 32, window, connection.root(), std::int16_t(area.x()), std::int16_t(area.y()),
                      std::uint16_t(area.width()), std::uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      visual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
                      values);
    if (shape == PanelShape::empty)
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0,
                             nullptr);
    xcb_map_window(c, window);
    xcb_flush(c);
    return window;
}

void turnMainLoop(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// The desktop of scripts/run: two 1280×900 monitors, xcompmgr (which paints a root without a
// wallpaper grey), a tint2 panel along the bottom of each, an xterm on the left one.
TEST(X11ScreenStreamContentTest, everyFrameShowsEachMonitorAsItShowsWhileAWindowMoves)
{
    X11TestDesktop desktop({.screenSize = {2560, 900}});
    ASSERT_TRUE(desktop.start());
    ASSERT_TRUE(desktop.splitIntoTwoMonitors(1280));
    auto compositor = desktop.startCompositor();
    ASSERT_TRUE(compositor) << compositor.error().toStdString();
    auto panel = desktop.startPanel();
    ASSERT_TRUE(panel) << panel.error().toStdString();
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x20+100+100")});
    ASSERT_TRUE(term) << term.error().toStdString();

    // Our stage panels, mapped and transparent: over the right monitor without a shape, over the
    // left one hidden by its shape.
    ASSERT_NE(mapArgbPanel(desktop.connection(), {1280, 0, 1280, 900}, PanelShape::none), XCB_WINDOW_NONE);
    ASSERT_NE(mapArgbPanel(desktop.connection(), {0, 0, 1280, 900}, PanelShape::empty), XCB_WINDOW_NONE);

    X11ScreenCapture capture({.displayName = desktop.displayName()});
    ASSERT_TRUE(capture.start());
    auto content = QCoro::waitFor(capture.shareableContent({}));
    ASSERT_TRUE(content.has_value());
    ASSERT_EQ(content->displays.size(), 2);

    // xcompmgr's grey where nothing covers the root: the right half of each monitor, above the panel.
    const QList<QPoint> points{{700, 20}, {1270, 20}, {1000, 400}, {700, 800}, {1270, 850}};
    const QRgb grey = qRgb(0x80, 0x80, 0x80);
    const auto configuration = IssueDemoScreenRecorder::streamConfiguration(1280, 900);
    X11ScreenStreams streams({.displayName = desktop.displayName()});
    SerialQueue leftQueue(QStringLiteral("test.left")), rightQueue(QStringLiteral("test.right"));
    ProbingOutput left(points, grey), right(points + QList<QPoint>{{20, 20}, {300, 450}}, grey);
    auto leftStream = streams.makeStream(content->displays[0], configuration, left, leftQueue);
    auto rightStream = streams.makeStream(content->displays[1], configuration, right, rightQueue);
    ASSERT_TRUE(leftStream && rightStream);
    ASSERT_TRUE(QCoro::waitFor((*leftStream)->startCapture()).has_value());
    ASSERT_TRUE(QCoro::waitFor((*rightStream)->startCapture()).has_value());

    // The window glides across the left monitor's left half, one step a frame.
    xcb_connection_t *c = desktop.connection().xcb();
    for (int step = 0; step < 36; ++step) {
        const std::uint32_t place[] = {std::uint32_t(100 + step * 8), std::uint32_t(100 + step * 4)};
        xcb_configure_window(c, term->window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        xcb_flush(c);
        turnMainLoop(std::chrono::milliseconds(50));
    }
    turnMainLoop(std::chrono::milliseconds(500));
    ASSERT_TRUE(QCoro::waitFor((*leftStream)->stopCapture()).has_value());
    ASSERT_TRUE(QCoro::waitFor((*rightStream)->stopCapture()).has_value());

    for (ProbingOutput *output : {&left, &right}) {
        std::lock_guard lock(output->m_mutex);
        EXPECT_TRUE(output->stopped.isEmpty()) << output->stopped.toStdString();
        EXPECT_GE(output->frames, 1);
        EXPECT_TRUE(output->wrong.isEmpty())
            << output->frames << " frames, wrong: " << output->wrong.join(QLatin1String("; ")).toStdString();
    }
    // The right monitor does not change: after its first frame its samples are idle.
    EXPECT_LT(right.frames, right.times.size() / 2);
    // A sample every interval; a loaded machine may hold a thread back for a few.
    const double allowedGap = 6 * configuration.minimumFrameInterval;
    EXPECT_LT(left.longestGap(), allowedGap) << left.times.size() << " samples";
    EXPECT_LT(right.longestGap(), allowedGap) << right.times.size() << " samples";
}

} // namespace
} // namespace Vorazar
