#include "Features/Shortcuts/Views/ShortcutConflictBanner.h"

#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace Vorazar {

namespace {
const QColor bannerOrange(255, 149, 0);
constexpr int bannerSymbolSize = 16;
} // namespace

ShortcutConflictBanner::ShortcutConflictBanner(ShortcutChange change, PreferencesStore &preferences,
                                               const Platform::KeyboardLayout *layout, QWidget *parent)
    : QWidget(parent)
    , m_change(std::move(change))
{
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *band = new QHBoxLayout(this);
    band->setContentsMargins(24, 12, 24, 12);
    band->setSpacing(0);

    auto *row = new QWidget;
    row->setMaximumWidth(maximumRowWidth);
    auto *items = new QHBoxLayout(row);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(12);
    // No alignment: an aligned row would get its size hint, narrower than the band whose height
    // was measured for the whole width, and its wrapped message would lose its last lines. Past
    // its maximum width the row keeps to the leading edge and the stretch takes the rest.
    band->addWidget(row, 1);
    band->addStretch(0);

    // A preset's change moved nothing: no swap symbol.
    if (m_change.hasDisplacements()) {
        m_swapSymbol = new QLabel;
        m_swapSymbol->setPixmap(SymbolGlyph::icon(QStringLiteral("arrow.triangle.swap"), bannerOrange)
                                    .pixmap(bannerSymbolSize, bannerSymbolSize));
        m_swapSymbol->setAccessibleName(QStringLiteral("Shortcut moved"));
        items->addWidget(m_swapSymbol);
    }
    m_message = new QLabel(m_change.message(layout));
    m_message->setWordWrap(true);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    items->addWidget(m_message, 1);
    items->addSpacing(8);

    m_undo = new QPushButton(QStringLiteral("Undo"));
    m_undo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_undo, &QPushButton::clicked, this, [&preferences] { preferences.undoLastShortcutChange(); });
    items->addWidget(m_undo);

    m_dismiss = new QToolButton;
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIcon(SymbolGlyph::icon(QStringLiteral("xmark"), SemanticColors::secondary(palette())));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->setToolTip(QStringLiteral("Dismiss"));
    connect(m_dismiss, &QToolButton::clicked, this, [&preferences] { preferences.dismissLastShortcutChange(); });
    items->addWidget(m_dismiss);
}

void ShortcutConflictBanner::paintEvent(QPaintEvent *)
{
    // The bar's background, with a divider along the bottom edge drawn over it.
    QPainter painter(this);
    painter.fillRect(rect(), SemanticColors::windowBackground(palette()).darker(104));
    painter.setPen(QPen(SemanticColors::tertiary(palette()), 1));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

} // namespace Vorazar
