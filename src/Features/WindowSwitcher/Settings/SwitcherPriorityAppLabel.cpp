/*
 * Builds one row of the priority-app list and finds the icon for it. The icon sources are gathered
 * once by read, so a caller that draws several rows can hand the same set to each. The icon lookup
 * falls from the most specific source to the most general and ends in a drawn symbol. It works in
 * device pixels, so the caller multiplies by the pixel ratio first and sets that ratio on the
 * pixmap afterwards.
 */
#include "Features/WindowSwitcher/Settings/SwitcherPriorityAppLabel.h"

#include "Features/Settings/Views/SettingsStyle.h"
#include "Platform/ApplicationFiles.h"
#include "Platform/Workspace.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

QImage priorityIconCopy(const QImage &image, int size)
{
    // An image of the right size still gets its own pixel data through copy(). Any other is forced
    // to the square, so a 32 × 16 image is stretched, not letterboxed.
    if (image.size() == QSize(size, size))
        return image.copy();
    return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

SwitcherPriorityAppIconSources
SwitcherPriorityAppIconSources::read(const Platform::Workspace &workspace,
                                     const Platform::ApplicationFiles *applicationFiles,
                                     Platform::ApplicationFiles::InstalledIcons installed)
{
    // With neither an index nor a files object, installed stays empty and icon() skips that
    // source.
    if (!installed && applicationFiles)
        installed = applicationFiles->installedIcons();
    return {workspace.runningApplications(), std::move(installed), applicationFiles};
}

QImage SwitcherPriorityAppLabel::icon(const SwitcherPriorityApp &app, int size,
                                      const SwitcherPriorityAppIconSources &icons)
{
    const QString id = app.id();
    for (const Platform::RunningApplication &running : icons.running) {
        if (!running.bundleIdentifier || running.bundleIdentifier->toLower() != id)
            continue;
        // The first match decides: if it has no icon, the search goes on to the installed icons,
        // not to another process with the same identifier.
        if (!running.icon.isNull())
            return priorityIconCopy(running.icon, size);
        break;
    }
    if (icons.installed) {
        if (QImage installed = icons.installed(app.bundleIdentifier, size); !installed.isNull())
            return priorityIconCopy(installed, size);
    }
    if (icons.applicationFiles) {
        if (QImage generic = icons.applicationFiles->genericIcon(size); !generic.isNull())
            return priorityIconCopy(generic, size);
    }
    return SymbolGlyph::draw(QStringLiteral("macwindow"), size, Qt::gray).toImage();
}

SwitcherPriorityAppLabel::SwitcherPriorityAppLabel(SwitcherPriorityApp app, bool showsIdentifier,
                                                   const SwitcherPriorityAppIconSources &icons, QWidget *parent)
    : QWidget(parent)
    , m_app(std::move(app))
    , m_showsIdentifier(showsIdentifier)
{
    setFixedHeight(32);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *iconView = new QLabel;
    iconView->setObjectName(QStringLiteral("priorityAppIcon"));
    iconView->setFixedSize(28, 28);
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 1.5 the icon is made 42 pixels wide and shown at 28 logical pixels.
    QPixmap pixmap = QPixmap::fromImage(icon(m_app, qRound(28 * ratio), icons));
    pixmap.setDevicePixelRatio(ratio);
    iconView->setPixmap(pixmap);
    iconView->setAccessibleName(QString()); // decoration
    row->addWidget(iconView, 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    auto *name = new QLabel(m_app.displayName);
    name->setObjectName(QStringLiteral("priorityAppName"));
    name->setTextFormat(Qt::PlainText);
    text->addWidget(name);
    if (m_showsIdentifier) {
        auto *identifier = new QLabel;
        identifier->setObjectName(QStringLiteral("priorityAppIdentifier"));
        identifier->setTextFormat(Qt::PlainText);
        QFont caption = font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        // The font must be set before the text is shortened, because the limit of 320 is measured
        // with the label's own metrics.
        identifier->setFont(caption);
        SettingsColors::makeSecondary(*identifier);
        // One line, shortened in the middle.
        identifier->setText(identifier->fontMetrics().elidedText(m_app.bundleIdentifier, Qt::ElideMiddle, 320));
        text->addWidget(identifier);
    }
    row->addLayout(text, 1);
    setToolTip(m_app.displayName + QLatin1Char('\n') + m_app.bundleIdentifier);
}

} // namespace Vorazar
