#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace Vorazar {

// A small note of ours beside the tray icon or the launcher, for what the tray's own message would
// not show: a tray that hands its messages to a notification service that is not running, or one
// whose balloon is gone before it can be read. It takes neither the focus nor a click, and the
// window manager does not place it (override-redirect). Its owner hides it when its time is up.
class MenuBarNoteWindow final : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarNoteWindow(QWidget *parent = nullptr);

    // Shows the note at the top left `place` gives for its size (global).
    void present(const QString &title, const QString &text, const std::function<QPoint(QSize)> &place);
    QString title() const;
    QString text() const;

private:
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QString m_shownText; // as given, without the break opportunities added for the label
};

} // namespace Vorazar
