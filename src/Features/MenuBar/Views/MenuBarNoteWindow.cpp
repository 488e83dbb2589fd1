#include "Features/MenuBar/Views/MenuBarNoteWindow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

constexpr int noteWidth = 320;
constexpr int notePadding = 10;

// A long word (a file's path) may break after a slash, dot, dash or underscore: word wrapping alone
// would cut it at the note's edge.
QString breakableText(const QString &text)
{
    constexpr qsizetype longWord = 12;
    static const QString marks = QStringLiteral("/.-_");
    QString result;
    result.reserve(text.size());
    qsizetype wordLength = 0;
    for (const QChar c : text) {
        result.append(c);
        wordLength = c.isSpace() ? 0 : wordLength + 1;
        if (wordLength >= longWord && marks.contains(c))
            result.append(QChar(0x200B)); // zero-width space
    }
    return result;
}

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
    m_shownText = text;
    m_text->setText(breakableText(text));
    // As tall as the wrapped text needs at the note's own width: a size hint may take the text at
    // another width, and the note would cut its first and last lines.
    resize(noteWidth, layout()->totalHeightForWidth(noteWidth));
    move(place(size()));
    show();
    raise();
}

QString MenuBarNoteWindow::title() const { return m_title->text(); }

QString MenuBarNoteWindow::text() const { return m_shownText; }

} // namespace Vorazar
