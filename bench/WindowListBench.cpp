// Listing 200 windows the way the window inventory does: one window-server list read, then
// one accessibility batch of the six listing attributes per window. Reported per window.

#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Platform/Accessibility.h"
#include "Platform/AXNames.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/WindowServer.h"
#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11Elements.h"
#include "Platform/X11/X11WindowServer.h"
#include "x11/X11TestDesktop.h"

#include <benchmark/benchmark.h>

using namespace Vorazar;

namespace {

// Must stay a multiple of 10: simListing() builds windowCount / 10 applications of 10 windows
// each. 200 gives 20 applications and 200 windows; 205 would still give 200, and listOnce() would
// reject the list.
constexpr int windowCount = 200;

const QStringList listingNames{Platform::AXName::role,      Platform::AXName::subrole,  Platform::AXName::title,
                               Platform::AXName::minimized, Platform::AXName::position, Platform::AXName::size};

// One listing: the window-server list, then a batch per listed window.
template <typename ElementOf>
void listOnce(Platform::WindowServer &server, Platform::Accessibility &accessibility, ElementOf elementOf,
              benchmark::State &state)
{
    // Read anew in each call, so the cost of the window-server list is part of the measured time.
    const auto entries =
        CGWindowListEntry::applicationWindows(server, Platform::WindowListOption::excludeDesktopElements, 0);
    // The callers report windowCount items per iteration whatever was listed; a list of 150
    // windows would still count as 200 and look faster than it is.
    if (entries.size() != windowCount) {
        state.SkipWithError("the window list does not hold every window");
        return;
    }
    for (const CGWindowListEntry &entry : entries) {
        const auto batch = accessibility.copyMultipleAttributeValues(elementOf(entry), listingNames);
        // Keeps the compiler from dropping a batch whose result nothing else reads.
        benchmark::DoNotOptimize(batch);
    }
}

void simListing(benchmark::State &state)
{
    SimDesktop desktop;
    // Filled during setup, so the timed part pays for one hash lookup per window and not for
    // finding the element.
    QHash<std::uint32_t, Platform::AXElement> elements;
    for (int a = 0; a < windowCount / 10; ++a) {
        auto &app = desktop.addApplication(QStringLiteral("com.example.app%1").arg(a));
        for (int w = 0; w < 10; ++w) {
            auto &window = app.addWindow(
                {.title = QStringLiteral("Window %1").arg(w), .frame = {double(20 * w), double(10 * a), 640, 480}});
            // Keyed by the number that entry.id is looked up with below; an id without a key would
            // yield a default-constructed element.
            elements.insert(window.windowNumber(), static_cast<SimElement &>(window).handle());
        }
    }
    for (auto _ : state)
        listOnce(
            desktop.windowServer(), desktop.accessibility(),
            [&](const CGWindowListEntry &entry) { return elements.value(entry.id); }, state);
    state.SetItemsProcessed(state.iterations() * windowCount);
}
BENCHMARK(simListing)->Unit(benchmark::kMicrosecond);

// A private Xvfb with openbox and 200 managed windows of this process.
void x11Listing(benchmark::State &state)
{
    X11TestDesktop desktop;
    if (auto started = desktop.start(); !started) {
        state.SkipWithError(started.error().toStdString().c_str());
        return;
    }
    X11Connection &c = desktop.connection();
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < windowCount; ++i) {
        const xcb_window_t window = xcb_generate_id(c.xcb());
        // A child of the root, so the window manager takes it over. x starts again after 100
        // windows: i = 130 gives x = 150 and y = 390.
        xcb_create_window(c.xcb(), XCB_COPY_FROM_PARENT, window, c.root(), int16_t(5 * (i % 100)), int16_t(3 * i), 300,
                          200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray title = QStringLiteral("Window %1").arg(i).toUtf8();
        xcb_change_property(c.xcb(), XCB_PROP_MODE_REPLACE, window, c.ewmh()->_NET_WM_NAME, c.ewmh()->UTF8_STRING, 8,
                            uint32_t(title.size()), title.constData());
        xcb_map_window(c.xcb(), window);
        windows.push_back(window);
    }
    // xcb queues requests; this sends what is still queued before the wait begins.
    c.flush();
    // The window manager lists the windows it manages in this root property, so timing starts once
    // all 200 have been taken over.
    const bool managed = desktop.waitUntil([&] {
        const auto clients = c.property32(c.root(), c.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
        return clients && clients->size() == size_t(windowCount);
    });
    if (!managed) {
        state.SkipWithError("openbox did not manage every window in time");
        return;
    }

    // The window server takes its connection over by move, so it gets one of its own. The desktop
    // keeps the connection that created the windows, because X destroys a client's windows when
    // its connection closes.
    auto serverConnection = X11Connection::connect(desktop.displayName());
    auto accessibility = X11Accessibility::open(desktop.displayName(), {});
    if (!serverConnection || !accessibility) {
        state.SkipWithError("cannot connect to the test desktop");
        return;
    }
    X11WindowServer server(std::move(*serverConnection));
    for (auto _ : state)
        listOnce(
            server, **accessibility, [](const CGWindowListEntry &entry) { return X11Elements::window(entry.id); },
            state);
    state.SetItemsProcessed(state.iterations() * windowCount);
}
BENCHMARK(x11Listing)->Unit(benchmark::kMillisecond);

} // namespace
