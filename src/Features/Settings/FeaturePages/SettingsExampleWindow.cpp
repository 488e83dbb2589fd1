/*
 * Supplies the made-up windows of the settings examples and draws the documents inside them. One
 * routine, paintExampleDocument(), serves the live document widget, the offscreen image and the
 * shrunken thumbnail; they differ in the box, the palette and the transform they hand it. The
 * document widget paints with its own palette, the offscreen image with fixed light or dark
 * colours, and the thumbnail with the application's palette.
 */
#include "Features/Settings/FeaturePages/SettingsExampleWindow.h"

#include "Features/Settings/FeatureExampleGeometry.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QApplication>
#include <QPainter>

namespace Vorazar {

const QList<SettingsExampleWindow> &SettingsExampleWindow::samples()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<SettingsExampleWindow> list{
        {QStringLiteral("example-notes"),
         QStringLiteral("Project notes"),
         QStringLiteral("Notes"),
         QStringLiteral("note.text"),
         {QStringLiteral("Weekend project"), QStringLiteral("Sketch the first idea"),
          QStringLiteral("Choose materials"), QStringLiteral("Plan the next steps")}},
        {QStringLiteral("example-list"),
         QStringLiteral("Shopping list"),
         QStringLiteral("Notes"),
         QStringLiteral("note.text"),
         {QStringLiteral("Shopping list"), QStringLiteral("Coffee"), QStringLiteral("Apples"),
          QStringLiteral("Fresh bread")}},
        {QStringLiteral("example-files"),
         QStringLiteral("Documents"),
         QStringLiteral("File Manager"),
         QStringLiteral("folder"),
         {QStringLiteral("Documents"), QStringLiteral("Project brief"), QStringLiteral("Reference photos"),
          QStringLiteral("Reading list")}},
    };
    return list;
}

QImage SettingsExampleWindow::appIcon() const
{
    QImage image = SymbolGlyph::draw(symbol, 64, Qt::darkGray).toImage();
    image.setText(QStringLiteral("Description"), appName);
    return image;
}

WindowDescriptor SettingsExampleWindow::descriptor() const
{
    WindowDescriptor window;
    // Thumbnails are stored and windows selected under this id, so no two samples may share one.
    window.id = id;
    window.processIdentifier = 0;
    window.appName = appName;
    window.title = title;
    window.icon = appIcon();
    window.frame = Rect(0, 0, SettingsExampleThumbnailGeometry::documentSize.width,
                        SettingsExampleThumbnailGeometry::documentSize.height);
    return window;
}

namespace {

// Lays the document out downwards: y is the top of the next line, and drawLine() moves it on.
// Sizes come from the fonts, not from the box, so a larger box gains empty room and a smaller one
// cuts the text off at the clip.
void paintExampleDocument(QPainter &painter, const QRectF &box, const SettingsExampleWindow &sample,
                          const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath clip = ContinuousCornerPath::roundedRect(box, 8);
    painter.setClipPath(clip);
    painter.fillPath(clip, palette.color(QPalette::Base));

    const QFont base = QApplication::font();
    const QRectF content = box.adjusted(24, 24, -24, -24);
    double y = content.top();
    // drawText() takes the baseline, hence the ascent. With an ascent of 12 and a height of 15, a
    // line at y = 24 has its baseline at 36, and the next line starts at 24 + 15 + 16 = 55.
    const auto drawLine = [&](const QString &text, const QFont &font, const QColor &color, double indent) {
        painter.setFont(font);
        painter.setPen(color);
        const QFontMetricsF metrics(font);
        painter.drawText(QPointF(content.left() + indent, y + metrics.ascent()), text);
        y += metrics.height() + 16;
    };

    const QFont callout = scaledFont(base, 0.92, QFont::Normal);
    const QColor secondary = SemanticColors::secondary(palette);
    const double glyph = QFontMetricsF(callout).height();
    // The symbol goes before the name because drawLine() moves y on; sharing the name's line
    // height keeps the two level.
    painter.drawPixmap(QRectF(content.left(), y, glyph, glyph).toRect(),
                       SymbolGlyph::draw(sample.symbol, int(glyph), secondary));
    drawLine(sample.appName, callout, secondary, glyph + 6);
    // front() needs a non-empty list; the loop after it starts at 1, so it does nothing for a list
    // of none or one.
    if (!sample.lines.isEmpty())
        drawLine(sample.lines.front(), scaledFont(base, 1.4, QFont::DemiBold), palette.color(QPalette::Text), 0);
    for (qsizetype i = 1; i < sample.lines.size(); ++i)
        drawLine(sample.lines[i], base, palette.color(QPalette::Text), 0);
    painter.restore();
}

QPalette exampleDocumentPalette(bool dark)
{
    // Roles other than Base and Text keep the application's colours.
    QPalette palette = QApplication::palette();
    if (dark) {
        palette.setColor(QPalette::Base, QColor(30, 30, 30));
        palette.setColor(QPalette::Text, QColor(235, 235, 235));
    } else {
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, QColor(20, 20, 20));
    }
    return palette;
}

} // namespace

SettingsExampleDocument::SettingsExampleDocument(SettingsExampleWindow sample, QWidget *parent)
    : QWidget(parent)
    , m_sample(std::move(sample))
{
    setObjectName(QStringLiteral("SettingsExampleDocument"));
}

QImage SettingsExampleDocument::render(const SettingsExampleWindow &sample, bool dark)
{
    const Size size = SettingsExampleThumbnailGeometry::documentSize;
    QImage image(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; clearing it also leaves the area outside the
    // rounded corners transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintExampleDocument(painter, QRectF(0, 0, size.width, size.height), sample, exampleDocumentPalette(dark));
    return image;
}

void SettingsExampleDocument::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintExampleDocument(painter, rect(), m_sample, palette());
}

SettingsExampleThumbnail::SettingsExampleThumbnail(SettingsExampleWindow sample, QWidget *parent)
    : QWidget(parent)
    , m_sample(std::move(sample))
{
    // Reads the member because the parameter has already been moved from.
    setObjectName(m_sample.id);
}

void SettingsExampleThumbnail::paint(QPainter &painter, const QRectF &target, const SettingsExampleWindow &sample)
{
    const double s = SettingsExampleThumbnailGeometry::scale({target.width(), target.height()});
    if (s <= 0)
        return;
    const Size size = SettingsExampleThumbnailGeometry::documentSize;
    painter.save();
    // Translating before scaling keeps the target's offset in the caller's units. At a scale of
    // 0.5 the 440 x 280 document covers 220 x 140 from the target's top-left corner, text
    // included.
    painter.translate(target.topLeft());
    painter.scale(s, s);
    paintExampleDocument(painter, QRectF(0, 0, size.width, size.height), sample, QApplication::palette());
    painter.restore();
}

void SettingsExampleThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_sample);
}

} // namespace Vorazar
