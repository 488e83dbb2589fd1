#pragma once

#include "Core/Windows/WindowDescriptor.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace Vorazar {

// A made-up window the settings examples show: two Notes windows and a file manager window.
struct SettingsExampleWindow {
    QString id;
    QString title;
    QString appName;
    QString symbol;
    QStringList lines; // the document's text, the first line its heading

    bool operator==(const SettingsExampleWindow &) const = default;

    // "Project notes" and "Shopping list" (Notes), then "Documents" (File Manager); the examples
    // rely on this order.
    static const QList<SettingsExampleWindow> &samples();

    // The sample's symbol, drawn anew at each use (no application bundle to take an icon from).
    QImage appIcon() const;
    // The sample as an overlay lists it: 440 x 280 at the origin, on this Space, not closable.
    WindowDescriptor descriptor() const;
};

// The document a sample window shows, filling whatever size it is given.
class SettingsExampleDocument : public QWidget {
public:
    explicit SettingsExampleDocument(SettingsExampleWindow sample, QWidget *parent = nullptr);
    const SettingsExampleWindow &sample() const { return m_sample; }

    // The document at 440 x 280, drawn once offscreen.
    static QImage render(const SettingsExampleWindow &sample, bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsExampleWindow m_sample;
};

// A sample's document shrunk uniformly to fit, anchored top-left; spare room stays empty.
class SettingsExampleThumbnail : public QWidget {
public:
    explicit SettingsExampleThumbnail(SettingsExampleWindow sample, QWidget *parent = nullptr);
    const SettingsExampleWindow &sample() const { return m_sample; }
    // Draws the thumbnail into `target` (the widget's paint does the same into itself).
    static void paint(QPainter &painter, const QRectF &target, const SettingsExampleWindow &sample);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsExampleWindow m_sample;
};

} // namespace Vorazar
