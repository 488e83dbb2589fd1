#pragma once

#include <QString>
#include <QWidget>

namespace Vorazar {

// The small label a window card puts on a window of another Space: the symbol
// "rectangle.on.rectangle" beside the name, caption-2 semibold, padded 7 by 4 points, on a
// translucent capsule (painted by WindowCardParts, which cards use directly).
class OtherSpaceBadge : public QWidget {
public:
    static constexpr const char *symbolName = "rectangle.on.rectangle";

    explicit OtherSpaceBadge(QString name, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    QFont labelFont() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
};

} // namespace Vorazar
