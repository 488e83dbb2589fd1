#pragma once

#include "Features/Onboarding/OnboardingSampleApp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;
class QPalette;
class QRectF;

namespace Vorazar {

// The static content that makes a sample app recognisable: a project page, a note with a
// checklist, an album with its tracks, an inbox. Drawn from the top-left corner; what does not fit
// is cut off at the right and bottom.
class OnboardingSampleContent : public QWidget {
public:
    explicit OnboardingSampleContent(OnboardingSampleApp app, QWidget *parent = nullptr);

    OnboardingSampleApp app() const { return m_app; }

    // Paints the content into `rect` with the palette's scheme, clipped to the rectangle.
    static void paint(QPainter &painter, const QRectF &rect, OnboardingSampleApp app, const QPalette &palette);

    // Placeholder text lines: the trailing inset of each, repeating every five lines.
    static QList<double> textLineInsets(int count);

    struct Track {
        QString name;
        QString duration;
        bool highlighted = false;
    };
    static QList<Track> tracks();

    struct MailMessage {
        QString sender;
        QString subject;
        QString time;
        bool unread = false;
        bool highlighted = false;
    };
    static QList<MailMessage> messages();

    // The browser's address: a host that never resolves.
    static QString browserAddress();

    // The texts the content shows, in reading order: what accessibility reads out.
    static QStringList texts(OnboardingSampleApp app);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OnboardingSampleApp m_app;
};

} // namespace Vorazar
