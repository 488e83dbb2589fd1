#pragma once

#include "Platform/X11/X11Connection.h"
#include "Shared/Geometry.h"
#include "x11/X11TestDesktop.h"

#include <xcb/xcb.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

namespace Vorazar {

// Writes the tests' openbox configuration (VORAZAR_X11_TEST_SOURCE_DIR/openbox-rc.xml) to `path`
// with the peer's two MoveResizeTo key bindings: F9 to one frame, F10 to the other (root
// coordinates). With a monitor width, frames on the right of it are given within the second
// monitor, as openbox takes them.
inline bool writeMoveResizeToConfig(const QString &path, const Rect &f9, const Rect &f10, int monitorWidth = 0)
{
    QFile base(QStringLiteral(VORAZAR_X11_TEST_SOURCE_DIR "/openbox-rc.xml"));
    if (!base.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(base.readAll());
    const auto binding = [monitorWidth](const char *key, const Rect &frame) {
        const int monitor = monitorWidth > 0 && frame.midX() >= monitorWidth ? 1 : 0;
        const QString placement =
            monitorWidth > 0 ? QStringLiteral("<monitor>%1</monitor>").arg(monitor + 1) : QString();
        return QStringLiteral("<keybind key=\"%1\"><action name=\"MoveResizeTo\"><x>%2</x><y>%3</y>"
                              "<width>%4</width><height>%5</height>%6</action></keybind>")
            .arg(QLatin1String(key))
            .arg(int(frame.minX()) - monitor * monitorWidth)
            .arg(int(frame.minY()))
            .arg(int(frame.width()))
            .arg(int(frame.height()))
            .arg(placement);
    };
    const qsizetype at = text.indexOf(QStringLiteral("<keyboard>"));
    if (at < 0)
        return false;
    text.replace(at, QStringLiteral("<keyboard>").size(),
                 QStringLiteral("<keyboard>") + binding("F9", f9) + binding("F10", f10));
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text.toUtf8()) > 0;
}

// The key codes of the peer's two bindings, F9 and F10: keys without modifiers, which nothing
// else grabs on the test desktop.
constexpr std::uint16_t moveResizeToF9Key = 101;
constexpr std::uint16_t moveResizeToF10Key = 109;

// The benchmark program's openbox configuration, in a folder of its own.
inline QString moveResizeToConfigPath()
{
    static QTemporaryDir directory;
    return directory.filePath(QStringLiteral("openbox-bench-rc.xml"));
}

// The configuration to start the desktop's openbox with: the bindings wait for their frames.
inline QString initialMoveResizeToConfig(int monitorWidth = 0)
{
    writeMoveResizeToConfig(moveResizeToConfigPath(), {}, {}, monitorWidth);
    return moveResizeToConfigPath();
}

// Gives the bindings their frames and has the desktop's openbox read its configuration again.
inline bool bindMoveResizeTo(X11TestDesktop &desktop, const Rect &f9, const Rect &f10, int monitorWidth = 0)
{
    return writeMoveResizeToConfig(moveResizeToConfigPath(), f9, f10, monitorWidth)
        && desktop.run(QStringLiteral("openbox"), {QStringLiteral("--reconfigure")});
}

// The tests' openbox configuration with the peer's window-cycling binding: Alt+F11 runs
// NextWindow with openbox's own dialog, and focuses and raises the window chosen. Written once
// per program; empty when it cannot be.
inline QString openboxCyclingConfig()
{
    static QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("openbox-switcher-bench-rc.xml"));
    QFile base(QStringLiteral(VORAZAR_X11_TEST_SOURCE_DIR "/openbox-rc.xml"));
    if (!base.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(base.readAll());
    const QString binding = QStringLiteral(
        "<keyboard><keybind key=\"A-F11\"><action name=\"NextWindow\"><dialog>list</dialog><bar>yes</bar>"
        "<finalactions><action name=\"Focus\"/><action name=\"Raise\"/></finalactions></action></keybind>");
    const qsizetype at = text.indexOf(QStringLiteral("<keyboard>"));
    if (at < 0)
        return {};
    text.replace(at, QStringLiteral("<keyboard>").size(), binding);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) <= 0)
        return {};
    return path;
}

// A client's outer frame as the server shows it: its top-level ancestor's geometry with the
// border (root coordinates); null when the window is gone.
inline Rect outerFrame(X11Connection &x, xcb_window_t window)
{
    xcb_connection_t *c = x.xcb();
    for (;;) {
        auto tree = x.reply(xcb_query_tree(c, window), xcb_query_tree_reply);
        if (!tree)
            return Rect::null();
        if ((*tree)->parent == x.root())
            break;
        window = (*tree)->parent;
    }
    auto geometry = x.reply(xcb_get_geometry(c, window), xcb_get_geometry_reply);
    if (!geometry)
        return Rect::null();
    const double border = (*geometry)->border_width;
    return {double((*geometry)->x), double((*geometry)->y), (*geometry)->width + 2 * border,
            (*geometry)->height + 2 * border};
}

} // namespace Vorazar
