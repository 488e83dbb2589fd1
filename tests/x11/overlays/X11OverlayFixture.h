#pragma once

#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11OverlayWindows.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Shared/QtScheduler.h"
#include "support/WaitUntil.h"
#include "x11/X11Shown.h"
#include "x11/X11TestDesktop.h"
#include "support/TestPatience.h"

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xtest.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace Vorazar {

// A window of a client of its own that selects button events, and counts those it receives.
class ButtonWatcher {
public:
    ButtonWatcher(X11Connection &connection, Rect root)
        : m_x(connection)
    {
        xcb_connection_t *c = m_x.xcb();
        m_window = xcb_generate_id(c);
        const std::uint32_t values[] = {m_x.screen()->white_pixel, 1,
                                        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_x.root(), std::int16_t(root.minX()),
                          std::int16_t(root.minY()), std::uint16_t(root.width()), std::uint16_t(root.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, m_window);
        m_x.flush();
    }
    ~ButtonWatcher()
    {
        xcb_destroy_window(m_x.xcb(), m_window);
        m_x.flush();
    }

    xcb_window_t window() const { return m_window; }
    // Presses and releases received so far.
    int buttons()
    {
        while (auto event = m_x.pollEvent()) {
            const auto type = event->response_type & 0x7f;
            m_buttons += type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE;
        }
        return m_buttons;
    }

private:
    X11Connection &m_x;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    int m_buttons = 0;
};

// Counts the button presses and releases that Qt's own connection receives for one window: an
// input shield is made on that connection, so this is where a click on it arrives.
class QtConnectionButtons : public QAbstractNativeEventFilter {
public:
    explicit QtConnectionButtons(xcb_window_t window)
        : m_window(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~QtConnectionButtons() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const auto kind = event->response_type & 0x7f;
        if (kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE) {
            if (reinterpret_cast<const xcb_button_press_event_t *>(event)->event == m_window)
                ++(kind == XCB_BUTTON_PRESS ? presses : releases);
        }
        return false;
    }

    int presses = 0;
    int releases = 0;

private:
    xcb_window_t m_window;
};

// Overlay windows on the program's private desktop (see X11OverlayMain.cpp), whose Qt runs on it.
class X11OverlayFixture : public ::testing::Test {
public:
    static inline X11TestDesktop *sharedDesktop = nullptr;

protected:
    void SetUp() override
    {
        ASSERT_NE(sharedDesktop, nullptr);
        auto made = X11Backend::create(desktop().displayName());
        ASSERT_TRUE(made);
        backend = std::move(*made);
        overlays =
            std::make_unique<X11OverlayWindows>(scheduler, backend->displays(), &exclusions, desktop().displayName());
        ASSERT_TRUE(overlays->start());
    }

    void TearDown() override
    {
        panels.clear();
        for (const auto &client : clients)
            (void)desktop().killClient(client);
        overlays.reset();
    }

    X11TestDesktop &desktop() { return *sharedDesktop; }
    X11Connection &x() { return desktop().connection(); }

    // Runs Qt's loop for `duration`: a pause that paces the test's own input, so unlike a wait's
    // bound it is never stretched in slow builds.
    static void runFor(std::chrono::milliseconds duration)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < duration.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Runs Qt's loop until the condition holds or the time is up.
    bool pumpUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        return waitUntil(condition, patient(timeout),
                         [](std::chrono::milliseconds) { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    }

    // The capture platform on the test desktop, leaving out the overlays' own windows.
    bool startCapture()
    {
        capture = std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = desktop().displayName()},
                                                     &exclusions);
        return capture->start();
    }

    X11TestClient xterm(const QString &geometry)
    {
        auto started = desktop().startXterm({QStringLiteral("-geometry"), geometry});
        EXPECT_TRUE(started) << (started ? "" : started.error().toStdString());
        if (!started)
            return {};
        clients.push_back(*started);
        return *started;
    }

    // A panel of the factory showing one colour over its whole frame (Cocoa, which on this
    // single-monitor desktop is the root flipped vertically).
    OverlayPanel &colourPanel(bool interactive, int level, Rect frame, QColor colour)
    {
        auto panel = OverlayPanelFactory::make(*overlays, interactive, level);
        auto *content = new QWidget;
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, colour);
        content->setPalette(palette);
        panel->setContentWidget(content);
        panel->setFrame(frame);
        panels.push_back(std::move(panel));
        return *panels.back();
    }

    Rect cocoa(Rect root) const { return Rect(root.minX(), 900 - root.maxY(), root.width(), root.height()); }

    xcb_window_t activeWindow()
    {
        auto active = x().property32(x().root(), x().ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
        return active && !active->empty() ? active->front() : xcb_window_t(XCB_WINDOW_NONE);
    }
    xcb_window_t focus()
    {
        auto reply = x().reply(xcb_get_input_focus(x().xcb()), xcb_get_input_focus_reply);
        return reply ? (*reply)->focus : xcb_window_t(XCB_WINDOW_NONE);
    }
    bool viewable(xcb_window_t window)
    {
        auto reply = x().reply(xcb_get_window_attributes(x().xcb(), window), xcb_get_window_attributes_reply);
        return reply && (*reply)->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // Whether a window shows anything: viewable, with a bounding shape that is not empty. Our
    // panels stay mapped once shown, hidden by an empty shape.
    bool showing(xcb_window_t window) { return x11WindowShows(x(), window); }
    // Root children, bottom to top.
    std::vector<xcb_window_t> stacking()
    {
        auto reply = x().reply(xcb_query_tree(x().xcb(), x().root()), xcb_query_tree_reply);
        if (!reply)
            return {};
        const xcb_window_t *children = xcb_query_tree_children(reply->get());
        return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(reply->get()));
    }
    // The top-level (frame) holding a client window.
    xcb_window_t frameOf(xcb_window_t window)
    {
        while (true) {
            auto reply = x().reply(xcb_query_tree(x().xcb(), window), xcb_query_tree_reply);
            if (!reply || (*reply)->parent == x().root() || (*reply)->parent == XCB_WINDOW_NONE)
                return window;
            window = (*reply)->parent;
        }
    }
    QRgb rootPixel(int px, int py)
    {
        auto reply = x().reply(xcb_get_image(x().xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x().root(), px, py, 1, 1, ~0u),
                               xcb_get_image_reply);
        if (!reply || xcb_get_image_data_length(reply->get()) < 4)
            return 0;
        const std::uint8_t *d = xcb_get_image_data(reply->get());
        return qRgb(d[2], d[1], d[0]);
    }
    void click(int px, int py)
    {
        xcb_connection_t *c = x().xcb();
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), px, py, 0);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
    }

    QtScheduler scheduler;
    std::unique_ptr<X11Backend> backend;
    Platform::CaptureExclusions exclusions;
    std::unique_ptr<X11OverlayWindows> overlays;
    std::unique_ptr<X11ScreenCapture> capture; // after the exclusions it holds
    std::vector<std::unique_ptr<OverlayPanel>> panels;
    std::vector<X11TestClient> clients;
};

// The same with the backend started and the capture platform on the test desktop.
class X11CaptureFixture : public X11OverlayFixture {
protected:
    void SetUp() override
    {
        X11OverlayFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(backend->start());
        ASSERT_TRUE(startCapture());
    }
};

} // namespace Vorazar
