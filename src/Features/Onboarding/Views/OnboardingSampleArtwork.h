#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Features/Onboarding/OnboardingSampleApp.h"
#include "Features/Onboarding/OnboardingSwitcherArtwork.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace Vorazar {

// The title the sample window carries in the switcher.
QString windowTitle(OnboardingSampleApp app);
// The icon's gradient, top colour first.
std::array<QColor, 2> iconColors(OnboardingSampleApp app);

// The app icon of a sample app: a rounded tile with the app's gradient and its symbol in white.
class OnboardingSampleIcon : public QWidget {
public:
    struct Geometry {
        QRectF tile;
        double cornerRadius = 0;
        double symbolSize = 0;
    };

    explicit OnboardingSampleIcon(OnboardingSampleApp app, QWidget *parent = nullptr);

    // Square and centred in `size`; radius and symbol follow the full side, not the inset tile.
    static Geometry geometry(const QSizeF &size);
    static void paint(QPainter &painter, const QRectF &rect, OnboardingSampleApp app);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OnboardingSampleApp m_app;
};

// What the practice switcher shows for the sample apps as if they were real windows: icons,
// thumbnails and window descriptors. Each image is rendered once per app while rendering
// succeeds and kept for the artwork's lifetime; a failed render is not kept.
class OnboardingSampleArtwork : public OnboardingSwitcherArtwork {
public:
    // A null image is a failed render.
    using Renderer = std::function<QImage(OnboardingSampleApp)>;
    struct Renderers {
        Renderer icon;
        Renderer thumbnail;
    };

    static constexpr double iconSide = 128; // points, at 2×
    static constexpr double thumbnailWidth = 720; // points, at 1×
    static constexpr double thumbnailHeight = 490;

    static Renderers defaultRenderers();
    static QImage renderIcon(OnboardingSampleApp app);
    // Always under the dark palette, whatever the desktop's scheme.
    static QImage renderThumbnail(OnboardingSampleApp app);

    explicit OnboardingSampleArtwork(Renderers renderers = defaultRenderers());

    std::optional<QImage> icon(OnboardingSampleApp app);
    std::optional<QImage> thumbnail(OnboardingSampleApp app) override;
    // A window with the app's name and window title, and its icon when it renders.
    WindowDescriptor descriptor(OnboardingSampleApp app) override;

private:
    static std::optional<QImage> cached(QHash<OnboardingSampleApp, QImage> &cache, const Renderer &renderer,
                                        OnboardingSampleApp app);

    Renderers m_renderers;
    QHash<OnboardingSampleApp, QImage> m_icons;
    QHash<OnboardingSampleApp, QImage> m_thumbnails;
};

} // namespace Vorazar
