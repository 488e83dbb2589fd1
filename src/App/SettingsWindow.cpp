#include "App/SettingsWindow.h"

#include <QMenuBar>
#include <QVBoxLayout>

namespace Vorazar {

SettingsWindow::SettingsWindow(const QString &title, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(title);
    // Closing hides; the window lives as long as the application and can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_applicationMenu = menuBar()->addMenu(title);
    setContent(new QWidget(this));
    resize(defaultSize);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::setContent(QWidget *content)
{
    auto *frame = new QWidget(this);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    content->setMinimumSize(minimumContentSize);
    setCentralWidget(frame); // deletes the previous content
    m_content = content;
}

} // namespace Vorazar
