/*
 * Paints the snap island and keeps its tiles in step with the model it observes. A change in the
 * model enters through modelChanged, which rebuilds the tiles when the configuration or
 * presentation differs from the one they were built for, passes the selection on to them and
 * starts the title's fade. The paint handler draws the surface, the header and the hairline below
 * it; the tiles are child widgets that paint themselves. The model is held by reference and must
 * outlive the view.
 */
#include "Features/SnapIsland/Views/SnapIslandView.h"

#include "Features/SnapIsland/SnapIslandLayout.h"
#include "Features/SnapIsland/Views/SnapIslandSilhouette.h"
#include "Features/SnapIsland/Views/SnapLayoutTile.h"
#include "Features/SnapIsland/Views/SnapOverlayModel.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

constexpr double headerInset = 16;
constexpr double headerSpacing = 7;
constexpr double hairlineInset = 12;

} // namespace

SnapIslandView::SnapIslandView(SnapOverlayModel &model, SelectHandler onSelect, SnapIslandMotion motion,
                               QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_onSelect(std::move(onSelect))
    , m_motion(std::move(motion))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Set before the view starts observing, so the first change is compared with the title already
    // on show instead of an empty one.
    m_shownTitle = headerTitle();
    if (m_motion.scheduler)
        m_titleTicker = std::make_unique<AnimationTicker>(*m_motion.scheduler, [this] {
            update();
            if (m_motion.frame)
                m_motion.frame();
        });
    m_observer = m_model.observe([this] { modelChanged(); });
    rebuild();
}

// The observer captures this, so it has to leave the model before the view is gone.
SnapIslandView::~SnapIslandView() { m_model.removeObserver(m_observer); }

QString SnapIslandView::headerTitle() const
{
    const auto selected = m_model.selectedAction();
    return selected ? title(*selected) : QStringLiteral("Choose a layout");
}

double SnapIslandView::titleProgress() const
{
    // Without a ticker, or once it has stopped, the new title counts as fully shown.
    if (!m_titleTicker || !m_titleTicker->isRunning())
        return 1;
    // A spring can swing past its target; the clamp keeps both opacities, progress and 1 -
    // progress, between 0 and 1.
    return std::clamp(titleSpring.value(m_titleTicker->elapsed()), 0.0, 1.0);
}

QString SnapIslandView::hint() const
{
    if (m_onSelect)
        return QStringLiteral("Click a layout to preview");
    return m_model.selectedAction() ? QStringLiteral("Release to snap") : QStringLiteral("Drag over a tile");
}

QString SnapIslandView::rowLabel(qsizetype row, const SnapIslandConfiguration &configuration)
{
    // The fixed names fit just the standard action list. Another configuration gets numbered names
    // counted from 1, so row 0 reads "Layouts row 1".
    if (configuration.actions() == SnapIslandLayout::actions()) {
        switch (row) {
        case 0:
            return QStringLiteral("Halves and corners");
        case 1:
            return QStringLiteral("Thirds");
        case 2:
            return QStringLiteral("Quarters");
        default:
            return QStringLiteral("Window layouts");
        }
    }
    return QStringLiteral("Layouts row ") + QString::number(row + 1);
}

QStringList SnapIslandView::rowLabels() const
{
    QStringList labels;
    const auto rows = m_model.actionRows();
    for (qsizetype row = 0; row < rows.size(); ++row)
        labels.append(rowLabel(row, m_model.configuration()));
    return labels;
}

void SnapIslandView::modelChanged()
{
    // A change of selection alone keeps the tiles, so that their running springs carry on instead
    // of starting over in new widgets.
    if (!m_built || m_builtConfiguration != m_model.configuration() || m_builtPresentation != m_model.presentation())
        rebuild();
    for (SnapLayoutTile *tile : m_tiles)
        tile->setSelected(m_model.selectedAction() == tile->action());
    if (const QString title = headerTitle(); title != m_shownTitle) {
        // The title last shown becomes the one that fades out. A change in the middle of a fade
        // starts a new fade from that title and drops the older one.
        m_previousTitle = m_shownTitle;
        m_shownTitle = title;
        if (m_titleTicker) {
            if (m_motion.reduceMotion && m_motion.reduceMotion())
                m_titleTicker->stop();
            else
                m_titleTicker->start(titleSpring.settlingTime());
        }
    }
    update();
}

void SnapIslandView::rebuild()
{
    // The tiles are deleted at once, so pointers taken earlier from tiles() are invalid after a
    // rebuild.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    m_builtConfiguration = m_model.configuration();
    m_builtPresentation = m_model.presentation();
    m_built = true;
    const Size size = SnapIslandLayout::preferredSize(m_builtPresentation, m_builtConfiguration);
    // Rounded up so that a fractional size is not cut off: a width of 300.2 gives 301.
    resize(int(std::ceil(size.width)), int(std::ceil(size.height)));
    // The layout's cells are y-up in a panel frame; the view is y-down.
    const Rect panel{0, 0, size.width, size.height};
    const auto rows = m_model.actionRows();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        for (qsizetype column = 0; column < rows[row].size(); ++column) {
            const Rect cell =
                SnapIslandLayout::cellFrame(row, column, panel, m_builtPresentation, m_builtConfiguration);
            auto *tile = new SnapLayoutTile(rows[row][column], cell.size, m_motion, this);
            // Flips the y axis: the cell's top edge is its maxY in the panel. With a height of
            // 150.4 and a maxY of 100, the tile lands at y = round(50.4) = 50. The height before
            // rounding up is used, because cellFrame worked in that panel.
            tile->move(int(std::lround(cell.minX())), int(std::lround(size.height - cell.maxY())));
            tile->setSelected(m_model.selectedAction() == tile->action());
            if (m_onSelect)
                tile->setOnSelect(m_onSelect);
            tile->setAccessibleDescription(rowLabel(row, m_builtConfiguration));
            // A child added to a parent that is already visible stays hidden until shown, as
            // happens in a rebuild while the island is open.
            tile->show();
            m_tiles.append(tile);
        }
    }
}

void SnapIslandView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SnapIslandPresentation &presentation = m_model.presentation();
    const QRectF bounds = rect();
    const QPainterPath surface = SnapIslandSilhouette::path(bounds, presentation);
    const bool attached = presentation.attachesToNotch;
    // Both surfaces are dark: the notch's black and the plate of the dark ultra-thin material.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    dark.setColor(QPalette::WindowText, Qt::white);
    const MaterialLook material = Materials::look(Material::ultraThin, dark, m_backdropBlurs);
    if (attached) {
        painter.fillPath(surface, Qt::black);
    } else {
        painter.fillPath(surface, material.fill);
        painter.setPen(QPen(QColor(255, 255, 255, 36), 1));
        painter.drawPath(surface);
    }
    const QColor text = material.primary;
    const QColor secondary = attached ? SemanticColors::withOpacity(text, 0.5) : material.secondary;

    // The header starts below the connector band, which keeps the neck free of text.
    const double top = presentation.connectorHeight;
    const QRectF header(headerInset, top, bounds.width() - 2 * headerInset, SnapIslandLayout::headerHeight);
    const InterfaceTypography typography(font());
    QFont caption = typography.metadata();
    caption.setWeight(QFont::DemiBold);
    const int symbolSize = QFontMetrics(caption).height();
    const QPixmap symbol = SymbolGlyph::draw(headerSymbol(), symbolSize, SemanticColors::accent(palette()));
    double x = header.left();
    painter.drawPixmap(QPointF(x, header.center().y() - symbolSize / 2.0), symbol);
    x += symbolSize + headerSpacing;

    QFont hintFont = scaledFont(font(), 0.75, QFont::Medium);
    const double hintWidth = QFontMetricsF(hintFont).horizontalAdvance(hint());
    painter.setFont(caption);
    painter.setPen(text);
    // The title gets what the symbol and the hint leave, less a gap of 10. With a header from 16
    // to 284, a symbol of 14 and a hint of 80, x is 37 and the width 284 - 80 - 10 - 37 = 157. A
    // hint that leaves no room gives 0, not a negative width.
    const QRectF titleRect(x, header.top(), std::max(0.0, header.right() - hintWidth - 10 - x), header.height());
    // The new title fades in over the old one.
    const double progress = titleProgress();
    const auto drawTitle = [&](const QString &title, double opacity) {
        painter.setOpacity(opacity);
        painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(caption).elidedText(title, Qt::ElideRight, int(titleRect.width())));
    };
    // At a progress of 0.3 the old title is drawn at 0.7 and the new one at 0.3; once settled, the
    // old one is skipped.
    if (progress < 1)
        drawTitle(m_previousTitle, 1 - progress);
    drawTitle(headerTitle(), progress);
    // drawTitle leaves its opacity on the painter; without the reset the hint and the hairline
    // would fade along with the title.
    painter.setOpacity(1);
    painter.setFont(hintFont);
    painter.setPen(secondary);
    painter.drawText(header, Qt::AlignVCenter | Qt::AlignRight, hint());

    painter.fillRect(QRectF(hairlineInset, header.bottom() - 1, bounds.width() - 2 * hairlineInset, 1),
                     QColor(255, 255, 255, 23));
}

} // namespace Vorazar
