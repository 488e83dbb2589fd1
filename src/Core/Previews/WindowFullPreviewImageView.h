#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

namespace Vorazar {

// The full-size preview's content: a window image aspect-fit at its own pixel density, on a
// light or dark backing chosen from the image, with rounded corners when the window's own
// corners are transparent. Backing and corners are chosen once per window; a refreshed image of
// the same window only replaces the picture. Main thread only.
class WindowFullPreviewImageView : public QWidget {
public:
    static constexpr double maximumCornerRadius = 12;
    static constexpr double lightBacking = 0.96;
    static constexpr double darkBacking = 0.12;

    explicit WindowFullPreviewImageView(QWidget *parent = nullptr);

    // Shows an image of the window; a null image clears the picture but keeps the window.
    void install(const QImage &image, const QString &windowID);
    // Forgets the picture and the window.
    void clear();

    const std::optional<QString> &windowID() const { return m_windowID; }
    // Pixel size of the installed image; empty when none.
    QSize bitmapSize() const { return m_bitmapSize; }
    QColor backgroundColor() const { return m_backgroundColor; }
    double cornerRadius() const { return m_cornerRadius; }
    // Image pixels per point of the view (the image's density on screen); 1 without an image.
    double contentsScale() const { return m_contentsScale; }
    bool hasImage() const { return !m_image.isNull(); }

    // Red, green, blue, alpha (premultiplied) of the pixel at (x, y), clamped into the image, rows
    // from the top; zeros when it cannot be read.
    static std::array<std::uint8_t, 4> sample(const QImage &image, int x, int y);
    // Light grey when at least three of five middle points are light, else dark grey.
    static QColor backingColor(const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitImage();

    QImage m_image;
    std::optional<QString> m_windowID;
    QSize m_bitmapSize;
    QColor m_backgroundColor = Qt::transparent;
    double m_cornerRadius = 0;
    double m_contentsScale = 1;
};

} // namespace Vorazar
