#pragma once

#include "Shared/Interface/Material.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QImage;
class QPainter;
class QPalette;

namespace Vorazar {

struct WindowDescriptor;

// The pieces window cards share (the switcher's, the Dock preview's): the thumbnail well, the
// placeholder of a missing thumbnail, the state badges and the close button. Each paints into a
// rectangle its caller sizes; the caller lays the card out.
namespace WindowCardParts {

inline constexpr double wellRadius = 10;
inline constexpr double thumbnailInset = 3;
inline constexpr double thumbnailRadius = 8;
inline constexpr double placeholderSpacing = 8;
inline constexpr double placeholderSymbolSize = 36;
inline constexpr double badgeHorizontalPadding = 7;
inline constexpr double badgeVerticalPadding = 4;
inline constexpr double badgeIconSpacing = 3;
inline constexpr double closeButtonSide = 28;
inline constexpr const char *placeholderSymbol = "macwindow";
inline constexpr const char *minimizedSymbol = "minus";
inline constexpr const char *closeSymbol = "xmark";
inline constexpr const char *otherSpaceSymbol = "rectangle.on.rectangle";

QString minimizedText();
QString loadingText(); // "Loading preview…"
QString unavailableText(); // "Preview unavailable"

// The text styles against the body font (13 points on the desktop this was drawn for).
QFont callout(const QFont &body, QFont::Weight weight = QFont::Normal);
QFont caption(const QFont &body, QFont::Weight weight = QFont::Normal);
QFont caption2(const QFont &body, QFont::Weight weight = QFont::Normal);

// The regular material of badges and close buttons: they lie over a thumbnail, which nothing
// blurs, so it is the unblurred look whose inks read over any thumbnail.
MaterialLook badgeMaterial(const QPalette &palette);

// The thumbnail fitted 3 points inside a well of `areaSize` with its aspect ratio kept, scaled
// smoothly for `devicePixelRatio` and cut to rounded corners: prepared once, then only copied
// when painted. Null for a null thumbnail.
QImage prepareThumbnail(const QImage &thumbnail, const QSizeF &areaSize, qreal devicePixelRatio);
// An image scaled smoothly to fit a square of `side` points.
QImage prepareIcon(const QImage &icon, double side, qreal devicePixelRatio);

// The well (a rounded fill of the text colour at 6 %), and over it a prepared thumbnail centred.
// A null thumbnail: the well only.
void paintThumbnailWell(QPainter &painter, const QRectF &area, const QImage &preparedThumbnail,
                        const QPalette &palette);

// Instead of a missing thumbnail: the application's icon (prepared for `iconSide`; or the
// "macwindow" symbol when it has none) in an `iconSide` square, faded while loading, above "Loading preview…" or "Preview
// unavailable" in `secondary` (the secondary ink of the material under the card); centred in `area`.
void paintPlaceholder(QPainter &painter, const QRectF &area, const QImage &icon, bool isLoading, double iconSide,
                      const QFont &body, const QColor &secondary);

// A capsule badge: a symbol beside the text, caption-2 semibold, padded 7 by 4 points.
QSizeF badgeSize(const QString &text, const QFont &body);
void paintBadge(QPainter &painter, const QRectF &rect, const QString &symbol, const QString &text, const QFont &body,
                const QPalette &palette, qreal devicePixelRatio);

// The state badge of a window: its Space's name on another Space, else "Minimized" for a
// minimized window; empty for none. Its symbol goes with it.
QString stateBadgeText(const WindowDescriptor &window);
QString stateBadgeSymbol(const WindowDescriptor &window);
// The badge over a well's bottom leading corner, `inset` points in from both edges and never
// wider than the well allows; empty without text.
QRectF stateBadgeRect(const QRectF &well, const QString &text, const QFont &body, double inset);

// Between two colours, component by component (0 gives `from`, 1 gives `to`).
QColor mix(const QColor &from, const QColor &to, double t);

// The close button: "xmark" in bold caption on a material circle outlined at 12 %.
void paintCloseButton(QPainter &painter, const QRectF &circle, const QFont &body, const QPalette &palette,
                      qreal devicePixelRatio);

} // namespace WindowCardParts

} // namespace Vorazar
