#include "App/SettingsWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>

namespace Vorazar {

SettingsWindow::SettingsWindow(const QString &title, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(title);
    // Closing hides; the window lives as long as the application and can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_applicationMenu = menuBar()->addMenu(title);
    // The content's minimum holds inside the scroller; the window itself may be smaller.
    m_scroller = new QScrollArea(this);
    m_scroller->setObjectName(QStringLiteral("SettingsContentScroller"));
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setWidgetResizable(true);
    setCentralWidget(m_scroller);
    setContent(new QWidget(this));
    resize(defaultSize);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::setContent(QWidget *content)
{
    content->setMinimumSize(minimumContentSize);
    delete m_scroller->takeWidget();
    m_scroller->setWidget(content);
    m_content = content;
}

QSize SettingsWindow::roomOn(const QScreen &screen) const
{
    // A frame already drawn is measured; before that a typical one is assumed.
    const QSize measured = frameGeometry().size() - geometry().size();
    const QSize frame = testAttribute(Qt::WA_WState_Created) && !measured.isEmpty() ? measured : assumedFrame;
    return (screen.availableGeometry().size() - frame).expandedTo(QSize(1, 1));
}

void SettingsWindow::boundMinimumTo(const QScreen &screen)
{
    const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    const QSize room = roomOn(screen);
    setMinimumSize((minimumContentSize + QSize(0, menuHeight)).boundedTo(room));
    // The content gives way as far as its own layout lets it; the scroller shows the rest.
    if (m_content)
        m_content->setMinimumSize(minimumContentSize.boundedTo(room - QSize(0, menuHeight)));
}

void SettingsWindow::fitTo(QScreen &screen)
{
    const QRect available = screen.availableGeometry();
    const QSize room = roomOn(screen);
    const QSize frame = available.size() - room;
    setScreen(&screen);
    boundMinimumTo(screen);
    const QSize size = defaultSize.boundedTo(room);
    resize(size);
    const QPoint centre = available.center();
    move(std::max(available.left(), centre.x() - (size.width() + frame.width()) / 2),
         std::max(available.top(), centre.y() - (size.height() + frame.height()) / 2));
}

void SettingsWindow::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // Opened from a tray or a key, the window comes up where the pointer is: on that monitor,
        // and within it.
        QScreen *target = QGuiApplication::screenAt(QCursor::pos());
        if (!target)
            target = screen();
        if (target && (target != screen() || !target->availableGeometry().contains(frameGeometry())))
            fitTo(*target);
        else if (target)
            boundMinimumTo(*target);
    }
    QMainWindow::setVisible(visible);
}

} // namespace Vorazar
