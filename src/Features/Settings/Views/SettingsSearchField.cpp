/*
 * Builds a search box from a painted magnifying glass, a frameless line edit and a clear button,
 * laid out in one row over a rounded fill. The line edit holds the only copy of the text. Typing,
 * setText() and the clear button all end in its textChanged signal, whose handler first updates
 * the clear button and then passes the text on to the owner.
 */
#include "Features/Settings/Views/SettingsSearchField.h"

#include "Features/Settings/Views/SettingsStyle.h"
#include "Shared/Interface/ContinuousCornerPath.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace Vorazar {

namespace {

// A magnifying glass drawn in the secondary colour.
class SearchGlyph final : public QWidget {
public:
    explicit SearchGlyph(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SettingsColors::secondary(palette()), 1.6, Qt::SolidLine, Qt::RoundCap));
        // The circle has its centre at 5.5, 5.5 and a radius of 4. The handle starts at 8.6, 8.6,
        // about 4.4 from that centre, so it joins the 1.6-wide stroke without entering the glass.
        painter.drawEllipse(QRectF(1.5, 1.5, 8, 8));
        painter.drawLine(QPointF(8.6, 8.6), QPointF(12.5, 12.5));
    }
};

} // namespace

SettingsSearchField::SettingsSearchField(Options options, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_clear(new QToolButton(this))
{
    setObjectName(QStringLiteral("SettingsSearchField"));
    auto *row = new QHBoxLayout(this);
    const int padding = options.isCompact ? 8 : 12;
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(8);

    row->addWidget(new SearchGlyph(this), 0, Qt::AlignVCenter);

    m_edit->setPlaceholderText(options.prompt);
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Transparent, so that the rounded fill painted by the surrounding widget shows behind the
    // text.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_edit->setAccessibleName(options.accessibilityLabel.value_or(options.prompt));
    row->addWidget(m_edit, 1, Qt::AlignVCenter);

    m_clear->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    m_clear->setAutoRaise(true);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setToolTip(options.clearLabel);
    m_clear->setAccessibleName(options.clearLabel);
    // updateClearButton() casts the button's effect to this type without a check, so it must be
    // set before the first call and not be replaced by another kind.
    m_clear->setGraphicsEffect(new QGraphicsOpacityEffect(m_clear));
    // Keeps its place while invisible, so typing never moves the text field.
    QSizePolicy keep = m_clear->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(keep);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);

    // Clearing emits textChanged, so the owner hears of it the same way as of typing; the focus
    // then returns to the field for the next query.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_edit->clear();
        m_edit->setFocus(Qt::OtherFocusReason);
    });
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        updateClearButton();
        emit textChanged(text);
    });
    setFocusProxy(m_edit);
    // No signal has fired yet, so the button's state for the empty field is set by hand.
    updateClearButton();
}

QString SettingsSearchField::text() const { return m_edit->text(); }

void SettingsSearchField::setText(const QString &text) { m_edit->setText(text); }

void SettingsSearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The factors multiply: 0.18 * 0.5 gives 0.09 of the secondary colour's own opacity.
    const QColor fill = SettingsColors::withOpacity(SettingsColors::secondary(palette()), 0.18 * 0.5);
    painter.fillPath(ContinuousCornerPath::roundedRect(rect(), 8), fill);
}

// The tooltip keeps the clear label, so the accessible name can be restored from it after it was
// emptied.
void SettingsSearchField::updateClearButton()
{
    const bool hasText = !m_edit->text().isEmpty();
    static_cast<QGraphicsOpacityEffect *>(m_clear->graphicsEffect())->setOpacity(hasText ? 1 : 0);
    m_clear->setEnabled(hasText);
    // Hidden from assistive technology while empty; the place stays through the opacity.
    m_clear->setAccessibleName(hasText ? m_clear->toolTip() : QString());
}

} // namespace Vorazar
