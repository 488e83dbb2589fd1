#pragma once

#include "Platform/StagePresentation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace Vorazar {

class X11Connection;

// The root pixmap as the server describes it, and the root it should match.
struct X11RootPixmapFacts {
    bool readable = false; // the pixmap exists (its geometry answered)
    int depth = 0;
    int width = 0;
    int height = 0;
    int rootDepth = 0;
    int rootWidth = 0;
    int rootHeight = 0;
};

// Pure: the part of the root pixmap a monitor shows (root coordinates), clipped to the pixmap;
// none when the pixmap is gone or unlike the root (another depth or size), or the monitor lies
// outside it.
std::optional<QRect> x11WallpaperCrop(const X11RootPixmapFacts &facts, const QRect &monitor);

// X11's side of a stage. X has no presentation options: the value is kept and nothing is hidden
// (the full-screen stage covers the panels, the work area stays as it is). The desktop picture is
// the root pixmap a desktop setter published (_XROOTPMAP_ID), cropped to the monitor. A stage
// window goes on its monitor's QScreen, full screen, above the others and on every desktop.
class X11StagePresentation final
    : public QObject
    , public Platform::StagePresentation {
public:
    // Opens a connection of its own to the display on first use. `displays` (their primary
    // monitor's top left in root coordinates with `rootOrigin`) place the screens as the server
    // has them now; without them Qt's primary screen does (it hears of a change a little later).
    explicit X11StagePresentation(QString displayName, const Platform::Displays *displays = nullptr,
                                  std::function<Point()> rootOrigin = {});
    ~X11StagePresentation() override;

    std::uint32_t presentationOptions() const override { return m_options; }
    void setPresentationOptions(std::uint32_t options) override { m_options = options; }
    std::optional<QImage> desktopPicture(const Platform::Screen &screen) const override;
    void presentStageWindow(QWidget &window, const Platform::Screen &screen) override;
    void orderStageWindowFront(QWidget &window) override;
    void activateStageWindow(QWidget &window) override;
    QWidget *keyWindow() const override;

    // The monitor's rectangle in root coordinates (Qt's screen space on X11).
    QRect rootRect(const Platform::Screen &screen) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    X11Connection *connection() const;
    // Activates the pending window once every stage window shows: a window mapped later would
    // otherwise take the focus from it.
    void activatePendingWhenShown();

    QList<QPointer<QWidget>> m_windows;
    QPointer<QWidget> m_pendingActivation;
    QString m_displayName;
    const Platform::Displays *m_displays = nullptr;
    std::function<Point()> m_rootOrigin;
    std::uint32_t m_options = Platform::presentationDefault;
    mutable std::unique_ptr<X11Connection> m_connection;
    mutable bool m_connectionFailed = false;
};

} // namespace Vorazar
