// The window switcher of the whole application, as a user meets it: the real vorazar binary on a
// desktop as scripts/run starts it (Xvfb, openbox, xcompmgr, tint2), a red and a blue xterm, keys
// through XTest, the screen read back from the root every half millisecond on a connection of
// its own. Against openbox's own window-cycling dialog in the same run.
//   - Warm: Super+Tab to the complete panel on the root (both cards' thumbnails in their
//     colours), the application long started and the switcher shown before.
//   - First press: the same with the application started anew just before (settled a moment, as
//     a person presses a key after a start).
//   - openbox: Alt+F11 bound to NextWindow with its dialog, to the dialog on the root.
// Ratios (targets: warm <= 3x openbox, first press <= 5x) and the load are printed at the end.

#include "Platform/X11/X11Connection.h"
#include "x11/ChildProcess.h"

#include "BenchKeyboard.h"
#include "BenchMedians.h"
#include "BenchOpenbox.h"
#include "BenchRootWatch.h"
#include "BenchScreenPress.h"
#include "BenchX11Desktop.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

using namespace Vorazar;

namespace {

constexpr int warmPresses = 20;
constexpr int firstPresses = 5;
constexpr int openboxPresses = 20;

bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }
bool isBlue(QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; }

// The two cards' thumbnails in their colours, whichever card comes first.
bool cardsComplete(const std::vector<QRgb> &pixels)
{
    return pixels.size() == 2 && ((isRed(pixels[0]) && isBlue(pixels[1])) || (isBlue(pixels[0]) && isRed(pixels[1])));
}

struct AppBench {
    X11TestDesktop &desktop;
    BenchKeyboard keys;
    std::unique_ptr<BenchRootWatch> watch;
    QTemporaryDir home;
    ChildProcess app;
    std::uint8_t super = 0, tab = 0, escape = 0, alt = 0, f11 = 0;
    // Inside the panel's band: one point in each card's thumbnail.
    std::vector<QPoint> thumbnails;

    X11Connection &x() { return desktop.connection(); }

    bool open()
    {
        if (!keys.open(desktop.displayName(), false) || !home.isValid())
            return false;
        const auto keycode = [&](std::uint16_t key) { return keys.layout->keycode(key).value_or(0); };
        super = keycode(55), tab = keycode(48), escape = keycode(53), alt = keycode(58), f11 = keycode(103);
        watch = std::make_unique<BenchRootWatch>(desktop.displayName());
        QDir().mkpath(home.filePath(QStringLiteral("config")));
        QFile settings(home.filePath(QStringLiteral("config/app.vorazar.Vorazar.Dev.ini")));
        if (!settings.open(QIODevice::WriteOnly) || settings.write("[General]\nhasCompletedOnboarding=true\n") <= 0)
            return false;
        settings.close();
        return super && tab && escape && alt && f11 && watch->isOpen();
    }

    // Whether another client (the application) holds Super+Tab.
    bool switcherKeyHeld()
    {
        xcb_connection_t *c = x().xcb();
        const auto grabbed = x().check(
            xcb_grab_key_checked(c, 0, x().root(), XCB_MOD_MASK_4, tab, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (!grabbed)
            return true;
        xcb_ungrab_key(c, tab, x().root(), XCB_MOD_MASK_4);
        (void)x().sync();
        return false;
    }

    // The application started anew; true once it holds the switcher's keys.
    bool startApp()
    {
        app.terminate();
        ChildProcess::Options options;
        options.environment = {QStringLiteral("XDG_CONFIG_HOME=") + home.filePath(QStringLiteral("config")),
                               QStringLiteral("XDG_STATE_HOME=") + home.filePath(QStringLiteral("state")),
                               QStringLiteral("DISPLAY=") + desktop.displayName(),
                               QStringLiteral("QT_QPA_PLATFORM=xcb")};
        options.logFile = home.filePath(QStringLiteral("vorazar.log"));
        auto started = ChildProcess::spawn(QStringLiteral(VORAZAR_APP_BINARY), {}, options);
        if (!started)
            return false;
        app = std::move(*started);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            if (switcherKeyHeld())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The band of the screen the panel opens in, read once.
    std::vector<QRgb> band(int top, int height)
    {
        const int width = int(x().screen()->width_in_pixels);
        auto image = x().reply(xcb_get_image(x().xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x().root(), 0, std::int16_t(top),
                                             std::uint16_t(width), std::uint16_t(height), ~0u),
                               xcb_get_image_reply);
        std::vector<QRgb> pixels;
        if (!image || xcb_get_image_data_length(image->get()) < width * height * 4)
            return pixels;
        const std::uint8_t *d = xcb_get_image_data(image->get());
        for (int i = 0; i < width * height; ++i)
            pixels.push_back(qRgb(d[4 * i + 2], d[4 * i + 1], d[4 * i]));
        return pixels;
    }

    // Opens the switcher once and finds each thumbnail's middle in the panel's band.
    bool findThumbnails()
    {
        const int top = 320, height = 260, width = int(x().screen()->width_in_pixels);
        fakeKey(x().xcb(), XCB_KEY_PRESS, super);
        fakeKey(x().xcb(), XCB_KEY_PRESS, tab);
        fakeKey(x().xcb(), XCB_KEY_RELEASE, tab);
        x().flush();
        std::optional<QPoint> red, blue;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((!red || !blue) && std::chrono::steady_clock::now() < end) {
            const auto pixels = band(top, height);
            double rx = 0, ry = 0, bx = 0, by = 0;
            int rn = 0, bn = 0;
            for (int i = 0; i < int(pixels.size()); ++i) {
                if (isRed(pixels[i]))
                    rx += i % width, ry += i / width, ++rn;
                else if (isBlue(pixels[i]))
                    bx += i % width, by += i / width, ++bn;
            }
            if (rn > 400 && bn > 400) {
                red = QPoint(int(rx / rn), top + int(ry / rn));
                blue = QPoint(int(bx / bn), top + int(by / bn));
            }
        }
        for (const std::uint8_t key : {escape, super})
            fakeKey(x().xcb(), key == escape ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key);
        fakeKey(x().xcb(), XCB_KEY_RELEASE, escape);
        x().flush();
        if (!red || !blue)
            return false;
        thumbnails = {*blue, *red};
        return awaitOnScreen(*watch, thumbnails, [](const auto &pixels) { return !cardsComplete(pixels); });
    }

    std::optional<double> switcherPress()
    {
        const auto seconds = pressUntilShown(x(), keys, *watch, super, tab, thumbnails, cardsComplete, escape);
        (void)awaitOnScreen(*watch, thumbnails, [](const auto &pixels) { return !cardsComplete(pixels); });
        return seconds;
    }

    std::optional<double> openboxPress()
    {
        const std::vector<QPoint> centre{{int(x().screen()->width_in_pixels) / 2, 450}};
        const QRgb before = watch->read(centre).front();
        const auto seconds = pressUntilShown(x(), keys, *watch, alt, f11, centre,
                                             [before](const std::vector<QRgb> &pixels) { return pixels[0] != before; });
        (void)awaitOnScreen(*watch, centre, [before](const std::vector<QRgb> &pixels) { return pixels[0] == before; });
        return seconds;
    }
};

void sample(const char *name, std::optional<double> seconds)
{
    if (seconds)
        benchSamples()[name].push_back(*seconds);
    else
        std::fprintf(stderr, "SwitcherAppBench: %s: the screen never showed it\n", name);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString config = openboxCyclingConfig();
    X11TestDesktop desktop(X11TestDesktopOptions{.windowManagerConfig = config});
    if (config.isEmpty() || !startBenchX11Desktop(desktop, "SwitcherAppBench", true))
        return 1;
    if (auto panel = desktop.startPanel(); !panel) {
        std::fprintf(stderr, "SwitcherAppBench: %s\n", qPrintable(panel.error()));
        return 1;
    }
    for (const char *arguments : {"-bg red -geometry 40x8+20+20", "-bg blue -geometry 40x8+700+20"})
        if (!desktop.startXterm(QString::fromLatin1(arguments).split(QLatin1Char(' ')))) {
            std::fprintf(stderr, "SwitcherAppBench: no xterm\n");
            return 1;
        }
    AppBench bench{desktop};
    if (!bench.open() || !bench.startApp() || !bench.findThumbnails()) {
        std::fprintf(stderr, "SwitcherAppBench: the application's switcher could not be set up\n");
        return 1;
    }
    const std::string loadBefore = loadAverage();
    // The peer and ours alternate, so load changes hit both.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < openboxPresses / 2; ++i)
            sample("openbox_dialog", bench.openboxPress());
        for (int i = 0; i < warmPresses / 2; ++i)
            sample("switcher_warm", bench.switcherPress());
    }
    for (int i = 0; i < firstPresses; ++i) {
        if (!bench.startApp()) {
            std::fprintf(stderr, "SwitcherAppBench: the application did not start again\n");
            break;
        }
        bench.keys.spinFor(300);
        sample("switcher_first_press", bench.switcherPress());
        sample("openbox_dialog", bench.openboxPress());
    }
    bench.app.terminate();
    for (const auto &[name, samples] : benchSamples())
        recordMedian(name, samples);
    printSampleTable("Key press to the screen, the real application, same run");
    std::printf("\nMedians, same run:\n");
    printRatio("switcher warm vs openbox's dialog", "switcher_warm", "openbox_dialog", 3.0);
    printRatio("switcher first press vs openbox's dialog", "switcher_first_press", "openbox_dialog", 5.0);
    std::printf("load average: %s before, %s after\n", loadBefore.c_str(), loadAverage().c_str());
    return 0;
}
