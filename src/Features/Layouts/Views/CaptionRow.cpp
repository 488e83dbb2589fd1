/*
 * Shows one line on a rounded, faintly tinted strip, in one of two states: a title with optional
 * key caps, or a plain description. The two show methods switch the state by hiding and showing
 * the child widgets. That visibility is the only record of it, and the text getters and
 * keyCombination() read it back.
 */
#include "Features/Layouts/Views/CaptionRow.h"

#include "Features/Layouts/Views/KeyCombinationView.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace Vorazar {

CaptionRow::CaptionRow(const Platform::KeyboardLayout *layout, QWidget *parent)
    : QWidget(parent)
    , m_layout(layout)
{
    const InterfaceTypography typography(font());
    setMinimumHeight(minimumRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);

    m_title = new QLabel(this);
    QFont titleFont = typography.supporting();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_description = new QLabel(this);
    m_description->setFont(typography.metadata());
    QPalette secondary = m_description->palette();
    secondary.setColor(QPalette::WindowText, SemanticColors::secondary(palette()));
    m_description->setPalette(secondary);
    // Created once with an empty combination and refilled by showAction(), so the view itself is
    // never replaced.
    m_keys = new KeyCombinationView({}, layout, false, this);

    row->addWidget(m_title);
    row->addWidget(m_description);
    // Pushes the key caps to the far end. Hidden widgets take no room in the layout, so whichever
    // label is shown starts at the leading edge.
    row->addStretch(1);
    row->addWidget(m_keys);
    showLastActionDescription(QStringLiteral("Ready"));
}

void CaptionRow::showAction(const QString &title, std::optional<ShortcutDefinition> shortcut)
{
    m_description->hide();
    m_title->setText(title);
    m_title->show();
    // Without a shortcut the view keeps its former keys and is merely hidden.
    if (shortcut)
        m_keys->setShortcut(*shortcut);
    m_keys->setVisible(shortcut.has_value());
}

void CaptionRow::showLastActionDescription(const QString &description)
{
    m_title->hide();
    m_keys->hide();
    m_description->setText(description);
    m_description->show();
}

// isHidden() reflects the explicit hide() and show() calls on the child, so the getters also
// answer correctly while the row itself is not on screen; isVisible() would not.
QString CaptionRow::titleText() const { return m_title->isHidden() ? QString() : m_title->text(); }
QString CaptionRow::descriptionText() const { return m_description->isHidden() ? QString() : m_description->text(); }
KeyCombinationView *CaptionRow::keyCombination() const { return m_keys->isHidden() ? nullptr : m_keys; }

void CaptionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousCornerPath::roundedRect(rect(), cornerRadius),
                     SemanticColors::withOpacity(SemanticColors::quaternary(palette()), 0.4));
}

} // namespace Vorazar
