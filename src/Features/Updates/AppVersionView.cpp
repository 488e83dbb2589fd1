/*
 * Builds a right-aligned column of labels from the version, adding the channel badge, build label
 * and development mark only where they apply. Each label is also appended to m_labels in reading
 * order, and shownTexts() reads that list back for callers and for the accessible name.
 */
#include "Features/Updates/AppVersionView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

QLabel *selectableLabel(const QString &text, const QFont &font, bool secondary)
{
    // The label starts without a parent; placing it in the view's layouts makes the view its
    // owner.
    auto *label = new QLabel(text);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (secondary) {
        QPalette palette = label->palette();
        // Borrows the palette's disabled text colour for a dimmer look while the label stays
        // enabled and its text selectable.
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
        label->setPalette(palette);
    }
    return label;
}

} // namespace

AppVersionView::AppVersionView(AppVersion version, bool isDevelopment, const InterfaceTypography &typography,
                               QWidget *parent)
    : QWidget(parent)
    , m_version(std::move(version))
{
    setObjectName(QStringLiteral("AppVersionView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *versionRow = new QHBoxLayout;
    versionRow->setSpacing(8);
    versionRow->addStretch(1);
    // Reads m_version, since the constructor's argument has already been moved from.
    QLabel *versionLabel =
        selectableLabel(m_version.version, scaledFont(QApplication::font(), 1.5, QFont::DemiBold), false);
    m_labels << versionLabel;
    versionRow->addWidget(versionLabel, 0, Qt::AlignVCenter);
    if (const auto channel = m_version.channelLabel()) {
        QFont badgeFont = typography.metadata();
        badgeFont.setWeight(QFont::Medium);
        QLabel *badge = selectableLabel(*channel, badgeFont, true);
        badge->setObjectName(QStringLiteral("channelBadge"));
        badge->setContentsMargins(8, 4, 8, 4);
        // The selector matches the object name set above, which keeps the background to the badge.
        badge->setStyleSheet(
            QStringLiteral("QLabel#channelBadge { background: rgba(127,127,127,0.18); border-radius: 5px; }"));
        m_labels << badge;
        versionRow->addWidget(badge, 0, Qt::AlignVCenter);
    }
    column->addLayout(versionRow);
    if (const auto build = m_version.buildLabel()) {
        QLabel *buildLabel = selectableLabel(*build, typography.supporting(), true);
        m_labels << buildLabel;
        column->addWidget(buildLabel, 0, Qt::AlignRight);
    }
    if (isDevelopment) {
        QLabel *development = selectableLabel(QStringLiteral("Development"), typography.metadata(), true);
        m_labels << development;
        column->addWidget(development, 0, Qt::AlignRight);
    }
    // Has to come after the last label is added, because the name is joined from m_labels.
    setAccessibleName(shownTexts().join(QLatin1Char(' ')));
}

QStringList AppVersionView::shownTexts() const
{
    QStringList texts;
    for (const QLabel *label : m_labels)
        texts << label->text();
    return texts;
}

} // namespace Vorazar
