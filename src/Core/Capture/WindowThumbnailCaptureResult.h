#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace Vorazar {

// How one window's thumbnail request ended: an image; unavailable (the window cannot be found or
// captured, or capture is not allowed); or deferred (not captured now: an animation capture
// went first, the wait was too long, or an invalidation cancelled the capture).
class WindowThumbnailCaptureResult {
public:
    enum class Kind { image, unavailable, deferred };

    // Unavailable.
    WindowThumbnailCaptureResult() = default;

    static WindowThumbnailCaptureResult fromImage(QImage image) { return {Kind::image, std::move(image)}; }
    static WindowThumbnailCaptureResult unavailable() { return {Kind::unavailable, {}}; }
    static WindowThumbnailCaptureResult deferred() { return {Kind::deferred, {}}; }

    Kind kind() const { return m_kind; }
    bool isImage() const { return m_kind == Kind::image; }
    // The image of an `image` result; nothing for the others.
    std::optional<QImage> image() const
    {
        return m_kind == Kind::image ? std::optional<QImage>(m_image) : std::nullopt;
    }

    // Images compare by pixels.
    bool operator==(const WindowThumbnailCaptureResult &) const = default;

private:
    WindowThumbnailCaptureResult(Kind kind, QImage image)
        : m_kind(kind)
        , m_image(std::move(image))
    {
    }

    Kind m_kind = Kind::unavailable;
    QImage m_image;
};

QString toString(WindowThumbnailCaptureResult::Kind kind);

} // namespace Vorazar
