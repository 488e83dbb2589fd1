/*
 * Paints four mock app windows with plain QPainter calls, with no child widgets or layouts. The
 * static paint() clips to the target rectangle and picks one painter function per app; each walks
 * a running y coordinate down the area, adding the heights that the text helpers return. Colours
 * come from the palette passed in, so the same code serves the live widget and an off-screen image
 * with another palette. The sample data comes from static functions that texts() reads as well,
 * which keeps the spoken or listed text close to what is drawn.
 */
#include "Features/Onboarding/Views/OnboardingSampleContent.h"

#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QConicalGradient>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Vorazar {

namespace {

namespace Kit = OnboardingDrawingKit;
using Kit::NamedColor;
using Kit::TextStyle;

// Drawn by paintNotes(), whose loop has a fixed count of four, and listed by texts(), which walks
// the whole array. Change the loop count together with the array. Entries are read as Latin-1, so
// keep them within that set.
constexpr const char *sampleChecklistItems[] = {"Draft the launch post", "Review the tiling pass", "Book a long lunch",
                                                "Water the plants"};

// The context string is part of the lookup key for translations; changing it would detach the
// existing entries. Without a matching translation Qt returns the source text.
QString sampleCaption(const char *text) { return QCoreApplication::translate("OnboardingSampleContent", text); }

QColor sampleOpacity(const QColor &color, double opacity) { return SemanticColors::withOpacity(color, opacity); }

// A capsule with continuous ends.
QPainterPath sampleCapsule(const QRectF &rect) { return ContinuousCornerPath::roundedRect(rect, rect.height() / 2); }

double sampleLineHeight(const QFont &font) { return QFontMetricsF(font).height(); }

// One line of text at a top-left point; returns its height.
double drawSampleText(QPainter &painter, const QPointF &topLeft, double width, const QString &text, const QFont &font,
                      const QColor &color, Qt::Alignment alignment = Qt::AlignLeft)
{
    painter.setFont(font);
    painter.setPen(color);
    const double height = sampleLineHeight(font);
    const QFontMetricsF metrics(font);
    painter.drawText(QRectF(topLeft, QSizeF(width, height)), alignment | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(text, Qt::ElideRight, std::max(width, 0.0)));
    return height;
}

// Placeholder lines; returns the height used.
double drawSampleTextLines(QPainter &painter, double x, double y, double width, int count, const QPalette &palette)
{
    const QList<double> insets = OnboardingSampleContent::textLineInsets(count);
    const QColor fill = sampleOpacity(SemanticColors::primary(palette), 0.09);
    double top = y;
    for (qsizetype i = 0; i < insets.size(); ++i) {
        painter.fillPath(sampleCapsule(QRectF(x, top, std::max(width - insets[i], 0.0), 7)), fill);
        // The 9-unit gap falls between lines only, so the caller adds its own spacing below. Five
        // lines use 5 * 7 + 4 * 9 = 71 units, four use 55, and a count of zero uses none.
        top += 7 + (i + 1 < insets.size() ? 9 : 0);
    }
    return top - y;
}

void paintBrowser(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    // Taken from the palette and not from the desktop, so named colours match the semantic ones
    // when a caller forces a scheme.
    const bool dark = Kit::isDark(palette);
    const QRectF area = rect.adjusted(20, 20, -20, -20);
    double y = area.top();

    // Toolbar: back, forward and the address capsule centred in the rest.
    const QFont callout = Kit::font(TextStyle::callout);
    // The 12 extra units are 6 above and 6 below the text; the address is later drawn at the
    // capsule's top plus 6.
    const double capsuleHeight = sampleLineHeight(callout) + 12;
    const double chevron = 14;
    const double chevronY = y + (capsuleHeight - chevron) / 2;
    Kit::drawSymbol(painter, QStringLiteral("chevron.left"), QPointF(area.left(), chevronY), chevron,
                    SemanticColors::secondary(palette));
    Kit::drawSymbol(painter, QStringLiteral("chevron.right"), QPointF(area.left() + chevron + 10, chevronY), chevron,
                    SemanticColors::tertiary(palette));
    // Two 14-unit symbols with 10 after each take 48 units. In a 720-wide rectangle the area spans
    // 20 to 700, the rest starts at 68 and is 632 wide, and the 360-wide capsule therefore starts
    // at 68 + 136 = 204.
    const double restLeft = area.left() + 2 * chevron + 20;
    const double restWidth = std::max(area.right() - restLeft, 0.0);
    const double capsuleWidth = std::min(360.0, restWidth);
    const QRectF capsule(restLeft + (restWidth - capsuleWidth) / 2, y, capsuleWidth, capsuleHeight);
    painter.fillPath(sampleCapsule(capsule), sampleOpacity(SemanticColors::quaternary(palette), 0.6));
    const QString address = OnboardingSampleContent::browserAddress();
    const double lock = Kit::pointSize(TextStyle::caption2);
    // The lock, a gap of 6 and the text are centred as one group, so the text width must be known
    // first. It is capped by what the capsule leaves, and drawSampleText() then elides the
    // address.
    const double textWidth = std::min(QFontMetricsF(callout).horizontalAdvance(address), capsuleWidth - lock - 6);
    const double pairLeft = capsule.center().x() - (lock + 6 + textWidth) / 2;
    Kit::drawSymbol(painter, QStringLiteral("lock.fill"), QPointF(pairLeft, capsule.center().y() - lock / 2), lock,
                    SemanticColors::secondary(palette));
    drawSampleText(painter, QPointF(pairLeft + lock + 6, capsule.top() + 6), textWidth, address, callout,
                   SemanticColors::secondary(palette));
    y += capsuleHeight + 18;

    // Hero card.
    const QRectF hero(area.left(), y, area.width(), 160);
    QLinearGradient gradient(hero.topLeft(), hero.bottomRight());
    gradient.setColorAt(0, sampleOpacity(Kit::namedColor(NamedColor::blue, dark), 0.75));
    gradient.setColorAt(0.5, sampleOpacity(Kit::namedColor(NamedColor::purple, dark), 0.6));
    gradient.setColorAt(1, sampleOpacity(Kit::namedColor(NamedColor::orange, dark), 0.5));
    painter.fillPath(ContinuousCornerPath::roundedRect(hero, 14), gradient);
    const QFont heroTitle = Kit::font(22, QFont::Bold, Kit::FontDesign::rounded);
    const double subtitleHeight = sampleLineHeight(callout);
    const double titleHeight = sampleLineHeight(heroTitle);
    // Worked upwards from the card's bottom: 18 of padding, the subtitle, a gap of 4, then the
    // title. Larger fonts thus grow towards the top and keep the bottom margin.
    const double textTop = hero.bottom() - 18 - subtitleHeight - 4 - titleHeight;
    drawSampleText(painter, QPointF(hero.left() + 18, textTop), hero.width() - 36, sampleCaption("Project board"),
                   heroTitle, Qt::white);
    drawSampleText(painter, QPointF(hero.left() + 18, textTop + titleHeight + 4), hero.width() - 36,
                   sampleCaption("Updated today"), callout, sampleOpacity(Qt::white, 0.85));
    y += 160 + 18;

    y += drawSampleTextLines(painter, area.left(), y, area.width(), 5, palette) + 18;

    // Tile row.
    const double tileWidth = std::max((area.width() - 2 * 14) / 3, 0.0);
    const NamedColor tiles[] = {NamedColor::teal, NamedColor::indigo, NamedColor::mint};
    for (int i = 0; i < 3; ++i) {
        painter.fillPath(
            ContinuousCornerPath::roundedRect(QRectF(area.left() + i * (tileWidth + 14), y, tileWidth, 90), 10),
            sampleOpacity(Kit::namedColor(tiles[i], dark), 0.3));
    }
}

void paintNotes(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    const bool dark = Kit::isDark(palette);
    const QRectF area = rect.adjusted(22, 22, -22, -22);
    double y = area.top();
    y += drawSampleText(painter, QPointF(area.left(), y), area.width(), sampleCaption("Today"),
                        Kit::font(24, QFont::Bold, Kit::FontDesign::rounded), SemanticColors::primary(palette));
    y += 14;
    y += drawSampleText(painter, QPointF(area.left(), y), area.width(), sampleCaption("Monday, a clear desk"),
                        Kit::font(TextStyle::callout), SemanticColors::secondary(palette));
    y += 14;

    const QFont body = Kit::font(TextStyle::body);
    const double rowHeight = sampleLineHeight(body);
    const double symbol = Kit::pointSize(TextStyle::body) + 2;
    for (int i = 0; i < 4; ++i) {
        const bool done = i < 2;
        const QString item = QString::fromLatin1(sampleChecklistItems[i]);
        // The symbol is 2 units larger than the body text and is centred on the text row, so its
        // offset follows the font's real line height. Done items also get the filled symbol, a
        // dimmer text colour and the line through them.
        Kit::drawSymbol(painter, done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                        QPointF(area.left(), y + (rowHeight - symbol) / 2), symbol,
                        done ? Kit::namedColor(NamedColor::yellow, dark) : SemanticColors::secondary(palette));
        const double textLeft = area.left() + symbol + 10;
        const QColor textColor = done ? SemanticColors::secondary(palette) : SemanticColors::primary(palette);
        drawSampleText(painter, QPointF(textLeft, y), area.right() - textLeft, item, body, textColor);
        if (done) {
            // The strike covers the text as shown: its natural width, or the available width when
            // the item had to be elided.
            const double width = std::min(QFontMetricsF(body).horizontalAdvance(item), area.right() - textLeft);
            painter.setPen(QPen(SemanticColors::secondary(palette), 1));
            painter.drawLine(QPointF(textLeft, y + rowHeight / 2), QPointF(textLeft + width, y + rowHeight / 2));
        }
        y += rowHeight + 14;
    }

    // The last row has already added 14, so these 4 make 18 above the divider; the 4 + 14 after
    // its 1-unit height put the same 18 below.
    y += 4;
    painter.fillRect(QRectF(area.left(), y, area.width(), 1), Kit::divider(palette));
    y += 1 + 4 + 14;
    drawSampleTextLines(painter, area.left(), y, area.width(), 4, palette);
}

void paintMusic(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    const bool dark = Kit::isDark(palette);
    const QColor pink = Kit::namedColor(NamedColor::pink, dark);
    const QRectF area = rect.adjusted(22, 22, -22, -22);

    // Left column: the album and its controls.
    const double art = std::max(std::min(200.0, (area.width() - 20) / 2), 0.0);
    const QRectF artRect(area.left(), area.top(), art, art);
    QConicalGradient angular(artRect.center(), 0);
    angular.setColorAt(0, Kit::namedColor(NamedColor::pink, dark));
    angular.setColorAt(1.0 / 3, Kit::namedColor(NamedColor::orange, dark));
    angular.setColorAt(2.0 / 3, Kit::namedColor(NamedColor::purple, dark));
    // The last stop repeats the first colour; a conical gradient meets itself at its start angle,
    // and different colours there would show a hard seam.
    angular.setColorAt(1, Kit::namedColor(NamedColor::pink, dark));
    painter.fillPath(ContinuousCornerPath::roundedRect(artRect, 14), angular);
    Kit::drawSymbol(painter, QStringLiteral("waveform"), artRect.center() - QPointF(24, 24), 48,
                    sampleOpacity(Qt::white, 0.85));
    double y = artRect.bottom() + 10;
    y += drawSampleText(painter, QPointF(area.left(), y), art, sampleCaption("Focus Hours"),
                        Kit::font(TextStyle::headline), SemanticColors::primary(palette));
    y += 10;
    y += drawSampleText(painter, QPointF(area.left(), y), art, sampleCaption("Ambient \u00B7 12 songs"),
                        Kit::font(TextStyle::caption), SemanticColors::secondary(palette));
    y += 10 + 4;
    const double small = 14;
    const double large = Kit::pointSize(TextStyle::title);
    double x = area.left();
    // The outer symbols are smaller than the pause symbol, so half the size difference is added to
    // line up their centres. Each x step is the previous symbol's size plus 18.
    Kit::drawSymbol(painter, QStringLiteral("backward.fill"), QPointF(x, y + (large - small) / 2), small, pink);
    x += small + 18;
    Kit::drawSymbol(painter, QStringLiteral("pause.circle.fill"), QPointF(x, y), large, pink);
    x += large + 18;
    Kit::drawSymbol(painter, QStringLiteral("forward.fill"), QPointF(x, y + (large - small) / 2), small, pink);

    // Right column: the tracks.
    const double left = area.left() + art + 20;
    const double width = std::max(area.right() - left, 0.0);
    const QFont callout = Kit::font(TextStyle::callout);
    const QFont caption = Kit::monospacedDigits(Kit::font(TextStyle::caption));
    // Number, name and duration share a row but use two fonts, so the taller one sets the row
    // height and neither is cramped.
    const double rowHeight = std::max(sampleLineHeight(callout), sampleLineHeight(caption));
    // Starts the second column at the top again; the same y served the album column until here.
    y = area.top();
    const QList<OnboardingSampleContent::Track> tracks = OnboardingSampleContent::tracks();
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const auto &track = tracks[i];
        drawSampleText(painter, QPointF(left, y), 16, QString::number(i + 1), caption,
                       SemanticColors::secondary(palette), Qt::AlignHCenter);
        // Measured before the name is drawn, because the duration is placed against the right edge
        // and the name gets what is left. Digits of equal width keep the durations aligned from
        // row to row.
        const double durationWidth = QFontMetricsF(caption).horizontalAdvance(track.duration);
        drawSampleText(painter, QPointF(left + width - durationWidth, y), durationWidth, track.duration, caption,
                       SemanticColors::secondary(palette));
        const QFont name = track.highlighted ? Kit::font(TextStyle::callout, QFont::DemiBold) : callout;
        // The 26 units are the 16-wide number column plus a gap of 10, and another 10 keep the
        // name off the duration. The clamp turns a column too narrow for both into a zero width.
        drawSampleText(painter, QPointF(left + 26, y), std::max(width - 26 - durationWidth - 10, 0.0), track.name, name,
                       track.highlighted ? pink : SemanticColors::primary(palette));
        y += rowHeight + 12;
    }
}

void paintMail(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    const bool dark = Kit::isDark(palette);
    const QColor cyan = Kit::namedColor(NamedColor::cyan, dark);
    const QFont sender = Kit::font(TextStyle::callout, QFont::DemiBold);
    const QFont callout = Kit::font(TextStyle::callout);
    const QFont caption = Kit::font(TextStyle::caption);
    double y = rect.top() + 6;
    for (const auto &message : OnboardingSampleContent::messages()) {
        // Sender line, gap of 3, subject line, gap of 3 and the 5-high preview bar. The row adds
        // 20 for padding of 10 above and below, so a change to the drawing steps further down has
        // to be matched here.
        const double textHeight = sampleLineHeight(sender) + 3 + sampleLineHeight(callout) + 3 + 5;
        const QRectF row(rect.left(), y, rect.width(), textHeight + 20);
        // Filled first, since the dot, texts and bar are painted over it.
        if (message.highlighted)
            painter.fillRect(row, sampleOpacity(cyan, 0.12));
        const double left = row.left() + 16;
        if (message.unread) {
            // Text drawn for an earlier message leaves a pen behind, which would outline the dot.
            painter.setPen(Qt::NoPen);
            painter.setBrush(cyan);
            painter.drawEllipse(QRectF(left, row.top() + 10 + 6, 8, 8));
        }
        // The dot's column stays reserved for read messages too, so the texts line up. The offset
        // from the row's edge is 16 + 8 + 12 = 36, which is also where the divider below starts.
        const double textLeft = left + 8 + 12;
        const double textWidth = std::max(row.right() - 16 - textLeft, 0.0);
        double top = row.top() + 10;
        // The time keeps its full natural width at the right; the sender gets the rest less a gap
        // of 8 and is elided if needed.
        const double timeWidth = QFontMetricsF(caption).horizontalAdvance(message.time);
        drawSampleText(painter, QPointF(textLeft + textWidth - timeWidth, top), timeWidth, message.time, caption,
                       SemanticColors::secondary(palette));
        top += drawSampleText(painter, QPointF(textLeft, top), std::max(textWidth - timeWidth - 8, 0.0), message.sender,
                              sender, SemanticColors::primary(palette));
        top += 3;
        top += drawSampleText(painter, QPointF(textLeft, top), textWidth, message.subject, callout,
                              SemanticColors::primary(palette));
        top += 3;
        painter.fillPath(sampleCapsule(QRectF(textLeft, top, std::max(textWidth - 60, 0.0), 5)),
                         sampleOpacity(SemanticColors::primary(palette), 0.08));
        // For QRectF the bottom is exactly top plus height, so the divider sits directly under the
        // row and the next row begins 1 unit later.
        y = row.bottom();
        painter.fillRect(QRectF(rect.left() + 36, y, std::max(rect.width() - 36, 0.0), 1), Kit::divider(palette));
        y += 1;
    }
}

} // namespace

OnboardingSampleContent::OnboardingSampleContent(OnboardingSampleApp app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
}

void OnboardingSampleContent::paint(QPainter &painter, const QRectF &rect, OnboardingSampleApp app,
                                    const QPalette &palette)
{
    // The painter functions change the clip, hints, font, pen and brush; save and restore keep
    // those changes from the caller.
    painter.save();
    // Intersecting respects a clip the caller has already set. It is also what cuts off content
    // too tall for the rectangle, since the painter functions don't stop at its bottom edge.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (app) {
    case OnboardingSampleApp::browser:
        paintBrowser(painter, rect, palette);
        break;
    case OnboardingSampleApp::notes:
        paintNotes(painter, rect, palette);
        break;
    case OnboardingSampleApp::music:
        paintMusic(painter, rect, palette);
        break;
    case OnboardingSampleApp::mail:
        paintMail(painter, rect, palette);
        break;
    }
    painter.restore();
}

QList<double> OnboardingSampleContent::textLineInsets(int count)
{
    QList<double> insets;
    for (int i = 0; i < count; ++i)
        insets.append(double((i * 37) % 5) * 28);
    // The remainders for 0 to 4 are 0, 2, 4, 1 and 3, giving insets of 0, 56, 112, 28 and 84. The
    // uneven right edge looks like text yet is the same on each repaint, and the pattern repeats
    // after five lines.
    return insets;
}

QList<OnboardingSampleContent::Track> OnboardingSampleContent::tracks()
{
    const char *const names[] = {"Morning Light", "Quiet Grid",   "Half and Half",
                                 "Golden Ratio",  "Soft Corners", "Long Weekend"};
    QList<Track> result;
    // Seconds grow by 7 from 12, so the durations run 3:12, 3:19, 3:26 up to 3:47. The formula
    // holds for seven tracks; an eighth would read 3:61. The third track is the highlighted one.
    for (int i = 0; i < 6; ++i) {
        result.append(
            {QString::fromLatin1(names[i]), QStringLiteral("3:%1").arg(i * 7 + 12, 2, 10, QLatin1Char('0')), i == 2});
    }
    return result;
}

QList<OnboardingSampleContent::MailMessage> OnboardingSampleContent::messages()
{
    const char *const times[] = {"9:41", "8:12", "Yesterday", "Friday", "Friday"};
    const struct {
        const char *sender;
        const char *subject;
        bool unread;
    } rows[] = {
        {"Ilra", "Lunch on Thursday?", true},          {"Design Team", "New wallpapers are up", true},
        {"Pemmet", "Re: the window shortcuts", false}, {"Rodvik", "Weekend plans", false},
        {"Calendar", "Tomorrow at 9:30", false},
    };
    QList<MailMessage> result;
    // Times and rows are parallel arrays, joined by index, so both need an entry for each of the
    // five messages. Only the times pass through translation, and the first message is the
    // highlighted one.
    for (int i = 0; i < 5; ++i) {
        result.append({QString::fromLatin1(rows[i].sender), QString::fromLatin1(rows[i].subject),
                       sampleCaption(times[i]), rows[i].unread, i == 0});
    }
    return result;
}

QStringList OnboardingSampleContent::texts(OnboardingSampleApp app)
{
    // The captions repeat the literals used in the painter functions, so a changed caption has to
    // be changed in both places. Tracks and messages become one string each, such as "Half and
    // Half, 3:26".
    QStringList result;
    switch (app) {
    case OnboardingSampleApp::browser:
        result = {browserAddress(), sampleCaption("Project board"), sampleCaption("Updated today")};
        break;
    case OnboardingSampleApp::notes:
        result = {sampleCaption("Today"), sampleCaption("Monday, a clear desk")};
        for (const char *item : sampleChecklistItems)
            result.append(QString::fromLatin1(item));
        break;
    case OnboardingSampleApp::music:
        result = {sampleCaption("Focus Hours"), sampleCaption("Ambient \u00B7 12 songs")};
        for (const Track &track : tracks())
            result.append(track.name + QStringLiteral(", ") + track.duration);
        break;
    case OnboardingSampleApp::mail:
        for (const MailMessage &message : messages())
            result.append(QStringList{message.sender, message.subject, message.time}.join(QStringLiteral(", ")));
        break;
    }
    return result;
}

// The ending .invalid is reserved by standard for names that never resolve, so the sample can't
// point at a real site.
QString OnboardingSampleContent::browserAddress() { return QStringLiteral("projects.vorazar-sample.invalid"); }

void OnboardingSampleContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Uses the widget's own palette, so the live view follows the scheme it is shown in.
    paint(painter, QRectF(rect()), m_app, palette());
}

} // namespace Vorazar
