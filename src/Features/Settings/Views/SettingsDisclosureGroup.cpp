/*
 * Toggles a block of content under a clickable header. The arrow's click and a left-button release
 * on the label both go through setExpanded, the single place that keeps the stored state, the
 * arrow direction, the content's visibility and the change callback in step. The label needs no
 * click signal of its own, because an event filter watches it from here.
 */
#include "Features/Settings/Views/SettingsDisclosureGroup.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace Vorazar {

SettingsDisclosureGroup::SettingsDisclosureGroup(QWidget *label, QWidget *content, bool expanded, int contentSpacing,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_arrow(new QToolButton)
    , m_label(label)
    , m_content(content)
{
    m_arrow->setAutoRaise(true);
    m_arrow->setFocusPolicy(Qt::TabFocus);
    m_arrow->setAccessibleName(QStringLiteral("Show details"));
    connect(m_arrow, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    m_label->installEventFilter(this);
    m_label->setSizePolicy(QSizePolicy::Expanding, m_label->sizePolicy().verticalPolicy());

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    header->addWidget(m_arrow, 0, Qt::AlignTop);
    header->addWidget(m_label, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(contentSpacing);
    layout->addLayout(header);
    layout->addWidget(m_content);

    // Starts from the opposite state so that setExpanded doesn't return early and the arrow and
    // visibility get their first values.
    m_expanded = !expanded;
    setExpanded(expanded);
    m_changed = nullptr;
}

void SettingsDisclosureGroup::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_arrow->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
    if (m_changed)
        m_changed(expanded);
}

bool SettingsDisclosureGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        setExpanded(!m_expanded);
        // Returning false lets the label still receive the release it was watched for.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Vorazar
