#include "Features/MenuBar/Views/MenuBarNoteWindow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

constexpr int noteWidth = 320;
constexpr int notePadding = 10;

} // namespace

MenuBarNoteWindow::MenuBarNoteWindow(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("MenuBarNoteWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    for (QLabel *label : {m_title, m_text})
        label->setForegroundRole(QPalette::ToolTipText);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(notePadding, notePadding, notePadding, notePadding);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    setFixedWidth(noteWidth);
}

void MenuBarNoteWindow::present(const QString &title, const QString &text, const std::function<QPoint(QSize)> &place)
{
    m_title->setText(title);
    m_text->setText(text);
    adjustSize();
    move(place(size()));
    show();
    raise();
}

QString MenuBarNoteWindow::title() const { return m_title->text(); }

QString MenuBarNoteWindow::text() const { return m_text->text(); }

} // namespace Vorazar
