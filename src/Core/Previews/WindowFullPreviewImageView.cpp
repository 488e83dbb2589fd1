/*
 * Paints a window's image, fitted and centred, over a solid backing inside a rounded clip.
 * install() picks the backing colour and the corner radius once per window and then only swaps the
 * image, so refreshes do not change the look. clear() forgets the window, after which nothing is
 * painted until the next install().
 */
#include "Core/Previews/WindowFullPreviewImageView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Vorazar {

WindowFullPreviewImageView::WindowFullPreviewImageView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName({}); // not an accessibility element of its own
}

std::array<std::uint8_t, 4> WindowFullPreviewImageView::sample(const QImage &image, int x, int y)
{
    if (image.isNull() || x < 0 || y < 0)
        return {0, 0, 0, 0};
    // Coordinates past the edge fall back to the last column or row: x = 4 in an image 4 wide
    // reads column 3.
    const int column = std::min(x, image.width() - 1);
    const int row = std::min(y, image.height() - 1);
    // Cuts out the one pixel before converting, which spares a conversion of the whole image.
    const QImage pixel = image.copy(column, row, 1, 1).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixel.isNull())
        return {0, 0, 0, 0};
    const uchar *bytes = pixel.constBits();
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

QColor WindowFullPreviewImageView::backingColor(const QImage &image)
{
    // Left, centre, right, upper and lower middle, in quarters of the image.
    static constexpr int points[5][2] = {{1, 2}, {2, 2}, {3, 2}, {2, 1}, {2, 3}};
    int light = 0;
    for (const auto &point : points) {
        const int x = image.width() * point[0] / 4;
        const int y = image.height() * point[1] / 4;
        const auto [r, g, b, a] = sample(image, x, y);
        // Colours are premultiplied, so dividing by alpha undoes that and gives a brightness from
        // 0 to 1: grey 200 at alpha 255 and grey 100 at alpha 128 both come to 0.78. Transparent
        // points count as not light, and three light points of five decide.
        if (a != 0 && (0.2126 * r + 0.7152 * g + 0.0722 * b) / a > 0.5)
            ++light;
    }
    return QColor::fromRgbF(light >= 3 ? lightBacking : darkBacking, light >= 3 ? lightBacking : darkBacking,
                            light >= 3 ? lightBacking : darkBacking, 1.0);
}

void WindowFullPreviewImageView::install(const QImage &image, const QString &windowID)
{
    if (m_windowID != windowID) {
        m_windowID = windowID;
        m_backgroundColor =
            image.isNull() ? QColor::fromRgbF(darkBacking, darkBacking, darkBacking, 1.0) : backingColor(image);
        // An upper left pixel that is not fully opaque is taken as the sign of a window with
        // rounded corners. The radius is at most half the shorter side, so a view 300 x 20 gets no
        // more than 10.
        const bool transparentCorner = !image.isNull() && sample(image, 0, 0)[3] != 255;
        m_cornerRadius = transparentCorner ? std::min(std::min(width(), height()) * 0.5, maximumCornerRadius) : 0;
    }
    m_image = image;
    m_bitmapSize = image.isNull() ? QSize() : image.size();
    fitImage();
    update();
}

void WindowFullPreviewImageView::clear()
{
    m_image = QImage();
    m_bitmapSize = QSize();
    // Stops paintEvent from drawing and makes the next install() choose colour and radius anew,
    // even for the same window.
    m_windowID.reset();
    m_contentsScale = 1;
    update();
}

void WindowFullPreviewImageView::fitImage()
{
    m_contentsScale = 1;
    // Image pixels per unit of the view, by the tighter side: 1600 x 900 in a view of 800 x 600
    // gives min(1.5, 2) = 1.5.
    if (m_bitmapSize.width() > 0 && width() > 0 && height() > 0)
        m_contentsScale = std::min(double(m_bitmapSize.height()) / height(), double(m_bitmapSize.width()) / width());
}

void WindowFullPreviewImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitImage();
}

void WindowFullPreviewImageView::paintEvent(QPaintEvent *)
{
    if (!m_windowID)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    QPainterPath clip;
    clip.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
    painter.setClipPath(clip);
    // The backing shows through transparent pixels and in the bands beside the image.
    painter.fillRect(bounds, m_backgroundColor);
    if (m_image.isNull())
        return;
    // Aspect-fit: the image keeps its proportions and is centred in the view.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
    // An image of 1600 x 900 in a view of 800 x 600 is drawn at 800 x 450, starting 75 below the
    // top.
    const QRectF target(bounds.center().x() - fitted.width() / 2, bounds.center().y() - fitted.height() / 2,
                        fitted.width(), fitted.height());
    painter.drawImage(target, m_image);
}

} // namespace Vorazar
