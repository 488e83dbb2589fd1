#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QToolButton;

namespace Vorazar {

// The rounded search box: a magnifying glass, a plain text field and a clear button that keeps its
// place (invisible and disabled while the text is empty). What the text means is the owner's.
class SettingsSearchField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString prompt;
        std::optional<QString> accessibilityLabel; // none: the prompt
        QString clearLabel;
        bool isCompact = false;
    };

    explicit SettingsSearchField(Options options, QWidget *parent = nullptr);

    QLineEdit &lineEdit() const { return *m_edit; }
    QToolButton &clearButton() const { return *m_clear; }
    QString text() const;
    void setText(const QString &text);

signals:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateClearButton();

    QLineEdit *m_edit;
    QToolButton *m_clear;
};

} // namespace Vorazar
