/*
 * Draws the boxes that hold settings rows and the strip pinned under a page. A group stacks an
 * optional header, its box and an optional footer, and addRow puts rows into the box's own layout,
 * so header and footer stay outside the painted border. Both painted widgets take their colours
 * from the palette at paint time.
 */
#include "Features/Settings/Views/SettingsGroup.h"

#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Shared/Interface/ContinuousCornerPath.h"

#include <QAccessible>
#include <QPainter>
#include <QVBoxLayout>

namespace Vorazar {

SettingsBox::SettingsBox(InterfaceContrast contrast, QWidget *parent)
    : QWidget(parent)
    , m_contrast(contrast)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(16, 16, 16, 16);
    m_rows->setSpacing(16);
}

void SettingsBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill comes first, so the translucent border is drawn over the background colour.
    painter.fillPath(ContinuousCornerPath::roundedRect(rect(), 14), SettingsColors::controlBackground(palette()));
    const double opacity = m_contrast.borderOpacity(0.07, 0.4);
    painter.setPen(QPen(SettingsColors::withOpacity(SettingsColors::primary(palette()), opacity), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousCornerPath::roundedBorder(rect(), 14, 1));
}

// Passes the title on twice, as header and as anchor, with an empty footer that adds no widget.
SettingsGroup::SettingsGroup(const QString &title, const SettingsEnvironment &environment, QWidget *parent)
    : SettingsGroup(Options{title, {}, title}, environment, parent)
{
}

SettingsGroup::SettingsGroup(Options options, const SettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_box(new SettingsBox(environment.contrast))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (!options.header.isEmpty()) {
        QLabel *header = makeSettingsText(options.header, environment.typography.sectionTitle(), false);
        header->setAccessibleDescription(QStringLiteral("heading"));
        layout->addWidget(header);
    }
    layout->addWidget(m_box);
    if (!options.footer.isEmpty())
        layout->addWidget(makeSettingsText(options.footer, environment.typography.supporting(), true));
    optionalSettingsAnchor(*this, options.anchor);
}

void SettingsGroup::addRow(QWidget *row) { m_box->rows().addWidget(row); }

SettingsInspectorBar::SettingsInspectorBar(QWidget *content, QWidget *parent)
    : QWidget(parent)
{
    // Shares the page column's default width and side padding, so bar and page content line up;
    // the vertical padding is 12 instead of 24.
    auto *layout = makeSettingsLayout(SettingsPageColumnLayout{1100, 24, 12}, this);
    // The divider sits on the top edge; it is painted, so the column keeps its padding.
    layout->addWidget(content);
    setAutoFillBackground(false);
}

void SettingsInspectorBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(QPen(SettingsColors::withOpacity(SettingsColors::primary(palette()), 0.15), 1));
    // A pen of width 1 centred on y = 0.5 covers 0 to 1, exactly the top pixel row.
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

} // namespace Vorazar
