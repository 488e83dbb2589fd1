/*
 * Draws icons and miniature windows for the sample apps, then hands them out as window data. A
 * table supplies each app's title and gradient, which the icon painter shares between the live
 * widget and the off-screen image. OnboardingSampleArtwork calls its injected renderers through
 * one caching helper, and a descriptor fetches its icon through that same cache.
 */
#include "Features/Onboarding/Views/OnboardingSampleArtwork.h"

#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/Onboarding/Views/OnboardingSampleContent.h"
#include "Shared/Interface/ContinuousCornerPath.h"

#include <QLinearGradient>
#include <QPainter>

namespace Vorazar {

namespace {

struct SampleArtworkRow {
    const char *windowTitle;
    double top[3];
    double bottom[3];
};

// Indexed by OnboardingSampleApp.
constexpr SampleArtworkRow sampleArtworkRows[] = {
    {"Project board", {0.2, 0.6, 1.0}, {0.05, 0.35, 0.9}},
    {"Today", {1.0, 0.85, 0.3}, {0.98, 0.68, 0.1}},
    {"Focus Hours", {1.0, 0.38, 0.5}, {0.9, 0.15, 0.35}},
    {"Inbox", {0.35, 0.85, 0.95}, {0.1, 0.6, 0.85}},
};

// The enum value is used directly as the index, without a range check, so the table's order and
// length must follow the enum.
const SampleArtworkRow &sampleArtworkRow(OnboardingSampleApp app) { return sampleArtworkRows[static_cast<int>(app)]; }

// The thumbnail: a title strip with full-strength dots over the content, on dark greys.
void paintSampleThumbnail(QPainter &painter, const QRectF &rect, OnboardingSampleApp app)
{
    namespace Kit = OnboardingDrawingKit;
    const QPalette dark = Kit::darkPalette();
    painter.fillRect(rect, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    const QRectF strip(rect.left(), rect.top(), rect.width(), 38);
    painter.fillRect(strip, QColor::fromRgbF(0.17f, 0.17f, 0.17f));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const Kit::NamedColor dots[] = {Kit::NamedColor::red, Kit::NamedColor::yellow, Kit::NamedColor::green};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(Kit::namedColor(dots[i], true));
        // The dots start at x = 14, 34 and 54. With 13 above and 12 of diameter, 13 remain below,
        // which centres them in the 38-high strip.
        painter.drawEllipse(QRectF(strip.left() + 14 + i * 20, strip.top() + 13, 12, 12));
    }
    // The content gets what the strip leaves: 452 of the 490 units of a full thumbnail.
    OnboardingSampleContent::paint(painter, QRectF(rect.left(), strip.bottom(), rect.width(), rect.height() - 38), app,
                                   dark);
}

} // namespace

QString windowTitle(OnboardingSampleApp app) { return QString::fromLatin1(sampleArtworkRow(app).windowTitle); }

std::array<QColor, 2> iconColors(OnboardingSampleApp app)
{
    const SampleArtworkRow &row = sampleArtworkRow(app);
    return {QColor::fromRgbF(float(row.top[0]), float(row.top[1]), float(row.top[2])),
            QColor::fromRgbF(float(row.bottom[0]), float(row.bottom[1]), float(row.bottom[2]))};
}

OnboardingSampleIcon::OnboardingSampleIcon(OnboardingSampleApp app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    // Decoration: the app's name is told by whatever shows the icon.
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

OnboardingSampleIcon::Geometry OnboardingSampleIcon::geometry(const QSizeF &size)
{
    const double side = std::max(std::min(size.width(), size.height()), 0.0);
    const QRectF square((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    // For 128 by 128 the inset is 7.68, so the tile is 112.64 wide, with a radius of 28.8 and a
    // symbol of 61.44. For 200 by 100 the side is 100, and the square starts at x = 50.
    const double inset = side * 0.06;
    return {square.adjusted(inset, inset, -inset, -inset), side * 0.225, side * 0.48};
}

void OnboardingSampleIcon::paint(QPainter &painter, const QRectF &rect, OnboardingSampleApp app)
{
    const Geometry g = geometry(rect.size());
    // geometry() works from a size alone, with its origin at zero, so the tile has to be moved to
    // where the rectangle lies.
    const QRectF tile = g.tile.translated(rect.topLeft());
    const auto colors = iconColors(app);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0, colors[0]);
    gradient.setColorAt(1, colors[1]);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousCornerPath::roundedRect(tile, g.cornerRadius), gradient);
    OnboardingDrawingKit::drawSymbol(painter, systemImage(app),
                                     tile.center() - QPointF(g.symbolSize / 2, g.symbolSize / 2), g.symbolSize,
                                     Qt::white);
    painter.restore();
}

void OnboardingSampleIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_app);
}

OnboardingSampleArtwork::Renderers OnboardingSampleArtwork::defaultRenderers()
{
    return {&OnboardingSampleArtwork::renderIcon, &OnboardingSampleArtwork::renderThumbnail};
}

QImage OnboardingSampleArtwork::renderIcon(OnboardingSampleApp app)
{
    constexpr double scale = 2;
    QImage image(QSize(int(iconSide * scale), int(iconSide * scale)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // Must be set before the painter is created: the painter then works in points, and the
    // 128-point drawing fills all 256 pixels.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    OnboardingSampleIcon::paint(painter, QRectF(0, 0, iconSide, iconSide), app);
    return image;
}

QImage OnboardingSampleArtwork::renderThumbnail(OnboardingSampleApp app)
{
    QImage image(QSize(int(thumbnailWidth), int(thumbnailHeight)), QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its buffer can't be allocated; returning a null image reports that as a
    // failed render.
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSampleThumbnail(painter, QRectF(0, 0, thumbnailWidth, thumbnailHeight), app);
    return image;
}

OnboardingSampleArtwork::OnboardingSampleArtwork(Renderers renderers)
    : m_renderers(std::move(renderers))
{
}

// Shared by icon() and thumbnail(), each passing its own map and renderer. A hit returns without
// calling the renderer; a miss renders first and stores only a usable image.
std::optional<QImage> OnboardingSampleArtwork::cached(QHash<OnboardingSampleApp, QImage> &cache,
                                                      const Renderer &renderer, OnboardingSampleApp app)
{
    if (const auto it = cache.constFind(app); it != cache.constEnd())
        return *it;
    // Calling an empty std::function would throw, so a missing renderer counts as a failed render.
    const QImage image = renderer ? renderer(app) : QImage();
    if (image.isNull())
        return std::nullopt; // not remembered: the next request renders again
    cache.insert(app, image);
    return image;
}

std::optional<QImage> OnboardingSampleArtwork::icon(OnboardingSampleApp app)
{
    return cached(m_icons, m_renderers.icon, app);
}

std::optional<QImage> OnboardingSampleArtwork::thumbnail(OnboardingSampleApp app)
{
    return cached(m_thumbnails, m_renderers.thumbnail, app);
}

WindowDescriptor OnboardingSampleArtwork::descriptor(OnboardingSampleApp app)
{
    WindowDescriptor descriptor;
    descriptor.id = rawValue(app);
    descriptor.processIdentifier = 0;
    descriptor.appName = title(app);
    descriptor.bundleIdentifier = std::nullopt;
    descriptor.title = windowTitle(app);
    // A failed icon leaves a null image in the descriptor instead of making the whole descriptor
    // fail. Because this goes through icon(), a successful render is cached for later calls too.
    descriptor.icon = icon(app).value_or(QImage());
    descriptor.frame = Rect(0, 0, 0, 0);
    descriptor.isMinimized = false;
    return descriptor;
}

} // namespace Vorazar
